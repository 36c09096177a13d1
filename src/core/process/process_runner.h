#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

struct ProcessResult {
    bool started = false; // false when the program could not be started at all
    bool crashed = false; // ended by a signal
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString startError; // why it did not start, when it did not

    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

struct ProcessOptions {
    QString workingDirectory;
    // Written to the program's standard input, which is then closed.
    QByteArray standardInput;
    // Without a limit the program runs to its end, however long that takes.
    std::optional<std::chrono::milliseconds> timeLimit;
};

// Runs a program with an argument list (never through a shell) and gathers its output.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                      ProcessOptions options = {});
