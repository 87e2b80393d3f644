// The second process of the history tests: writes records into a history file through the
// store, as the window program and skysail-upload do, so tests can race two writers or end
// one in the middle of a transaction.
//
//   history_probe PATH write TAG COUNT   COUNT records named TAG-1 … TAG-COUNT, then exits
//   history_probe PATH hang TAG COUNT    the same, then one more whose transaction stops just
//                                        before its commit: prints "ready" and waits there
//                                        to be killed
#include "history/history_store.h"

#include <QCoreApplication>
#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

skysail::HistoryRecord Record(const QString& tag, int n)
{
    skysail::HistoryRecord record;
    record.time = QDateTime::currentMSecsSinceEpoch();
    record.service = QStringLiteral("sm");
    record.name = tag + QLatin1Char('-') + QString::number(n);
    record.source = QStringLiteral("/pictures/") + record.name + QStringLiteral(".png");
    record.link = QStringLiteral("https://i.sm.test/") + record.name + QStringLiteral(".png");
    record.byteSize = n;
    return record;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5)
        return 2;
    const QString& path = args[1];
    const QString& mode = args[2];
    const QString& tag = args[3];
    const int count = args[4].toInt();

    skysail::HistoryStore::Options options;
    bool hanging = false;
    options.beforeCommit = [&hanging] {
        if (!hanging)
            return;
        std::puts("ready");
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    skysail::HistoryStore store(path, options);
    for (int n = 1; n <= count; ++n) {
        skysail::HistoryRecord record = Record(tag, n);
        if (store.Add(record) != skysail::AddResult::Added) {
            std::fprintf(stderr, "record %d: %s\n", n, store.LastError().toUtf8().constData());
            return 1;
        }
    }
    if (mode == QLatin1String("hang")) {
        hanging = true;
        skysail::HistoryRecord record = Record(tag, count + 1);
        store.Add(record);
        return 1;
    }
    return 0;
}
