/*
 * Runs one child process through QProcess and splits its standard output into lines for the
 * handler, while keeping a bounded tail of its error output. Every standard-output read counts as
 * progress for the StallWatch. When that watch fires, stalled_ is set and the process is killed.
 * stop sends the terminate signal and arms graceTimer_ to kill it later. finish, reached on
 * QProcess::finished, and the FailedToStart handler each set ended_, and ended is emitted only
 * once; succeeded and the other accessors are meant to be read after that.
 */
#include "features/compression/data/ffmpeg_run.h"

#include "core/process/child_setup.h"
#include "core/text/utf8_cut.h"

#include <algorithm>

namespace {

constexpr qsizetype kErrorTailBytes = 64 * 1024;

// Progress is the lines ffmpeg reports on its standard output, looked for often enough that a
// short limit still holds.
ProcessWatchdog progressWatchdog(std::chrono::milliseconds stallLimit) {
    ProcessWatchdog watchdog;
    watchdog.stallLimit = stallLimit;
    // A quarter of the stall limit, no less than 10 ms and no more than the watchdog's default.
    // For example, a 20 ms limit gives 5 ms, which is raised to 10 ms.
    watchdog.checkInterval =
        std::clamp(stallLimit / 4, std::chrono::milliseconds(10), watchdog.checkInterval);
    return watchdog;
}

} // namespace

FfmpegRun::FfmpegRun(std::chrono::milliseconds stallLimit, std::chrono::milliseconds terminateGrace,
                     LineHandler onLine)
    : onLine_(std::move(onLine))
    , watch_(progressWatchdog(stallLimit), [this](std::chrono::milliseconds) {
        // Set before the kill so that succeeded() reports failure and a caller can tell a hang
        // from other ends.
        stalled_ = true;
        process_.kill();
    }) {
    graceTimer_.setSingleShot(true);
    graceTimer_.setInterval(terminateGrace);
    connect(&graceTimer_, &QTimer::timeout, this, [this] { process_.kill(); });
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
        watch_.noteProgress();
        readLines(false);
    });
    connect(&process_, &QProcess::readyReadStandardError, this, &FfmpegRun::readErrors);
    connect(&process_, &QProcess::finished, this, &FfmpegRun::finish);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is handled here; QProcess emits no finished signal for it. The
        // ended_ check keeps ended from being emitted twice.
        if (error == QProcess::FailedToStart && !ended_) {
            startFailed_ = true;
            startError_ = process_.errorString();
            ended_ = true;
            watch_.stop();
            emit ended();
        }
    });
    // ffmpeg must not outlive the program: a crash or kill of ours ends it too, also when ours
    // ended while it was being started.
    makeChildDieWithParent(process_);
}

FfmpegRun::~FfmpegRun() {
    // Waits up to 5 s after the kill so that the child has ended before the QProcess goes away.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void FfmpegRun::start(const QString& program, const QStringList& arguments) {
    watch_.start();
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, arguments, QIODevice::ReadOnly);
}

void FfmpegRun::stop() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.terminate();
    // If finish has not stopped the timer within terminateGrace, its timeout kills the process.
    graceTimer_.start();
}

void FfmpegRun::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
    }
}

bool FfmpegRun::succeeded() const {
    return ended_ && !startFailed_ && !stalled_ && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
}

QString FfmpegRun::errorOutput() const {
    return QString::fromUtf8(errors_).trimmed();
}

QString FfmpegRun::endText() const {
    if (process_.exitStatus() == QProcess::CrashExit) {
        // Qt gives the signal's number as the exit code of a crashed program.
        return QStringLiteral("ffmpeg was ended by signal %1").arg(process_.exitCode());
    }
    return QStringLiteral("ffmpeg ended with exit code %1").arg(process_.exitCode());
}

void FfmpegRun::readLines(bool flush) {
    pendingLine_ += process_.readAllStandardOutput();
    qsizetype start = 0;
    // For example, a buffer "a\nb\nc" passes "a" and "b" without their newlines, and "c" stays
    // until more output or the flush arrives.
    for (qsizetype end = pendingLine_.indexOf('\n'); end >= 0;
         end = pendingLine_.indexOf('\n', start)) {
        if (onLine_) {
            onLine_(QByteArrayView(pendingLine_).sliced(start, end - start));
        }
        start = end + 1;
    }
    pendingLine_.remove(0, start);
    // On finish, a last line without a newline is still delivered.
    if (flush && !pendingLine_.isEmpty()) {
        if (onLine_) {
            onLine_(QByteArrayView(pendingLine_));
        }
        pendingLine_.clear();
    }
}

void FfmpegRun::readErrors() {
    // errors_ grows by each read and is cut back with utf8Tail to kErrorTailBytes.
    errors_ = utf8Tail(errors_ + process_.readAllStandardError(), kErrorTailBytes);
}

void FfmpegRun::finish() {
    // The timers are stopped first, then both channels are drained, so the handler and errorOutput
    // have everything before ended is emitted.
    watch_.stop();
    graceTimer_.stop();
    readLines(true);
    readErrors();
    if (!ended_) {
        ended_ = true;
        emit ended();
    }
}
