#pragma once

#include "core/async/completion.h"

#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <chrono>

// Waits for `event` at most `limit`: true when it came in time, false when the time ran out first.
// A failed event (its owner went away) fails the wait with the event's error.
inline QCoro::Task<bool> waitWithin(QFuture<void> event, std::chrono::milliseconds limit) {
    if (!event.isFinished()) {
        // Both watchers live in this frame, which outlives every way the wait can end.
        Completion<bool> either(nullptr);
        QFutureWatcher<void> watcher;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&watcher, &QFutureWatcherBase::finished,
                         [&either] { either.succeed(true); });
        QObject::connect(&timer, &QTimer::timeout, [&either] { either.succeed(false); });
        watcher.setFuture(event);
        timer.start(limit);
        const QFuture<bool> outcome = either.future();
        const bool came = co_await outcome;
        if (!came) {
            co_return false;
        }
    }
    // Rethrows the event's failure.
    event.waitForFinished();
    co_return true;
}
