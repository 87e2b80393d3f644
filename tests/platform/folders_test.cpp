/*
 * Tests CreateFolders on native-separator UTF-16 paths. It makes every missing level, succeeds
 * again when the folder already exists, and refuses an empty path, a path that is a file, and a
 * path below a file without creating anything.
 */
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

std::u16string Native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdU16String();
}

TEST(CreateFolders, MakesEveryMissingLevelAndTakesAnExistingFolderAsDone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The last level has a Chinese name, so non-ASCII paths are covered too.
    const QString deep = root.filePath(QStringLiteral("Documents/Skysail/水印"));

    EXPECT_TRUE(CreateFolders(Native(deep)));
    EXPECT_TRUE(QDir(deep).exists());
    EXPECT_TRUE(CreateFolders(Native(deep)));
    EXPECT_TRUE(QDir(deep).exists());
}

TEST(CreateFolders, RefusesAnEmptyPathAndAFileInTheWay)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    EXPECT_FALSE(CreateFolders(u""));

    const QString file = root.filePath(QStringLiteral("taken"));
    QFile taken(file);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_FALSE(CreateFolders(Native(file)));
    EXPECT_FALSE(CreateFolders(Native(file + QStringLiteral("/below"))));
    EXPECT_FALSE(QDir(file + QStringLiteral("/below")).exists());
}

} // namespace
} // namespace skysail
