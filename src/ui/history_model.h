#pragma once

#include "history/history_record.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QPixmap>

#include <optional>
#include <vector>

namespace skysail {

class HistoryStore;

// The history as a table, newest first, loaded a page at a time as the view scrolls, so a
// history of any length opens at once. Thumbnails are read and decoded only for the rows
// painted, and a few hundred are kept.
class HistoryModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        ThumbnailColumn,
        NameColumn,
        ServiceColumn,
        TimeColumn,
        LinkColumn,
        ColumnCount,
    };
    static constexpr int kPageSize = 100;

    explicit HistoryModel(HistoryStore& store, QObject* parent = nullptr);

    // Shows the records that pass the filter, from the newest; also when it is unchanged,
    // to take in what was recorded or removed meanwhile.
    void SetFilter(const HistoryFilter& filter);
    const HistoryFilter& Filter() const { return m_filter; }

    const HistoryRecord& Record(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // Removes them from the file and from the list; how many went.
    int Remove(const std::vector<int>& rows);
    // All records that pass the filter: only those loaded so far, unless more are known.
    std::optional<qint64> Total() const { return m_total; }
    bool ReadFailed() const { return m_failed; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QPixmap Thumbnail(qint64 id) const;

    HistoryStore& m_store;
    HistoryFilter m_filter;
    std::vector<HistoryRecord> m_rows;
    bool m_more = false;
    bool m_failed = false;
    std::optional<qint64> m_total;
    mutable QCache<qint64, QPixmap> m_thumbnails;
};

inline const QString kUnreadableRecordText = QStringLiteral("（无法读取的记录）");

} // namespace skysail
