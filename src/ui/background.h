#pragma once

#include "web/http_core.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace skysail {

// Counts the threads of RunInBackground, so that main can let them end before the
// libraries they use are torn down.
void BackgroundWorkStarted();
void BackgroundWorkEnded();
// Waits until no background work runs, at most the given time; true when none runs.
bool WaitForBackgroundWork(int milliseconds);

// Runs work on a thread of its own, off the UI thread, and hands its result to done on
// the thread of context (the UI thread) — unless context is gone by then, in which case
// the result is dropped. The token is cancelled when context is destroyed, so a request
// inside work ends soon after its window.
template <typename T>
void RunInBackground(QObject* context, std::shared_ptr<CancelToken> cancel,
    std::function<T(std::shared_ptr<const CancelToken>)> work, std::function<void(T)> done)
{
    // Removed again when the work ends: a window that starts many runs must not collect a
    // connection for each of them.
    const auto watch = std::make_shared<QMetaObject::Connection>(
        QObject::connect(context, &QObject::destroyed, [cancel] { cancel->Cancel(); }));
    auto result = std::make_shared<std::optional<T>>();
    BackgroundWorkStarted();
    QThread* thread = QThread::create([work = std::move(work), cancel, result] {
        *result = work(cancel);
        BackgroundWorkEnded();
    });
    QObject::connect(thread, &QThread::finished, context, [done = std::move(done), result, watch] {
        QObject::disconnect(*watch);
        if (*result)
            done(std::move(**result));
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace skysail
