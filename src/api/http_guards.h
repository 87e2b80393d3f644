#pragma once

// What the local API adds to its HTTP library to keep clients within bounds: a cap on the
// connections served at once, and the age of the connection a handler serves.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace skysail {

// A fixed number of threads, each serving one connection. While all are busy, the library's
// accept loop waits here, so further connections wait in the system's queue instead of
// piling up in ours.
class BoundedPool final : public httplib::TaskQueue
{
public:
    explicit BoundedPool(int threads);
    ~BoundedPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

private:
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    int m_idle = 0;
    bool m_shutdown = false;
    std::vector<std::thread> m_threads;
};

// How long ago the connection that the calling thread serves was taken up by the pool:
// the library runs each handler on the thread that serves its connection.
std::chrono::steady_clock::duration ConnectionAge();

} // namespace skysail
