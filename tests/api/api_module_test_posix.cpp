// The server as the Linux program has it: loaded from its module, serving through the
// program's own upload side.
#include "api/api_service.h"

#include "platform/shared_library.h"
#include "support/api_client.h"
#include "support/test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

class RecordingUploads final : public ApiUploads
{
public:
    void Upload(const ApiJob& job, std::function<void(const ApiOutcome&)> done) override
    {
        jobs.append(job);
        done({ true, { QStringLiteral("https://i.test/%1").arg(jobs.size()) }, {} });
    }

    QList<ApiJob> jobs;
};

TEST(ApiModule, ServesThroughTheProgramsUploadSide)
{
    using Make = ApiService* (*)(ApiUploads&);
    void* module = LoadSharedLibrary(SKYSAIL_API_MODULE_FILE);
    ASSERT_NE(module, nullptr) << SKYSAIL_API_MODULE_FILE;
    // The factory is looked up by name and cast to Make, so what the module exports must take
    // ApiUploads& and return ApiService*.
    const auto make = reinterpret_cast<Make>(SharedLibrarySymbol(module, "SkysailMakeApiService"));
    ASSERT_NE(make, nullptr);

    QTemporaryDir dir;
    RecordingUploads uploads;
    const std::unique_ptr<ApiService> server(make(uploads));
    ApiPolicy policy;
    policy.allowedOrigins = DefaultAllowedOrigins();
    // Stop is called at the end, before the unique_ptr destroys the service when the test returns.
    ASSERT_TRUE(server->Start(policy));
    ASSERT_TRUE(server->Running());
    ASSERT_GT(server->Port(), 0);

    EXPECT_EQ(test::SendRequest(test::ApiPost(server->Port(), "/heartbeat")).body, HeartbeatBody());
    const QString file = test::WriteTestFile(dir, QStringLiteral("a.png"), "picture bytes");
    const HttpResult result = test::SendRequest(test::ApiPost(server->Port(), "/upload", test::ListBody({ file })));
    EXPECT_EQ(result.body, QByteArray(R"({"success": true, "result": ["https://i.test/1"]})"));
    ASSERT_EQ(uploads.jobs.size(), 1);
    EXPECT_EQ(uploads.jobs[0].entries, QStringList({ file }));

    // Running must turn false once Stop has returned.
    server->Stop();
    EXPECT_FALSE(server->Running());
}

} // namespace
} // namespace skysail
