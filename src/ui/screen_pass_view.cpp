/*
 * Carries out each PassView request on the main window's own widgets, read and written through its
 * members. The float window's badge and items are set only when the main window has a float
 * window, the chime goes to the CompletionSound given, and waits go to the main window's Prompts.
 * The view keeps references only, so the window and the sound must outlive it.
 */
#include "ui/screen_pass_view.h"

#include "ui/completion_sound.h"
#include "ui/file_list.h"
#include "ui/link_list.h"
#include "ui/main_window.h"
#include "ui/prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace skysail {

ScreenPassView::ScreenPassView(MainWindow& window, CompletionSound& sound)
    : m_window(window)
    , m_sound(sound)
{ }

void ScreenPassView::SetUploadCaption(const QString& text)
{
    m_window.m_uploadButton->setText(text);
}

void ScreenPassView::SetStatusText(const QString& text)
{
    m_window.m_status->setText(text);
}

void ScreenPassView::SetHintText(const QString& text)
{
    m_window.m_hint->setText(text);
}

void ScreenPassView::SetHintVisible(bool visible)
{
    m_window.m_hint->setVisible(visible);
    // Raised so it is drawn above the sibling widgets that share its place.
    if (visible)
        m_window.m_hint->raise();
}

void ScreenPassView::ShowBadge(Badge badge)
{
    // Without a float window the badge is skipped and nothing fails.
    if (m_window.m_float != nullptr)
        m_window.m_float->ShowBadge(badge);
}

void ScreenPassView::SetHostButtonEnabled(HostKind host, bool enabled)
{
    m_window.HostButton(host)->setEnabled(enabled);
}

void ScreenPassView::SetControlEnabled(PassControl control, bool enabled)
{
    switch (control) {
    case PassControl::ClearButton:
        m_window.m_clearButton->setEnabled(enabled);
        break;
    case PassControl::WatermarkButton:
        m_window.m_watermarkButton->setEnabled(enabled);
        break;
    case PassControl::DropTarget:
        // Disabling the drop target stops drops while a pass runs.
        m_window.m_dropTarget->setEnabled(enabled);
        break;
    case PassControl::AddImagesItem:
        m_window.m_addImages->setEnabled(enabled);
        break;
    }
}

void ScreenPassView::SetFloatItemVisible(FloatItem item, bool visible)
{
    if (m_window.m_float != nullptr)
        m_window.m_float->SetItemVisible(item, visible);
}

void ScreenPassView::ClearLinkRows()
{
    m_window.m_linkList->clear();
}

void ScreenPassView::InsertLinkRow(const QString& text)
{
    m_window.m_linkList->InsertTop(text);
}

// Row 0 is the newest link, since InsertLinkRow puts each new link at the top; an empty list gives
// an empty string.
QString ScreenPassView::TopLinkRow()
{
    const QTreeWidgetItem* top = m_window.m_linkList->topLevelItem(0);
    return top != nullptr ? top->text(0) : QString();
}

int ScreenPassView::FileRowCount()
{
    // Counts top-level rows only.
    return m_window.m_fileList->topLevelItemCount();
}

bool ScreenPassView::HostChecked(HostKind host)
{
    return m_window.HostButton(host)->isChecked();
}

bool ScreenPassView::NetworkModeChecked()
{
    return m_window.m_networkMode->isChecked();
}

bool ScreenPassView::HttpsChecked()
{
    return m_window.m_https->isChecked();
}

void ScreenPassView::PlayCompletionSound()
{
    m_sound.Play();
}

void ScreenPassView::Wait(int milliseconds)
{
    // Goes through the window's Prompts, so the wait behaves as that object's Wait does.
    m_window.m_prompts.Wait(milliseconds);
}

} // namespace skysail
