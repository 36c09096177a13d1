#pragma once

#include <QCoroTask>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <optional>

namespace testing_detail {

// QCoro 0.8's waitFor() never returns when the task fails, so the failure is caught here first.
template <class T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& failure) {
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
}

inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr& failure) {
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
}

} // namespace testing_detail

// Runs a task to its end inside the test's event loop and gives its value (rethrows its failure).
template <class T>
T await(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr failure;
    QCoro::waitFor(testing_detail::settle<T>(std::move(task), value, failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*value);
}

inline void await(QCoro::Task<> task) {
    std::exception_ptr failure;
    QCoro::waitFor(testing_detail::settle(std::move(task), failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Runs a task and gives the failure it ended with, or null when it succeeded.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Keeps tests out of the user's folders: HOME and the XDG folders point into a fresh temporary
// folder for the lifetime of the object.
class IsolatedHome {
public:
    IsolatedHome() {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", dir_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (dir_.path() + QStringLiteral("/.cache")).toUtf8());
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};
