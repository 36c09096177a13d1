#pragma once

#include "core/process/child_setup.h"
#include "core/process/process_watchdog.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

struct ProcessResult {
    bool started = false;  // false when the program could not be started at all
    bool crashed = false;  // ended by a signal, or ended by us (time limit, watchdog)
    bool timedOut = false; // ended by us when the time limit passed
    bool stalled = false;  // ended by us when it made no progress for the watchdog's time
    int exitCode = -1;     // the exit code of a program that ended by itself; else -1
    int exitSignal = 0;    // the signal that ended it, 0 when it exited by itself
    QByteArray standardOutput;
    QByteArray standardError;
    QString startError; // why it did not start, when it did not

    bool succeeded() const { return started && !crashed && exitCode == 0; }
    // Why a started program failed, in a few words ("was ended by signal 9 (Killed)", ...);
    // empty when it exited by itself.
    QString endText() const;
};

struct ProcessOptions {
    QString workingDirectory;
    // Written to the program's standard input, which is then closed.
    QByteArray standardInput;
    // Without a limit the program runs to its end, however long that takes.
    std::optional<std::chrono::milliseconds> timeLimit;
    // Progress here also counts output on either pipe.
    std::optional<ProcessWatchdog> watchdog;
};

// Runs a program with an argument list (never through a shell) and gathers its output. The program
// dies with this one (on Linux); a program ended by a time limit or the watchdog is killed
// without the caller waiting for it to go.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                      ProcessOptions options = {});
