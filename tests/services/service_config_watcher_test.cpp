#include "services/service_config_watcher.h"

#include "settings/settings_folder.h"
#include "support/event_wait.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::RunEventsFor;
using test::WaitFor;

class ServiceConfigWatcherTest : public ::testing::Test
{
public:
    QString Path() const { return m_dir.filePath(kServicesFileName); }

    // In place, as a plain editor or `echo >` does.
    void Overwrite(const QByteArray& bytes) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A new file renamed over the old one, as most editors do (QSaveFile does just that).
    void Replace(const QByteArray& bytes) const
    {
        QSaveFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }

    QString SmUrl() const { return m_watcher.Config().endpoints.smUploadUrl; }

    QTemporaryDir m_dir;
    ServiceConfigWatcher m_watcher { Path(), DefaultEndpoints() };
};

// The running program follows the file through every way it can change on disk: created,
// written in place, replaced by a rename (twice, so the watch is known to move with the
// name), and removed.
TEST_F(ServiceConfigWatcherTest, FollowsTheFileThroughEveryKindOfChange)
{
    QSignalSpy changed(&m_watcher, &ServiceConfigWatcher::Changed);
    EXPECT_EQ(SmUrl(), DefaultEndpoints().smUploadUrl);

    const struct
    {
        const char* how;
        std::function<void(ServiceConfigWatcherTest&, const QByteArray&)> change;
        const char* url; // nullptr: back to the build's
    } steps[] = {
        { "created", &ServiceConfigWatcherTest::Overwrite, "http://one.test/u" },
        { "written in place", &ServiceConfigWatcherTest::Overwrite, "http://two.test/u" },
        { "renamed over", &ServiceConfigWatcherTest::Replace, "http://three.test/u" },
        { "renamed over again", &ServiceConfigWatcherTest::Replace, "http://four.test/u" },
        { "written in place after a rename", &ServiceConfigWatcherTest::Overwrite, "http://five.test/u" },
        { "removed", [](ServiceConfigWatcherTest& t, const QByteArray&) { QFile::remove(t.Path()); }, nullptr },
        { "created again", &ServiceConfigWatcherTest::Replace, "http://six.test/u" },
    };
    int count = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        const QString url = step.url ? QString::fromLatin1(step.url) : DefaultEndpoints().smUploadUrl;
        step.change(*this, step.url ? QByteArray("[SM]\r\nUploadUrl=") + step.url + "\r\n" : QByteArray());
        EXPECT_TRUE(WaitFor([&] { return SmUrl() == url; })) << SmUrl().toStdString();
        EXPECT_EQ(changed.count(), ++count);
    }
}

// Writes that leave what the file says as it was — the settings file beside it saved, the
// services file rewritten with the same values — are no change.
TEST_F(ServiceConfigWatcherTest, OnlyANewMeaningIsAChange)
{
    Overwrite("[SM]\r\nUploadUrl=http://one.test/u\r\n");
    ASSERT_TRUE(WaitFor([&] { return SmUrl() == QStringLiteral("http://one.test/u"); }));
    QSignalSpy changed(&m_watcher, &ServiceConfigWatcher::Changed);

    SettingsFolder(m_dir.path())
        .WriteSetting(QStringLiteral("图床选择"), QStringLiteral("偷揉图床"), QStringLiteral("开启"));
    Replace("; same addresses\r\n[sm]\r\nuploadurl = http://one.test/u\r\n");
    RunEventsFor(500);
    EXPECT_EQ(changed.count(), 0);
}

// A folder that did not exist when the program started is watched once it is there.
TEST(ServiceConfigWatcherFolder, AFolderMadeLaterIsWatchedAfterTheNextRead)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Documents/Skysail"));
    ServiceConfigWatcher watcher(folder + QStringLiteral("/") + kServicesFileName, DefaultEndpoints());
    ASSERT_TRUE(QDir().mkpath(folder));
    watcher.Reload();

    QFile file(folder + QStringLiteral("/") + kServicesFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Upload]\r\nSiteHost=pics.test\r\n");
    file.close();
    EXPECT_TRUE(WaitFor([&] { return watcher.Config().endpoints.uploadSiteHost == QStringLiteral("pics.test"); }));
}

} // namespace
} // namespace skysail
