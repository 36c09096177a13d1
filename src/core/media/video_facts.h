#pragma once

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

// What a video file itself says it holds, as ffprobe reads it.
struct VideoFacts {
    // The first video stream's picture.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Frames per second, rounded; 0 when the file gives no rate.
    std::int64_t framesPerSecond = 0;
    bool hasSound = false;
};

// None when ffprobe cannot be asked or finds no video stream in the file.
QCoro::Task<std::optional<VideoFacts>> probeVideoFacts(QString ffprobePath, QString path);
