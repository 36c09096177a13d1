#pragma once

#include <QCoroTask>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>

// Runs a task to its end inside the test's event loop and gives its value (rethrows its failure).
template <class T>
T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// Runs a task and gives the failure it ended with, or null when it succeeded.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    try {
        QCoro::waitFor(std::move(task));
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
