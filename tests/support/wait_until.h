#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs the event loop until `condition` holds (checked every 2 ms) or `limitMs` passes; says
// whether it holds. For benchmarks, which measure how long a wait takes rather than gate a test.
inline bool waitUntil(const std::function<bool()>& condition, int limitMs) {
    if (condition()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return condition();
}
