/*
 * Uploads one entry through UploadEntry and, when a history writer is given and the row is a link,
 * submits a record with the bytes the service was sent. Service ids map each HostKind to the
 * stable text kept in records and back again. ServiceLabel turns an id into the name shown for it.
 */
#include "upload/recorded_upload.h"

#include "history/history_writer.h"
#include "settings/settings_keys.h"
#include "upload/entry_upload.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

namespace skysail {

QString UploadAndRecord(HostKind host, const QString& entry, bool network, ServiceContext& context,
    const Endpoints& endpoints, HistoryWriter* history)
{
    QByteArray uploaded;
    // The sent bytes are gathered only when they will be recorded; without a history writer
    // UploadEntry gets nullptr.
    const QString row = UploadEntry(host, entry, network, context, endpoints, history != nullptr ? &uploaded : nullptr);
    // Failure rows such as "上传失败：…" do not start with a scheme, so they are never recorded.
    if (history != nullptr && IsLinkRow(row))
        RecordUpload(*history, host, entry, network, row, std::move(uploaded));
    return row;
}

void RecordUpload(
    HistoryWriter& history, HostKind host, const QString& entry, bool network, const QString& link, QByteArray uploaded)
{
    HistoryRecord record;
    record.time = QDateTime::currentMSecsSinceEpoch();
    record.service = ServiceId(host);
    record.source = entry;
    record.link = link;
    record.name = EntryName(entry, network);
    history.Submit(std::move(record), std::move(uploaded));
}

bool IsLinkRow(const QString& row)
{
    if (!row.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !row.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    // Whitespace or a control character anywhere means the row is more than a single link, so it
    // is not recorded.
    for (const QChar c : row) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return !QUrl(row).host().isEmpty();
}

QString ServiceId(HostKind host)
{
    switch (host) {
    case HostKind::Sinaimg:
        return QStringLiteral("sinaimg");
    case HostKind::SM:
        return QStringLiteral("sm");
    case HostKind::Upload:
        return QStringLiteral("upload");
    }
    return {};
}

std::optional<HostKind> HostByServiceId(const QString& id)
{
    // The reverse lookup goes through ServiceId, so the two mappings cannot disagree; an unknown
    // id gives nullopt.
    for (HostKind host : { HostKind::Sinaimg, HostKind::SM, HostKind::Upload }) {
        if (ServiceId(host) == id)
            return host;
    }
    return std::nullopt;
}

QString ServiceLabel(const QString& id)
{
    const std::optional<HostKind> host = HostByServiceId(id);
    // An id that matches no service is shown as it stands.
    if (!host)
        return id;
    switch (*host) {
    case HostKind::Sinaimg:
        return QStringLiteral("Sinaimg");
    case HostKind::SM:
        return HostKey(HostKind::SM);
    case HostKind::Upload:
        return QStringLiteral("Upload");
    }
    return id;
}

QString EntryName(const QString& entry, bool network)
{
    // A local entry is named by the last part of its path.
    if (!network)
        return QFileInfo(entry).fileName();
    const QUrl url(entry);
    const QString name = url.fileName(QUrl::FullyDecoded);
    return name.isEmpty() ? url.host() : name;
}

} // namespace skysail
