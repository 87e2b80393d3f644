// What only POSIX has: a pipe in the file system, named like a picture.
#include "api/api_server.h"

#include "support/api_client.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace skysail {
namespace {

class NoUploads final : public ApiUploads
{
public:
    void Upload(const ApiJob&, std::function<void(const ApiOutcome&)> done) override
    {
        ++calls;
        done({ false, {}, QStringLiteral("not expected") });
    }
    int calls = 0;
};

// Opening a pipe to read would wait for a writer forever: it is refused at once, unread.
TEST(ApiFiles, APipeNamedLikeAPictureIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    NoUploads uploads;
    ApiServer server(uploads);
    ASSERT_TRUE(server.Start({}));
    const HttpResult result = test::SendRequest(test::ApiPost(server.Port(), "/upload", test::ListBody({ pipe })));
    EXPECT_EQ(result.status, 400);
    EXPECT_EQ(result.body, FailureBody(QStringLiteral("不是普通文件：") + pipe));
    EXPECT_EQ(uploads.calls, 0);
}

} // namespace
} // namespace skysail
