/*
 * Runs one program and waits, without blocking, for the first of four ends: it finishes, it fails
 * to start, the time limit passes, or the watchdog sees no progress. A Run connects to the
 * QProcess, gathers both pipes as data arrives and settles one Completion with the reason.
 * runProcess awaits that future, then asks the Run for a ProcessResult built from the gathered
 * data plus whatever is still unread. A program that finished by itself is deleted; any other is
 * passed to the reaper.
 */
#include "core/process/process_runner.h"

#include "core/async/completion.h"
#include "core/errors/app_error.h"
#include "core/process/process_reaper.h"

#include <QTimer>

#include <csignal>
#include <cstring>
#include <memory>

namespace {

enum class RunEnd { Finished, FailedToStart, TimedOut, Stalled };

std::exception_ptr runAbandoned() {
    return std::make_exception_ptr(StateError(QStringLiteral("The program's run was abandoned")));
}

// What one run gathers from its program, and what ends the wait for it: its end, a failed start,
// the time limit or the watchdog. Lives as long as the wait; the program then goes to the reaper
// (which cuts it off from this) or is deleted.
class Run {
public:
    Run(QProcess& process, const ProcessOptions& options)
        : process_(process)
        , standardInput_(options.standardInput)
        , end_(runAbandoned) {
        // A negative limit is ignored, so the program runs with no limit; zero is kept and starts
        // the timer at zero.
        if (options.timeLimit && options.timeLimit->count() >= 0) {
            timeLimit_ = *options.timeLimit;
        }
        if (options.watchdog) {
            // A stall ends the wait just as the time limit does; the quiet time handed to the
            // handler is not used.
            watch_ =
                std::make_unique<StallWatch>(*options.watchdog, [this](std::chrono::milliseconds) {
                    end_.succeed(RunEnd::Stalled);
                });
        }
        connectProcess();
        limitTimer_.setSingleShot(true);
        QObject::connect(&limitTimer_, &QTimer::timeout,
                         [this] { end_.succeed(RunEnd::TimedOut); });
    }

    QFuture<RunEnd> start(const QString& program, const QStringList& arguments) {
        process_.start(program, arguments);
        if (timeLimit_) {
            limitTimer_.start(*timeLimit_);
        }
        if (watch_) {
            watch_->start();
        }
        return end_.future();
    }

    ProcessResult result(RunEnd how) {
        limitTimer_.stop();
        if (watch_) {
            watch_->stop();
        }
        ProcessResult result;
        // A program that never started has no output or exit status to read, so only the error
        // text is filled in.
        if (how == RunEnd::FailedToStart) {
            result.startError = process_.errorString();
            return result;
        }
        result.started = true;
        // The readyRead handlers have already moved earlier data into output_ and errors_;
        // anything that arrived after the last signal is still buffered in the process, so the two
        // are joined.
        result.standardOutput = output_ + process_.readAllStandardOutput();
        result.standardError = errors_ + process_.readAllStandardError();
        if (how != RunEnd::Finished) {
            result.crashed = true;
            result.timedOut = how == RunEnd::TimedOut;
            result.stalled = how == RunEnd::Stalled;
            // The program is still running at this point; it is reported as ended by SIGKILL,
            // which is the signal reapProcess sends with no grace right after this result is
            // built.
            result.exitSignal = SIGKILL;
        } else if (process_.exitStatus() == QProcess::CrashExit) {
            result.crashed = true;
            // Qt gives the signal's number as the exit code of a crashed program.
            result.exitSignal = process_.exitCode();
        } else {
            // exitCode stays -1 for a crash and for a run this code ended.
            result.exitCode = process_.exitCode();
        }
        return result;
    }

private:
    void connectProcess() {
        QProcess* raw = &process_;
        QObject::connect(raw, &QProcess::readyReadStandardOutput, [this, raw] {
            output_ += raw->readAllStandardOutput();
            progressed();
        });
        QObject::connect(raw, &QProcess::readyReadStandardError, [this, raw] {
            errors_ += raw->readAllStandardError();
            progressed();
        });
        QObject::connect(raw, &QProcess::finished, [this] { end_.succeed(RunEnd::Finished); });
        QObject::connect(raw, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                end_.succeed(RunEnd::FailedToStart);
            }
        });
        // Input is written only once the program is up, and the channel is then closed, so a
        // program that reads until end of input does not wait forever, even when no input was
        // given.
        QObject::connect(raw, &QProcess::started, [this, raw] {
            if (!standardInput_.isEmpty()) {
                raw->write(standardInput_);
            }
            raw->closeWriteChannel();
        });
    }

    void progressed() {
        if (watch_) {
            watch_->noteProgress();
        }
    }

    QProcess& process_;
    QByteArray standardInput_;
    std::optional<std::chrono::milliseconds> timeLimit_;
    QByteArray output_;
    QByteArray errors_;
    Completion<RunEnd> end_;
    QTimer limitTimer_;
    std::unique_ptr<StallWatch> watch_;
};

} // namespace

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
    // For example, exitSignal 9 gives "was ended by signal 9" followed by strsignal's name for it;
    // a non-zero exit code by itself gives empty text.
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
    // This must be set before start, because the modifier runs in the child between fork and exec.
    makeChildDieWithParent(*process);
    Run run(*process, options);
    const QFuture<RunEnd> ended = run.start(program, arguments);
    // The Run lives in this coroutine's frame, so its connections and timers stay valid while the
    // coroutine is suspended here.
    const RunEnd how = co_await ended;
    ProcessResult result = run.result(how);
    if (how == RunEnd::Finished) {
        // A program that has finished has nothing left to end, so deleting it here does not wait.
        process.reset();
    } else {
        // Not started, or ended by us: nobody waits for it to go.
        reapProcess(std::move(process));
    }
    co_return result;
}
