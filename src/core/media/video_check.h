#pragma once

#include "core/errors/app_error.h"

#include <QCoroTask>
#include <QString>

// What ffprobe says of a finished video file before anything that depends on it is deleted.
enum class VideoCheck {
    playable, // a video stream (of the codec demanded) and a duration above zero
    broken,   // ffprobe read the file and found it unusable
    unknown,  // ffprobe could not be asked, or its answer could not be read
};

// Which video stream makes a file playable.
enum class VideoCodecDemand {
    anyVideo, // any video stream: what the camera or a burn made, whatever it is, is kept
    h264,     // an H.264 stream: what the camera service promises to hand back
};

// True when the MP4 holds nothing but its header: every top-level box is one that carries no
// media (no fragment, no media data with bytes in it). An empty file counts too. A file that
// cannot be read, or whose boxes cannot be walked to its end, may hold pictures: false.
bool holdsNoPicture(const QString& path);

// Flushes the file to the disk, then asks ffprobe for its streams and duration.
QCoro::Task<VideoCheck> checkFinishedVideo(QString ffprobePath, QString path,
                                           VideoCodecDemand demand = VideoCodecDemand::anyVideo);

// ffprobe could not vouch for a video that a step depends on (it failed, or gave no answer): the
// step stops there, and the video and everything it was made from stay where they are.
class VideoNotCheckedError : public AppError {
public:
    VideoNotCheckedError(QString message, QString videoPath)
        : AppError(std::move(message))
        , videoPath_(std::move(videoPath)) {}
    const QString& videoPath() const { return videoPath_; }
    VANTORO_ERROR_CLONE(VideoNotCheckedError)

private:
    QString videoPath_;
};
