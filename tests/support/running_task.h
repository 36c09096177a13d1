#pragma once

// Tasks a test starts and lets run on by themselves while it drives the rest, then looks at how
// they ended.

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace running_task_detail {

inline QCoro::Task<> markEnd(QCoro::Task<> task, std::shared_ptr<bool> ended) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *ended = true;
}

template <class T>
QCoro::Task<> keepOutcome(QCoro::Task<T> task, std::function<QString(std::exception_ptr)> describe,
                          std::shared_ptr<std::optional<QString>> outcome) {
    try {
        co_await std::move(task);
        outcome->emplace();
    } catch (...) {
        outcome->emplace(describe(std::current_exception()));
    }
}

} // namespace running_task_detail

// Starts the task; the flag turns true when it has ended, whether it succeeded or failed.
inline std::shared_ptr<bool> runAlone(QCoro::Task<> task) {
    auto ended = std::make_shared<bool>(false);
    auto running = running_task_detail::markEnd(std::move(task), ended);
    Q_UNUSED(running);
    return ended;
}

// Starts the task; once it has ended, the outcome holds "" when it succeeded, or its failure as
// `describe` puts it.
template <class T>
std::shared_ptr<std::optional<QString>>
runAloneNoting(QCoro::Task<T> task, std::function<QString(std::exception_ptr)> describe) {
    auto outcome = std::make_shared<std::optional<QString>>();
    auto running =
        running_task_detail::keepOutcome<T>(std::move(task), std::move(describe), outcome);
    Q_UNUSED(running);
    return outcome;
}
