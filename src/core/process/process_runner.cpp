#include "core/process/process_runner.h"

#include "core/async/completion.h"
#include "core/errors/app_error.h"
#include "core/process/process_reaper.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

enum class RunEnd { Finished, FailedToStart, TimedOut, Stalled };

struct FileMark {
    qint64 size = -1;
    qint64 changedMs = -1;
    bool operator==(const FileMark&) const = default;
};

FileMark markOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

std::exception_ptr runAbandoned() {
    return std::make_exception_ptr(StateError(QStringLiteral("The program's run was abandoned")));
}

} // namespace

void dieWithParent() {
#ifdef Q_OS_LINUX
    // Runs between fork and exec: only async-signal-safe calls. getppid() is 1 (or a subreaper)
    // when the parent died before the request took hold.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(127);
    }
#endif
}

QString ProcessResult::endText() const {
    if (!started) {
        return startError;
    }
    if (timedOut) {
        return QStringLiteral("ran past its time limit and was ended");
    }
    if (stalled) {
        return QStringLiteral("made no progress and was ended");
    }
    if (exitSignal != 0) {
        const char* name = ::strsignal(exitSignal);
        return QStringLiteral("was ended by signal %1 (%2)")
            .arg(exitSignal)
            .arg(QString::fromLocal8Bit(name ? name : "unknown"));
    }
    return {};
}

QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                      ProcessOptions options) {
    auto process = std::make_unique<QProcess>();
    if (!options.workingDirectory.isEmpty()) {
        process->setWorkingDirectory(options.workingDirectory);
    }
    process->setChildProcessModifier(dieWithParent);

    ProcessResult result;
    Completion<RunEnd> end(runAbandoned);
    QByteArray output;
    QByteArray errors;
    bool progressed = false;
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, [&, raw] {
        output += raw->readAllStandardOutput();
        progressed = true;
    });
    QObject::connect(raw, &QProcess::readyReadStandardError, [&, raw] {
        errors += raw->readAllStandardError();
        progressed = true;
    });
    QObject::connect(raw, &QProcess::finished, [&end] { end.succeed(RunEnd::Finished); });
    QObject::connect(raw, &QProcess::errorOccurred, [&end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            end.succeed(RunEnd::FailedToStart);
        }
    });
    QObject::connect(raw, &QProcess::started, [&options, raw] {
        if (!options.standardInput.isEmpty()) {
            raw->write(options.standardInput);
        }
        raw->closeWriteChannel();
    });

    // Both timers belong to this run and go with it.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    if (options.timeLimit && options.timeLimit->count() >= 0) {
        QObject::connect(&limitTimer, &QTimer::timeout, [&end] { end.succeed(RunEnd::TimedOut); });
    }
    QTimer watchTimer;
    FileMark lastMark;
    std::chrono::milliseconds quiet{0};
    if (options.watchdog) {
        const ProcessWatchdog watchdog = *options.watchdog;
        watchTimer.setInterval(watchdog.checkInterval);
        QObject::connect(&watchTimer, &QTimer::timeout, [&, watchdog] {
            const FileMark mark =
                watchdog.progressFile.isEmpty() ? FileMark{} : markOf(watchdog.progressFile);
            if (progressed || !(mark == lastMark)) {
                progressed = false;
                lastMark = mark;
                quiet = std::chrono::milliseconds(0);
                return;
            }
            quiet += watchdog.checkInterval;
            if (quiet >= watchdog.stallLimit) {
                end.succeed(RunEnd::Stalled);
            }
        });
    }

    process->start(program, arguments);
    if (options.timeLimit && options.timeLimit->count() >= 0) {
        limitTimer.start(*options.timeLimit);
    }
    if (options.watchdog) {
        lastMark = options.watchdog->progressFile.isEmpty()
                       ? FileMark{}
                       : markOf(options.watchdog->progressFile);
        watchTimer.start();
    }
    const QFuture<RunEnd> ended = end.future();
    const RunEnd how = co_await ended;
    limitTimer.stop();
    watchTimer.stop();

    if (how == RunEnd::FailedToStart) {
        result.startError = process->errorString();
        reapProcess(std::move(process));
        co_return result;
    }
    result.started = true;
    output += process->readAllStandardOutput();
    errors += process->readAllStandardError();
    result.standardOutput = output;
    result.standardError = errors;
    if (how == RunEnd::Finished) {
        if (process->exitStatus() == QProcess::CrashExit) {
            result.crashed = true;
            // Qt gives the signal's number as the exit code of a crashed program.
            result.exitSignal = process->exitCode();
        } else {
            result.exitCode = process->exitCode();
        }
        process.reset();
        co_return result;
    }
    result.crashed = true;
    result.timedOut = how == RunEnd::TimedOut;
    result.stalled = how == RunEnd::Stalled;
    result.exitSignal = SIGKILL;
    reapProcess(std::move(process));
    co_return result;
}
