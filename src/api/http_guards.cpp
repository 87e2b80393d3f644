/*
 * BoundedPool runs a fixed set of threads that take jobs from one deque. enqueue blocks its caller
 * while the queued jobs already match the idle threads, so every job queued has a thread free for
 * it. Each thread stamps when it took its job in a thread-local, which ConnectionAge reads on that
 * same thread.
 */
#include "api/http_guards.h"

namespace skysail {

namespace {

// One stamp per thread; ConnectionAge is only meaningful on a pool thread.
thread_local std::chrono::steady_clock::time_point t_connectionStart;

} // namespace

BoundedPool::BoundedPool(int threads)
    : m_idle(threads)
{
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Work(); });
}

BoundedPool::~BoundedPool()
{
    shutdown();
}

void BoundedPool::enqueue(std::function<void()> fn)
{
    std::unique_lock lock(m_mutex);
    // Once shut down, the job still runs: it closes the connection it was given.
    m_changed.wait(lock, [this] { return m_shutdown || static_cast<int>(m_jobs.size()) < m_idle; });
    m_jobs.push_back(std::move(fn));
    m_changed.notify_all();
}

void BoundedPool::shutdown()
{
    {
        const std::lock_guard lock(m_mutex);
        m_shutdown = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

void BoundedPool::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_shutdown || !m_jobs.empty(); });
        // Threads return only when the queue is empty, so jobs queued before shutdown still run.
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        --m_idle;
        lock.unlock();
        t_connectionStart = std::chrono::steady_clock::now();
        job();
        // The job is destroyed before relocking, so what it captured is released outside the lock.
        job = nullptr;
        lock.lock();
        ++m_idle;
        m_changed.notify_all();
    }
}

std::chrono::steady_clock::duration ConnectionAge()
{
    return std::chrono::steady_clock::now() - t_connectionStart;
}

} // namespace skysail
