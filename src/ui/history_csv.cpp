/*
 * Turns history records into CSV bytes and writes them to a file. Field escapes each text cell,
 * HistoryCsvLine joins the cells of one record, and ExportHistoryCsv writes the header and then
 * every readable record the store yields for the filter. It writes through QSaveFile and commits
 * only if reading and every write succeeded.
 */
#include "ui/history_csv.h"

#include "history/history_store.h"
#include "upload/recorded_upload.h"

#include <QDateTime>
#include <QSaveFile>

namespace skysail {
namespace {

QByteArray Field(const QString& text)
{
    QString value = text;
    // A tab or CR at the start also gets the apostrophe; for example "-1.png" becomes "'-1.png".
    if (!value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front()))
        value.prepend(u'\'');
    QByteArray bytes = value.toUtf8();
    // Quoting happens after the prefix, with inner quotes doubled: a"b,c becomes "a""b,c".
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

QByteArray HistoryCsvHeader()
{
    return QByteArray("\xEF\xBB\xBF") + QStringLiteral("时间,文件名,图床,链接,来源,字节数,宽,高\r\n").toUtf8();
}

QByteArray HistoryCsvLine(const HistoryRecord& record)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(record.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The three numeric cells are written bare and never quoted.
    return Field(time) + ',' + Field(record.name) + ',' + Field(ServiceLabel(record.service)) + ',' + Field(record.link)
        + ',' + Field(record.source) + ',' + QByteArray::number(record.byteSize) + ','
        + QByteArray::number(record.width) + ',' + QByteArray::number(record.height) + "\r\n";
}

CsvExport ExportHistoryCsv(HistoryStore& store, const HistoryFilter& filter, const QString& path)
{
    CsvExport result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    bool written = file.write(HistoryCsvHeader()) >= 0;
    const bool read = store.ForEach(filter, [&](const HistoryRecord& record) {
        // Unreadable records are skipped and not counted; returning true keeps the walk going.
        if (record.unreadable)
            return true;
        written = file.write(HistoryCsvLine(record)) >= 0;
        result.rows += written ? 1 : 0;
        // Returning false stops ForEach at the first failed write.
        return written;
    });
    if (!read) {
        // If reading fails, nothing is committed and any file already at the path is left as it
        // was.
        file.cancelWriting();
        result.error = store.LastError();
        return result;
    }
    if (!written || !file.commit()) {
        result.error = file.errorString();
        return result;
    }
    return result;
}

} // namespace skysail
