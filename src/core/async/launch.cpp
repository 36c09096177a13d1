/*
 * Wraps a task in a coroutine that catches anything it throws. The error goes to onError when one
 * is given, otherwise its text is printed to stderr. A throw from onError itself is caught and
 * reported with a fixed message.
 */
#include "core/async/launch.h"

#include "core/errors/app_error.h"

#include <cstdio>

namespace {

QCoro::Task<> runGuarded(QCoro::Task<> task, TaskErrorHandler onError) {
    try {
        co_await std::move(task);
    } catch (...) {
        if (onError) {
            try {
                onError(std::current_exception());
            } catch (...) {
                std::fprintf(stderr, "Unhandled error in a task's error handler\n");
            }
        } else {
            std::fprintf(stderr, "Unhandled error: %s\n",
                         qPrintable(errorText(std::current_exception())));
        }
    }
}

} // namespace

void launch(QCoro::Task<> task, TaskErrorHandler onError) {
    // The guard task runs on by itself once dropped here.
    auto guarded = runGuarded(std::move(task), std::move(onError));
    Q_UNUSED(guarded);
}
