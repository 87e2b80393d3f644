#pragma once

#include "web/http_core.h"

#include <atomic>
#include <thread>

namespace skysail::test {

// A request on a thread of its own, so that the test's thread can run the events the
// server it talks to hands over to the UI thread.
class PendingRequest
{
public:
    explicit PendingRequest(HttpRequest request);
    ~PendingRequest(); // waits for the answer, running events
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    bool Done() const { return m_done; }
    // Runs events until the answer is in (at most half a minute).
    const HttpResult& Result();

private:
    HttpResult m_result;
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

} // namespace skysail::test
