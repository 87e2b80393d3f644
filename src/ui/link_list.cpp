#include "ui/link_list.h"

#include "services/picture_reader.h"
#include "settings/link_formats.h"
#include "settings/settings_keys.h"
#include "ui/background.h"
#include "ui/plain_header.h"
#include "ui/prompts.h"
#include "web/http_object_request.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace skysail {
namespace {

// The box is 160 by 128: a JPEG photo of any size decodes scaled, other formats whole, so
// 16 megapixels (64 MB) is room for a 5K screenshot and the most one preview may cost.
constexpr PictureBudget kPreviewBudget { 16'000'000, kMaxPictureReplyBytes };

} // namespace

LinkList::LinkList(Prompts& prompts, FormatsChecked formats, QLabel* preview, QWidget* parent)
    : QTreeWidget(parent)
    , m_prompts(prompts)
    , m_formats(std::move(formats))
    , m_preview(preview)
{
    setObjectName(QStringLiteral("超级列表框_外链列表框"));
    setHeader(new PlainHeader(this));
    setColumnCount(1);
    setHeaderLabels({ QStringLiteral("图片外链（左键复制单条，右键复制全部）") });
    setColumnWidth(0, 450);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideMiddle);
    // The list's click notification: it arrives after the selection moved to the row.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { CopyOne(item); });
}

LinkList::~LinkList()
{
    if (m_previewCancel)
        m_previewCancel->Cancel();
}

QStringList LinkList::Rows() const
{
    QStringList rows;
    rows.reserve(topLevelItemCount());
    for (int i = 0; i < topLevelItemCount(); ++i)
        rows.append(topLevelItem(i)->text(0));
    return rows;
}

void LinkList::InsertTop(const QString& text)
{
    auto* row = new QTreeWidgetItem(QStringList { text });
    row->setToolTip(0, text);
    insertTopLevelItem(0, row);
}

QString LinkList::AllText() const
{
    // One snapshot of the rows: everything here runs on the UI thread, where rows arrive.
    const QStringList rows = Rows();
    const std::array<bool, 3> checked = m_formats();
    QString text;
    for (const QString& row : rows)
        for (LinkFormat format : kAllFormats)
            if (checked[static_cast<size_t>(format)])
                text += CopyAllText({ row }, format);
    return text;
}

void LinkList::CopyAllQuietly()
{
    const QString text = AllText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

QTreeWidgetItem* LinkList::SelectedRow() const
{
    QTreeWidgetItem* item = currentItem();
    return item != nullptr && item->isSelected() ? item : nullptr;
}

void LinkList::CopyAll(bool hadSelection)
{
    if (!hadSelection)
        return;
    QApplication::clipboard()->setText(AllText());
    m_prompts.Message(kCopiedAllMessage, PromptIcon::Information);
}

void LinkList::CopyOne(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    const QString text = item->text(0);
    const std::array<bool, 3> checked = m_formats();
    for (LinkFormat format : kAllFormats)
        if (checked[static_cast<size_t>(format)])
            QApplication::clipboard()->setText(CopyOneText(text, format));
    if (m_preview != nullptr && m_preview->isVisible())
        FetchPreview(text);
}

void LinkList::FetchPreview(const QString& address)
{
    if (m_previewCancel)
        m_previewCancel->Cancel();
    m_previewCancel = std::make_shared<CancelToken>();
    const quint64 generation = ++m_previewGeneration;
    // A row is a link or an error text; only a web address is fetched, never a file or
    // another scheme a row might name.
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        m_preview->clear();
        emit PreviewShown();
        return;
    }
    // In device pixels: sharp on a scaled screen.
    const qreal ratio = m_preview->devicePixelRatioF();
    const QSize box = m_preview->size() * ratio;
    const int timeout = m_previewTimeout;
    RunInBackground<QImage>(
        this, m_previewCancel,
        [address, box, timeout](std::shared_ptr<const CancelToken> cancel) {
            const QByteArray bytes = HttpObjectRequest(
                address, { .timeoutSeconds = timeout, .cancel = cancel, .maxBodyBytes = kMaxPictureReplyBytes });
            // Decoded within the budget and scaled into the box where the reader can; a
            // refused picture leaves the box empty.
            return ReadPictureBytes(bytes, kPreviewBudget, box).image;
        },
        [this, generation, ratio](QImage image) {
            if (generation != m_previewGeneration)
                return; // a later click owns the box
            QPixmap picture = QPixmap::fromImage(image);
            picture.setDevicePixelRatio(ratio);
            m_preview->setPixmap(picture);
            emit PreviewShown();
        });
}

void LinkList::mousePressEvent(QMouseEvent* event)
{
    const bool hadSelection = SelectedRow() != nullptr;
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        CopyAll(hadSelection);
}

void LinkList::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    if (event->matches(QKeySequence::Copy)
        || (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))) {
        CopyOne(SelectedRow());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_C && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        || (plain && event->key() == Qt::Key_Menu)) {
        CopyAll(SelectedRow() != nullptr);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void LinkList::contextMenuEvent(QContextMenuEvent* event)
{
    // The right press has copied already; the keyboard's request (Menu, Shift+F10) does what
    // the right press does.
    if (event->reason() != QContextMenuEvent::Mouse)
        CopyAll(SelectedRow() != nullptr);
    event->accept();
}

} // namespace skysail
