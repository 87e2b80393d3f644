/*
 * A process-wide count of running background work under one mutex; ending work wakes every waiter,
 * which then checks the count against zero.
 */
#include "ui/background.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace skysail {
namespace {

std::mutex g_mutex;
std::condition_variable g_idle;
int g_running = 0;

} // namespace

void BackgroundWorkStarted()
{
    const std::lock_guard lock(g_mutex);
    ++g_running;
}

void BackgroundWorkEnded()
{
    {
        const std::lock_guard lock(g_mutex);
        --g_running;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    g_idle.notify_all();
}

bool WaitForBackgroundWork(int milliseconds)
{
    std::unique_lock lock(g_mutex);
    return g_idle.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return g_running == 0; });
}

} // namespace skysail
