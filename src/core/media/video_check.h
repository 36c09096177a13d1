#pragma once

#include <QCoroTask>
#include <QString>

// What ffprobe says of a finished video file before anything that depends on it is deleted.
enum class VideoCheck {
    playable, // a video stream and a duration above zero
    broken,   // ffprobe read the file and found it unusable
    unknown,  // ffprobe could not be asked, or its answer could not be read
};

// Flushes the file to the disk, then asks ffprobe for its streams and duration.
QCoro::Task<VideoCheck> checkFinishedVideo(QString ffprobePath, QString path);
