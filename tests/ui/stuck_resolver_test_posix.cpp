#include "support/qt_printers.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

// The probe (support/probes/stuck_network_probe.cpp) drives the real windows with a name
// server that never answers preloaded. Cancelling a transfer used to wait for its lookup:
// closing the feedback window and 退出 then never returned, and the probe hung.
TEST(StuckResolver, StopCloseAndQuitNeverWaitForTheNameServer)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SKYSAIL_STUCK_RESOLVER));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(SKYSAIL_STUCK_NETWORK_PROBE), QStringList());
    ASSERT_TRUE(probe.waitForStarted());
    const bool ended = probe.waitForFinished(60000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished();
    }
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    ASSERT_TRUE(ended) << "a step waited for the name server\n" << output.toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString() << probe.readAllStandardError().toStdString();

    QMap<QString, qint64> figures;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ');
        if (parts.size() == 2)
            figures.insert(parts[0], parts[1].toLongLong());
    }
    // Each step ends within a second: StopPass at once, the window and the program once
    // their transfers have noticed the cancel, which they do within a tenth of a second.
    for (const char* step : { "stop", "close", "quit" }) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(figures.contains(QString::fromLatin1(step))) << output.toStdString();
        EXPECT_GE(figures.value(QString::fromLatin1(step)), 0);
        EXPECT_LT(figures.value(QString::fromLatin1(step)), 1000);
    }
    // Showing the windows neither loads libcurl (nor the chime's sound client) nor sets it up:
    // the first request does.
    EXPECT_EQ(figures.value(QStringLiteral("mapped"), -1), 0);
    EXPECT_EQ(figures.value(QStringLiteral("started"), -1), 0);
    // No fetch was left inside the library when main would clean it up.
    EXPECT_EQ(figures.value(QStringLiteral("idle")), 1);
}

} // namespace
} // namespace skysail
