#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <type_traits>

namespace testing_detail {

// What a task ended with. Shared with the task, since a task that overran its time limit may
// still end after await() has given up on it.
template <class T>
struct Outcome {
    bool ended = false;
    std::optional<T> value;
    std::exception_ptr failure;
    QEventLoop* loop = nullptr;
};

template <>
struct Outcome<void> {
    bool ended = false;
    std::exception_ptr failure;
    QEventLoop* loop = nullptr;
};

// QCoro 0.8's waitFor() never returns when the task fails, so the failure is caught here first.
template <class T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->ended = true;
    if (outcome->loop) {
        outcome->loop->quit();
    }
}

// A step that overran await()'s time limit; the test has already been failed with its place.
struct AwaitTimedOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <class T>
std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task, std::chrono::milliseconds limit,
                                const std::source_location& step) {
    auto outcome = std::make_shared<Outcome<T>>();
    auto running = settle<T>(std::move(task), outcome);
    Q_UNUSED(running);
    if (!outcome->ended) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->ended) {
        const QByteArray message = QByteArray("The step did not end within ") +
                                   QByteArray::number(qint64(limit.count())) + " ms (in " +
                                   step.function_name() + ")";
        QTest::qFail(message.constData(), step.file_name(), int(step.line()));
        throw AwaitTimedOut(message.toStdString());
    }
    if (outcome->failure) {
        std::rethrow_exception(outcome->failure);
    }
    return outcome;
}

} // namespace testing_detail

// How long await() waits for a step before it fails the test; generous, since the sanitizer build
// on a busy machine is several times slower than a plain one.
inline constexpr std::chrono::milliseconds kAwaitLimit{60'000};

// Runs a task to its end inside the test's event loop and gives its value (rethrows its failure).
// A task that does not end within the limit fails the test at the line that awaited it.
template <class T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = kAwaitLimit,
        std::source_location step = std::source_location::current()) {
    return std::move(*testing_detail::run<T>(std::move(task), limit, step)->value);
}

inline void await(QCoro::Task<> task, std::chrono::milliseconds limit = kAwaitLimit,
                  std::source_location step = std::source_location::current()) {
    testing_detail::run<void>(std::move(task), limit, step);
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
