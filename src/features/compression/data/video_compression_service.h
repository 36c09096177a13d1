#pragma once

#include "core/errors/app_error.h"
#include "core/media/ffmpeg_locator.h"
#include "features/compression/domain/compression_job.h"
#include "features/compression/domain/compression_settings.h"
#include "features/recordings/domain/recording.h"

#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class FfmpegRun;

inline const QString kCompressionSourceMissingMessage = QStringLiteral("ไม่พบไฟล์วิดีโอต้นฉบับ");
inline const QString kCompressedCopyBrokenMessage =
    QStringLiteral("ไฟล์ที่บีบอัดได้เปิดเล่นไม่ได้ จึงไม่ได้เก็บไว้");

// ffmpeg made a copy that is not smaller than the video, so it was removed again: the recording
// stays as it is, uncompressed.
class CompressedCopyNotSmallerError : public AppError {
public:
    CompressedCopyNotSmallerError(std::int64_t copyBytes, std::int64_t sourceBytes);
    std::int64_t copyBytes() const { return copyBytes_; }
    std::int64_t sourceBytes() const { return sourceBytes_; }
    VANTORO_ERROR_CLONE(CompressedCopyNotSmallerError)

private:
    std::int64_t copyBytes_;
    std::int64_t sourceBytes_;
};

// How a cancel ends a running ffmpeg: with the terminate signal and a kill after the grace time,
// or with the kill at once when nothing it would still write is wanted (its recording is being
// deleted).
enum class CancelMode { Graceful = 0, AtOnce };

struct CompressionRunLimits {
    // ffmpeg writes a progress block about twice a second; this long without one means it hangs,
    // and it is ended.
    std::chrono::milliseconds progressStallLimit{std::chrono::seconds(120)};
    // After the terminate signal of a cancel, ffmpeg is killed when it has not ended by then.
    std::chrono::milliseconds terminateGrace{std::chrono::seconds(5)};
};

// Compresses one recording's video to a target size with ffmpeg into "<base>.compressed.mp4"
// beside it; the video itself is only read. ffmpeg writes under a work name; the copy takes its
// own name (replacing an earlier copy) only once it is whole, smaller than the video and playable,
// so a copy under that name is never half-written. Keeps the running ffmpeg so that it can be
// cancelled.
class VideoCompressionService {
public:
    using ProgressCallback =
        std::function<void(double progress, std::optional<std::chrono::milliseconds> remaining)>;
    // The current recordings folder and every earlier one; the video must lie inside one.
    using RootSource = std::function<QCoro::Task<QStringList>()>;

    VideoCompressionService(FfmpegLocator locator, RootSource root,
                            CompressionRunLimits limits = {});
    virtual ~VideoCompressionService();

    // The video rate is never set above the source's (asked of ffprobe; without an answer the
    // settings alone decide). Fails with FileSystemError when the video is missing or not a file
    // of the recordings folder, with the locator's error when ffmpeg is missing, with ProcessError
    // when ffmpeg fails, hangs or is cancelled (the message is the cause: ffmpeg's last error
    // lines, else how it ended), with FileSystemError and FileSystemProblem::noSpace (the copy's
    // folder as its path) when ffmpeg tells of a full disk, with CompressedCopyNotSmallerError
    // when the copy is not smaller than the video, with FileSystemError when ffprobe finds the
    // copy unplayable. A failed run leaves no work file behind and an earlier copy as it was.
    virtual QCoro::Task<CompressionResult>
    compress(Recording recording, CompressionSettings settings, ProgressCallback onProgress);
    // Ends the running ffmpeg, if any, or the run being prepared before its ffmpeg starts.
    virtual void cancel(CancelMode mode = CancelMode::Graceful);
    // The compressed copy that lies beside the recording's video now, if any: after a failed or
    // cancelled run the row must name the copy exactly when one is on disk. Fails with
    // FileSystemError when the video's path is not one of the recordings folders.
    virtual QCoro::Task<std::optional<CompressionResult>> copyOnDisk(Recording recording);
    bool isRunning() const;
    // Whether a copy of this recording is being made now (from the start of `compress` to its end).
    bool isCompressing(const QString& uuid) const { return compressing_.contains(uuid); }

private:
    FfmpegLocator locator_;
    RootSource root_;
    CompressionRunLimits limits_;
    std::shared_ptr<FfmpegRun> running_;
    // A cancel that comes while the run is being prepared stops it before ffmpeg starts.
    bool cancelRequested_ = false;
    QStringList compressing_;
};
