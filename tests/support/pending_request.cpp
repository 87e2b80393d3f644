/*
 * Runs one HTTP request on its own thread from construction; Result and the destructor wait for it
 * while running events, then join.
 */
#include "support/pending_request.h"

#include "support/event_wait.h"

#include <gtest/gtest.h>

namespace skysail::test {

// m_thread is declared last, so the result and the flag exist before the thread starts.
PendingRequest::PendingRequest(HttpRequest request)
    : m_thread([this, request = std::move(request)] {
        m_result = PerformRequest(request);
        m_done = true;
    })
{ }

PendingRequest::~PendingRequest()
{
    Result();
}

const HttpResult& PendingRequest::Result()
{
    if (m_thread.joinable()) {
        EXPECT_TRUE(WaitFor([this] { return Done(); }, 30000)) << "no answer";
        m_thread.join();
    }
    return m_result;
}

} // namespace skysail::test
