#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The state letter of process `pid` ('R', 'S', 'T' when stopped, 'Z' when ended and not yet
// waited for...), or 0 when there is no such process.
inline char processState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

enum class Zombies { LeftOut, Included, Only };

// The child processes of this test whose program name is `name`; zombies (ended, not yet waited
// for) only when asked for, or only those.
inline QList<pid_t> childProcesses(const QString& name, Zombies zombies = Zombies::LeftOut) {
    QList<pid_t> children;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid ..."; the name may hold blanks, so read around the brackets.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open) {
            continue;
        }
        const QByteArray comm = line.mid(open + 1, close - open - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() < 2) {
            continue;
        }
        const bool zombie = rest[0] == "Z";
        if ((zombie && zombies == Zombies::LeftOut) || (!zombie && zombies == Zombies::Only)) {
            continue;
        }
        if (rest[1].toInt() == ::getpid() && comm == name.toUtf8()) {
            children.append(pid);
        }
    }
    return children;
}

// For a test that is the subreaper of a program it killed: waits for each process named `name`
// that the dead program handed to it and tells how many outlived the program, that is, did not
// end by the SIGKILL that a child set to die with its parent gets. One still running after
// `limitMs` counts too, and is killed here. `endedBefore` are those the program saw end on their
// own before it died: they were done, not outliving it.
inline int childrenThatOutlivedTheirParent(const QString& name, const QList<pid_t>& endedBefore,
                                           int limitMs = 5000) {
    int outlived = 0;
    for (const pid_t pid : childProcesses(name, Zombies::Included)) {
        if (endedBefore.contains(pid)) {
            ::waitpid(pid, nullptr, 0);
            continue;
        }
        int status = 0;
        pid_t waited = 0;
        for (int slept = 0; (waited = ::waitpid(pid, &status, WNOHANG)) == 0 && slept < limitMs;
             slept += 10) {
            ::usleep(10'000);
        }
        if (waited == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ++outlived;
        } else if (waited == pid && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
            ++outlived;
        }
    }
    return outlived;
}
