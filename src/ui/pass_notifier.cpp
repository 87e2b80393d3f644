/*
 * Builds and shows the tray notice when an upload pass finishes: OnPassFinished reads the link
 * list's rows, NoticeForRows turns them into a title and body, and the tray shows it. The
 * clipboard flag set by ExpectClipboardPass is cleared on every finish and every stop, so it
 * covers one pass only.
 */
#include "ui/pass_notifier.h"

#include "ui/link_list.h"
#include "ui/main_window.h"
#include "ui/tray_icon.h"
#include "upload/upload_passes.h"

#include <algorithm>
#include <utility>

namespace skysail {

namespace {

QString Count(const QString& what, qsizetype count)
{
    return what + QStringLiteral("：") + QString::number(count) + QStringLiteral(" 张");
}

} // namespace

std::optional<PassNotice> NoticeForRows(const QStringList& rowsNewestFirst)
{
    if (rowsNewestFirst.isEmpty())
        return std::nullopt;
    // In the order they went up: the first link is the first picture's.
    QStringList linked;
    QStringList failed;
    // Walks the rows oldest first; rows [C ok, B failed, A ok] given newest first give linked [A,
    // C] and failed [B].
    for (auto row = rowsNewestFirst.crbegin(); row != rowsNewestFirst.crend(); ++row)
        (HasFailureMark(*row) ? failed : linked).append(*row);
    if (failed.isEmpty())
        return PassNotice { Count(QStringLiteral("上传完成"), linked.size()), linked.first(), false };
    // The title counts the failures; the body is the first failed row, plus the count that did go
    // up when there is any.
    QString body = failed.first();
    if (!linked.isEmpty())
        body += u'\n' + Count(QStringLiteral("上传完成"), linked.size());
    return PassNotice { Count(QStringLiteral("上传失败"), failed.size()), body, true };
}

PassNotifier::PassNotifier(MainWindow& window, TrayIcon& tray, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_tray(tray)
{
    connect(&window.Passes(), &UploadPasses::PassFinished, this, &PassNotifier::OnPassFinished);
    connect(&window.Passes(), &UploadPasses::PassStopped, this, [this] { m_clipboardPass = false; });
}

void PassNotifier::OnPassFinished()
{
    // Reads and clears the flag in one step, so a later pass is not taken for the clipboard's.
    const bool clipboard = std::exchange(m_clipboardPass, false);
    // Hidden or minimized both count as away; a window in front gets no notice unless the
    // clipboard started the pass.
    const bool away = m_window.isHidden() || m_window.isMinimized();
    if (!clipboard && !away)
        return;
    const QStringList rows = m_window.Links()->Rows();
    std::optional<PassNotice> notice = NoticeForRows(rows);
    if (!notice)
        return;
    // Where nothing went up, the clipboard keeps what it held, for another try.
    if (clipboard && std::any_of(rows.cbegin(), rows.cend(), [](const QString& row) { return !HasFailureMark(row); })) {
        m_window.CopyAllQuietly();
        notice->body += u'\n' + kLinksCopiedLine;
    }
    m_tray.ShowNotice(notice->title, notice->body, notice->failed);
}

} // namespace skysail
