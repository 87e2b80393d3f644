/*
 * Backs the history table with records that HistoryStore reads a page at a time. SetFilter resets
 * the model to the first page and a total. fetchMore, which the view calls while canFetchMore is
 * true, appends the page after the last row's id. Remove deletes from the store and then drops the
 * rows from the bottom up. data builds display text, tool tips and thumbnails; thumbnails are
 * decoded from the stored bytes on first use and kept in a QCache of at most kCachedThumbnails
 * entries, each inserted at cost one.
 */
#include "ui/history_model.h"

#include "history/history_store.h"
#include "services/picture_reader.h"
#include "upload/recorded_upload.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPainter>

namespace skysail {
namespace {

constexpr int kCachedThumbnails = 400;
// Limits passed to ReadPictureBytes for stored thumbnails, the first one scaled from
// kThumbnailSide.
constexpr PictureBudget kStoredThumbnailBudget { 4 * kThumbnailSide * kThumbnailSide, 65536 };

// A row without a thumbnail still lines up with the others.
const QPixmap& NoThumbnail()
{
    // The lambda runs once on the first call, and every later call returns the same pixmap.
    static const QPixmap blank = [] {
        QPixmap pixmap(kThumbnailSide, kThumbnailSide);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(QColor(0xC8, 0xD2, 0xDE));
        painter.setBrush(QColor(0xF1, 0xF4, 0xF8));
        // The rounded frame sits 4.5 pixels in from each edge, so it is 9 pixels smaller than the
        // pixmap.
        painter.drawRoundedRect(QRectF(4.5, 4.5, kThumbnailSide - 9, kThumbnailSide - 9), 4, 4);
        return pixmap;
    }();
    return blank;
}

QString SizeText(qint64 bytes)
{
    // Base 1024 with one decimal, in the system locale's number format.
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

HistoryModel::HistoryModel(HistoryStore& store, QObject* parent)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_thumbnails(kCachedThumbnails)
{ }

void HistoryModel::SetFilter(const HistoryFilter& filter)
{
    // The reset brackets the whole reload so views drop every index they held.
    beginResetModel();
    m_filter = filter;
    // 0 starts from the newest; fetchMore passes the last loaded id instead.
    HistoryPage page = m_store.ReadPage(m_filter, 0, kPageSize);
    m_rows = std::move(page.rows);
    m_more = page.more;
    m_failed = page.failed;
    // The store is counted only when more pages remain; otherwise the loaded rows are the total,
    // for example 37 rows and no more gives 37.
    m_total = m_more ? m_store.Count(m_filter) : std::optional<qint64>(static_cast<qint64>(m_rows.size()));
    // The rows may have changed entirely, so cached thumbnails are dropped.
    m_thumbnails.clear();
    endResetModel();
}

int HistoryModel::Remove(const std::vector<int>& rows)
{
    QList<qint64> ids;
    for (int row : rows) {
        // Rows outside the list are ignored.
        if (row >= 0 && row < rowCount())
            ids.append(Record(row).id);
    }
    const int removed = m_store.Remove(ids);
    // When the store removed nothing, the list is left untouched.
    if (removed == 0)
        return 0;
    // Bottom up, so the rows still to go keep their numbers.
    std::vector<int> sorted(rows);
    // Sorting descending and then dropping duplicates keeps a row from being erased twice: {2, 5,
    // 2} becomes 5, 2, and erasing 5 first leaves row 2 in place.
    std::sort(sorted.rbegin(), sorted.rend());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : sorted) {
        if (row < 0 || row >= rowCount())
            continue;
        beginRemoveRows({}, row, row);
        m_thumbnails.remove(m_rows[static_cast<size_t>(row)].id);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    if (m_total)
        *m_total = std::max<qint64>(0, *m_total - removed);
    return removed;
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    // Only the row is checked here; an unknown column falls through to an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const HistoryRecord& record = Record(index.row());
    if (role == Qt::DecorationRole && index.column() == ThumbnailColumn)
        return record.unreadable ? NoThumbnail() : Thumbnail(record.id);
    if (role == Qt::ToolTipRole && !record.unreadable) {
        QString tip = record.source;
        if (record.width > 0)
            tip += QStringLiteral("\n%1 × %2").arg(record.width).arg(record.height);
        if (record.byteSize > 0)
            tip += (record.width > 0 ? QStringLiteral("，") : QStringLiteral("\n")) + SizeText(record.byteSize);
        return tip;
    }
    if (role != Qt::DisplayRole)
        return {};
    if (record.unreadable)
        return index.column() == NameColumn ? kUnreadableRecordText : QString();
    switch (index.column()) {
    case NameColumn:
        return record.name;
    case ServiceColumn:
        return ServiceLabel(record.service);
    case TimeColumn:
        return QDateTime::fromMSecsSinceEpoch(record.time).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case LinkColumn:
        return record.link;
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ThumbnailColumn:
        return QStringLiteral("缩略图");
    case NameColumn:
        return QStringLiteral("文件名");
    case ServiceColumn:
        return QStringLiteral("图床");
    case TimeColumn:
        return QStringLiteral("上传时间");
    case LinkColumn:
        return QStringLiteral("链接");
    default:
        return {};
    }
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_more;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    // With no rows there is no last id to continue after.
    if (parent.isValid() || !m_more || m_rows.empty())
        return;
    HistoryPage page = m_store.ReadPage(m_filter, m_rows.back().id, kPageSize);
    m_more = page.more;
    // Once a page has failed, ReadFailed stays true until the next SetFilter.
    m_failed = m_failed || page.failed;
    // m_more is already updated, so an empty last page still ends fetching.
    if (page.rows.empty())
        return;
    const int first = rowCount();
    // Rows first through first + n − 1 are announced, for example 100 to 199 for a second page of
    // 100.
    beginInsertRows({}, first, first + static_cast<int>(page.rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(page.rows.begin()), std::make_move_iterator(page.rows.end()));
    endInsertRows();
}

QPixmap HistoryModel::Thumbnail(qint64 id) const
{
    if (const QPixmap* cached = m_thumbnails.object(id))
        return *cached;
    // Stored bytes are outside input: a blob that claims a big picture is refused from its
    // header, and shows as no thumbnail.
    const ReadPicture picture
        = ReadPictureBytes(m_store.Thumbnail(id), kStoredThumbnailBudget, QSize(kThumbnailSide, kThumbnailSide));
    // A blob that fails to decode caches the blank as well, so it is decoded only once.
    const QPixmap pixmap = picture.image.isNull() ? NoThumbnail() : QPixmap::fromImage(picture.image);
    // The cache owns the new pixmap and may delete it when it evicts entries.
    m_thumbnails.insert(id, new QPixmap(pixmap));
    return pixmap;
}

} // namespace skysail
