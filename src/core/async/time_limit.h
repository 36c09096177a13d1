#pragma once

#include "core/async/completion.h"
#include "core/errors/app_error.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <memory>

namespace detail {

template <class T>
QCoro::Task<> driveStep(QCoro::Task<T> step, std::shared_ptr<Completion<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            outcome->succeed();
        } else {
            outcome->succeed(co_await std::move(step));
        }
    } catch (...) {
        outcome->fail(std::current_exception());
    }
}

} // namespace detail

// Waits for a step at most `limit`. When the limit passes first, fails with a TimeoutError whose
// message is `label` followed by " ใช้เวลานานเกินไป". The step is abandoned, not cancelled: it runs
// on, and its late value or failure is dropped. The step must own what it uses.
template <class T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> step, std::chrono::milliseconds limit, QString label) {
    auto outcome = std::make_shared<Completion<T>>(nullptr);
    QFuture<T> settled = outcome->future();
    auto driver = detail::driveStep<T>(std::move(step), outcome);
    Q_UNUSED(driver);
    QTimer timer;
    if (!settled.isFinished()) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [outcome, label] {
            outcome->fail(
                std::make_exception_ptr(TimeoutError(label + QStringLiteral(" ใช้เวลานานเกินไป"))));
        });
        timer.start(limit);
    }
    co_return co_await settled;
}
