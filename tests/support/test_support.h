#pragma once

#include <QCoroTask>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <optional>

namespace test_detail {

// QCoro's waitFor never returns when the task fails (its helper keeps the error and never stops
// the loop), so every failure is caught here first and handed over beside the value.
template <class T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr* failure) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> settle(QCoro::Task<> task, std::exception_ptr* failure) {
    try {
        co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return true;
}

} // namespace test_detail

// Runs a task to its end inside the test's event loop and gives its value (rethrows its failure).
template <class T>
T await(QCoro::Task<T> task) {
    std::exception_ptr failure;
    std::optional<T> value = QCoro::waitFor(test_detail::settle(std::move(task), &failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*value);
}

inline void await(QCoro::Task<> task) {
    std::exception_ptr failure;
    QCoro::waitFor(test_detail::settle(std::move(task), &failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Runs a task and gives the failure it ended with, or null when it succeeded.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    std::exception_ptr failure;
    QCoro::waitFor(test_detail::settle(std::move(task), &failure));
    return failure;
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
