#pragma once

#include "core/errors/app_error.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace detail {

class LimitSignal : public QObject {
    Q_OBJECT
signals:
    void settled();
};

template <class T>
struct LimitState {
    bool settled = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::unique_ptr<LimitSignal> signal = std::make_unique<LimitSignal>();
};

template <>
struct LimitState<void> {
    bool settled = false;
    std::exception_ptr error;
    std::unique_ptr<LimitSignal> signal = std::make_unique<LimitSignal>();
};

template <class T>
QCoro::Task<> driveStep(QCoro::Task<T> step, std::shared_ptr<LimitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            if (!state->settled) {
                state->settled = true;
                emit state->signal->settled();
            }
        } else {
            T value = co_await std::move(step);
            if (!state->settled) {
                state->value.emplace(std::move(value));
                state->settled = true;
                emit state->signal->settled();
            }
        }
    } catch (...) {
        if (!state->settled) {
            state->error = std::current_exception();
            state->settled = true;
            emit state->signal->settled();
        }
    }
}

} // namespace detail

// Waits for a step at most `limit`. When the limit passes first, fails with a TimeoutError whose
// message is `label` followed by " ใช้เวลานานเกินไป". The step is abandoned, not cancelled: it runs
// on, and its late value or failure is dropped. The step must own what it uses.
template <class T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> step, std::chrono::milliseconds limit, QString label) {
    auto state = std::make_shared<detail::LimitState<T>>();
    auto driver = detail::driveStep<T>(std::move(step), state);
    Q_UNUSED(driver);
    if (!state->settled) {
        QTimer::singleShot(limit, state->signal.get(), [state, label] {
            if (!state->settled) {
                state->error = std::make_exception_ptr(
                    TimeoutError(label + QStringLiteral(" ใช้เวลานานเกินไป")));
                state->settled = true;
                emit state->signal->settled();
            }
        });
        co_await qCoro(state->signal.get(), &detail::LimitSignal::settled);
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*state->value);
    }
}
