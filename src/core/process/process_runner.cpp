#include "core/process/process_runner.h"

#include <QCoroProcess>

#include <QCoroSignal>

#include <memory>

namespace {

// Settles once the program has started or failed to start. QCoro's waitForStarted() waits only for
// the start, so a program that cannot be started would be waited for without end.
class StartWatch : public QObject {
    Q_OBJECT
public:
    explicit StartWatch(QProcess* process) {
        connect(process, &QProcess::started, this, &StartWatch::settled);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                emit settled();
            }
        });
    }

signals:
    void settled();
};

} // namespace

QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                      ProcessOptions options) {
    auto process = std::make_unique<QProcess>();
    if (!options.workingDirectory.isEmpty()) {
        process->setWorkingDirectory(options.workingDirectory);
    }
    ProcessResult result;
    StartWatch watch(process.get());
    process->start(program, arguments);
    if (process->state() == QProcess::Starting) {
        co_await qCoro(&watch, &StartWatch::settled);
    }
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart) {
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

#include "process_runner.moc"
