#include "features/compression/data/video_compression_service.h"

#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/media/video_check.h"
#include "core/process/process_error.h"
#include "core/storage/file_transfer.h"
#include "features/compression/data/ffmpeg_run.h"
#include "features/compression/data/source_video_rate.h"
#include "features/compression/domain/compression_command.h"
#include "features/compression/domain/ffmpeg_failure_cause.h"
#include "features/recordings/data/recording_file_guard.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

namespace {

struct PreparedPaths {
    QString source;
    QString output;
    // ffmpeg writes here; the copy takes the output's name only once it is whole and checked.
    QString work;
};

// Removes a file or link of ours; a folder in its place is not ours to remove.
void removeLeftover(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink() && !info.exists()) {
        return;
    }
    if (!info.isSymLink() && !info.isFile()) {
        throw FileSystemError(kBadCompressedPathMessage, path);
    }
    removeIfPresent(path);
}

// Best effort: what stays is removed with the recording or at the next start.
void removeQuietly(QString path) {
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile()) {
        try {
            removeIfPresent(path);
        } catch (...) {
        }
    }
}

// Blocking: the video must be a regular file of the recordings folder. An earlier copy stays
// where it is until a new one is ready to take its place.
PreparedPaths preparePaths(QStringList roots, QString localPath) {
    QString source;
    if (checkRecordingFile(roots, localPath, &source) == RecordingFileKind::Missing) {
        throw FileSystemError(kCompressionSourceMissingMessage);
    }
    PreparedPaths paths{source, compressedCopyPath(source), compressionWorkPath(source)};
    if (paths.output == paths.source || paths.work == paths.source) {
        throw FileSystemError(kBadCompressedPathMessage, paths.output);
    }
    const QFileInfo old(paths.output);
    if (!old.isSymLink() && old.exists() && !old.isFile()) {
        throw FileSystemError(kBadCompressedPathMessage, paths.output);
    }
    removeLeftover(paths.work);
    return paths;
}

// Blocking: the checked copy takes the copy's name in one step, replacing an earlier copy; an
// upload that has the earlier copy open goes on reading it whole.
void putCopyInPlace(PreparedPaths paths) {
    // A recording deleted while its copy was made must not get a copy back.
    if (!QFileInfo(paths.source).isFile()) {
        removeLeftover(paths.work);
        throw FileSystemError(kCompressionSourceMissingMessage);
    }
    // ffmpeg leaves its output to the system's cache: the bytes go to the disk before the name
    // that an upload and the row trust points at them.
    try {
        flushFile(paths.work);
        moveFile(paths.work, paths.output, ExistingTarget::Replace);
    } catch (...) {
        removeQuietly(paths.work);
        throw;
    }
}

// Blocking: the regular file at the copy's place beside the video, also when the video is gone.
std::optional<CompressionResult> findCopy(QStringList roots, QString localPath) {
    QString source;
    checkRecordingFile(roots, localPath, &source);
    const QString copy = compressedCopyPath(source);
    if (copy == source) {
        return std::nullopt;
    }
    const QFileInfo info(copy);
    if (info.isSymLink() || !info.isFile()) {
        return std::nullopt;
    }
    return CompressionResult{copy, info.size()};
}

// The bundled ffprobe, or none when it is missing.
std::optional<QString> ffprobeOf(const FfmpegLocator& locator) {
    try {
        return locator.ffprobePath();
    } catch (...) {
        return std::nullopt;
    }
}

// What ffprobe says of the finished copy; without ffprobe ffmpeg's own success stands.
QCoro::Task<VideoCheck> checkCopy(FfmpegLocator locator, QString copy) {
    const std::optional<QString> ffprobe = ffprobeOf(locator);
    if (!ffprobe) {
        co_return VideoCheck::unknown;
    }
    co_return co_await checkFinishedVideo(*ffprobe, copy);
}

// The source's video rate, or none when ffprobe is missing or cannot tell.
QCoro::Task<std::optional<std::int64_t>> sourceVideoKbps(FfmpegLocator locator, QString source) {
    const std::optional<QString> ffprobe = ffprobeOf(locator);
    if (!ffprobe) {
        co_return std::nullopt;
    }
    co_return co_await probeSourceVideoKbps(*ffprobe, source);
}

// Why a run that started did not make a copy, told by its cause rather than by all ffmpeg printed.
std::exception_ptr failureOf(const FfmpegRun& run, const QString& ffmpeg,
                             const QStringList& arguments, const QString& work) {
    const QString output = run.errorOutput();
    QString cause = ffmpegFailureCause(output);
    if (run.stalled()) {
        cause = QStringLiteral("ffmpeg ไม่ตอบสนอง จึงหยุดการบีบอัด") +
                (cause.isEmpty() ? QString() : QStringLiteral("\n") + cause);
    } else if (cause.isEmpty()) {
        cause = run.succeeded() ? QStringLiteral("ffmpeg ended without writing the copy")
                                : run.endText();
    }
    // ffmpeg names the system's error after ": " in its log, and a cause may be the system's words
    // alone: a full disk is told as one, as everywhere else.
    if (fileSystemProblemIn(output) == FileSystemProblem::noSpace ||
        fileSystemProblemIn(QStringLiteral(": ") + cause) == FileSystemProblem::noSpace) {
        return std::make_exception_ptr(
            FileSystemError(cause, QFileInfo(work).absolutePath(), FileSystemProblem::noSpace));
    }
    return std::make_exception_ptr(ProcessError(ffmpeg, arguments, cause));
}

} // namespace

CompressedCopyNotSmallerError::CompressedCopyNotSmallerError(std::int64_t copyBytes,
                                                             std::int64_t sourceBytes)
    : AppError(QStringLiteral("The compressed copy (%1 bytes) is not smaller than the video "
                              "(%2 bytes)")
                   .arg(copyBytes)
                   .arg(sourceBytes))
    , copyBytes_(copyBytes)
    , sourceBytes_(sourceBytes) {}

VideoCompressionService::VideoCompressionService(FfmpegLocator locator, RootSource root,
                                                 CompressionRunLimits limits)
    : locator_(std::move(locator))
    , root_(std::move(root))
    , limits_(limits) {}

VideoCompressionService::~VideoCompressionService() {
    cancel();
}

bool VideoCompressionService::isRunning() const {
    return running_ && !running_->hasEnded();
}

void VideoCompressionService::cancel(CancelMode mode) {
    cancelRequested_ = true;
    if (!running_) {
        return;
    }
    if (mode == CancelMode::AtOnce) {
        running_->kill();
    } else {
        running_->stop();
    }
}

QCoro::Task<std::optional<CompressionResult>>
VideoCompressionService::copyOnDisk(Recording recording) {
    const QStringList roots = co_await root_();
    co_return co_await QtConcurrent::run(findCopy, roots, recording.localPath);
}

QCoro::Task<CompressionResult> VideoCompressionService::compress(Recording recording,
                                                                 CompressionSettings settings,
                                                                 ProgressCallback onProgress) {
    cancelRequested_ = false;
    // From here to the end the recording's copy is being made: an upload sends the video instead.
    const QString uuid = recording.uuid;
    compressing_.append(uuid);
    struct Running {
        QStringList* list;
        QString uuid;
        ~Running() { list->removeOne(uuid); }
    } running{&compressing_, uuid};

    const QStringList roots = co_await root_();
    // A missing ffmpeg fails before any file is touched.
    const QString ffmpeg = locator_.ffmpegPath();
    const PreparedPaths paths =
        co_await QtConcurrent::run(preparePaths, roots, recording.localPath);

    const std::optional<std::int64_t> sourceKbps = co_await sourceVideoKbps(locator_, paths.source);
    const CompressionPlan plan = planCompression(recording.durationSeconds, settings, sourceKbps);
    const QStringList arguments = compressionArguments(paths.source, paths.work, settings, plan);

    auto stopwatch = std::make_shared<QElapsedTimer>();
    const std::int64_t duration = plan.durationSeconds;
    auto onLine = [stopwatch, duration, onProgress](QByteArrayView line) {
        if (!onProgress) {
            return;
        }
        if (const auto progress = parseCompressionProgress(line, duration, stopwatch->elapsed())) {
            onProgress(progress->progress, progress->remaining);
        }
    };
    auto run = std::make_shared<FfmpegRun>(limits_.progressStallLimit, limits_.terminateGrace,
                                           std::move(onLine));
    if (cancelRequested_) {
        throw ProcessError(ffmpeg, arguments, QStringLiteral("Cancelled before ffmpeg started"));
    }
    stopwatch->start();
    running_ = run;
    run->start(ffmpeg, arguments);
    if (!run->hasEnded()) {
        co_await qCoro(run.get(), &FfmpegRun::ended);
    }
    if (running_ == run) {
        running_.reset();
    }

    if (run->startFailed()) {
        co_await QtConcurrent::run(removeQuietly, paths.work);
        throw ProcessError(ffmpeg, arguments,
                           QStringLiteral("Cannot start ffmpeg: ") + run->startErrorText());
    }
    const bool outputThere = QFileInfo(paths.work).isFile();
    if (run->succeeded() && outputThere) {
        const std::int64_t copyBytes = QFileInfo(paths.work).size();
        const std::int64_t sourceBytes = QFileInfo(paths.source).size();
        if (copyBytes >= sourceBytes) {
            // A larger copy would be sent in place of the video and saves nothing.
            co_await QtConcurrent::run(removeQuietly, paths.work);
            throw CompressedCopyNotSmallerError(copyBytes, sourceBytes);
        }
        if (co_await checkCopy(locator_, paths.work) == VideoCheck::broken) {
            co_await QtConcurrent::run(removeQuietly, paths.work);
            throw FileSystemError(kCompressedCopyBrokenMessage, paths.work);
        }
        co_await QtConcurrent::run(putCopyInPlace, paths);
        if (onProgress) {
            onProgress(1.0, std::chrono::milliseconds(0));
        }
        co_return CompressionResult{paths.output, copyBytes};
    }
    co_await QtConcurrent::run(removeQuietly, paths.work);
    std::rethrow_exception(failureOf(*run, ffmpeg, arguments, paths.work));
}
