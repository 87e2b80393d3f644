#pragma once

#include "history/history_store.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace skysail::test {

// A record as a pass would leave it, named so that its fields say which it is.
inline HistoryRecord SampleRecord(const QString& name, qint64 time = 0)
{
    HistoryRecord record;
    record.time = time != 0 ? time : QDateTime::currentMSecsSinceEpoch();
    record.service = QStringLiteral("sm");
    record.name = name;
    record.source = QStringLiteral("/pictures/") + name;
    record.link = QStringLiteral("https://i.sm.test/") + name;
    record.byteSize = 1234;
    record.width = 640;
    record.height = 480;
    return record;
}

inline std::vector<QString> Names(const std::vector<HistoryRecord>& rows)
{
    std::vector<QString> names;
    for (const HistoryRecord& row : rows)
        names.push_back(row.unreadable ? QStringLiteral("<unreadable>") : row.name);
    return names;
}

// A fresh folder with the history file's path in it, and a quick (not durable) store.
class HistoryFolder : public ::testing::Test
{
public:
    QString Path() const { return m_dir.filePath(QStringLiteral("history.sqlite3")); }

    static HistoryStore::Options Quick()
    {
        HistoryStore::Options options;
        options.durable = false;
        return options;
    }

    // Adds records with these names, oldest first, a second apart from `start`.
    void Fill(HistoryStore& store, const QStringList& names, qint64 start = 0)
    {
        const qint64 first = start != 0 ? start : QDateTime::currentMSecsSinceEpoch() - 1000 * names.size();
        for (qsizetype i = 0; i < names.size(); ++i) {
            HistoryRecord record = SampleRecord(names[i], first + 1000 * i);
            ASSERT_EQ(store.Add(record), AddResult::Added) << store.LastError().toStdString();
        }
    }

    std::vector<HistoryRecord> All(HistoryStore& store, const HistoryFilter& filter = {})
    {
        std::vector<HistoryRecord> rows;
        EXPECT_TRUE(store.ForEach(filter, [&rows](const HistoryRecord& record) {
            rows.push_back(record);
            return true;
        }));
        return rows;
    }

    QTemporaryDir m_dir;
};

} // namespace skysail::test
