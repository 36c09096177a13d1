#pragma once

#include "core/media/ffmpeg_watchdog.h"
#include "core/media/video_check.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The tools and limits of a remux.
struct VideoRemux {
    QString ffmpegPath;
    // Checks the copy.
    QString ffprobePath;
    // How long ffmpeg may write nothing before it counts as hung.
    std::chrono::milliseconds stallLimit = kFfmpegStallLimit;
    // Without one it runs for as long as it keeps writing.
    std::optional<std::chrono::milliseconds> timeLimit;
    VideoCodecDemand demand = VideoCodecDemand::anyVideo;
};

// ffmpeg's arguments that copy the streams of `sourcePath` as they are into an ordinary MP4 with
// its index in front at `targetPath`.
QStringList remuxArguments(const QString& sourcePath, const QString& targetPath);

// Makes the camera's fragmented recording (also one cut off while it was written) an ordinary MP4
// at `targetPath`. True when ffmpeg succeeded and the copy checks playable; otherwise the copy is
// removed. The source is never touched.
QCoro::Task<bool> remuxToOrdinaryMp4(VideoRemux remux, QString sourcePath, QString targetPath);
