#include "core/process/process_runner.h"

#include <QCoroProcess>

#include <memory>

QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                      ProcessOptions options) {
    auto process = std::make_unique<QProcess>();
    if (!options.workingDirectory.isEmpty()) {
        process->setWorkingDirectory(options.workingDirectory);
    }
    ProcessResult result;
    process->start(program, arguments);
    const bool started = co_await qCoro(*process).waitForStarted(std::chrono::milliseconds(-1));
    if (!started) {
        result.startError = process->errorString();
        co_return result;
    }
    result.started = true;
    if (!options.standardInput.isEmpty()) {
        process->write(options.standardInput);
    }
    process->closeWriteChannel();

    // QCoro waits 30 s by default; a limit of -1 arms no timer at all.
    const auto limit = options.timeLimit.value_or(std::chrono::milliseconds(-1));
    const bool finished = co_await qCoro(*process).waitForFinished(limit);
    if (!finished) {
        process->kill();
        process->waitForFinished(5000);
        result.crashed = true;
        result.startError = QStringLiteral("timed out");
    } else {
        result.crashed = process->exitStatus() == QProcess::CrashExit;
        result.exitCode = process->exitCode();
    }
    result.standardOutput = process->readAllStandardOutput();
    result.standardError = process->readAllStandardError();
    co_return result;
}
