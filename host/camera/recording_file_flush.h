#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

namespace vantoro {

// Puts what the camera's ffmpeg wrote on the disk every few seconds while it records, so that a
// power cut loses at most the last seconds of a recording, never the whole of it. The first flush
// also puts the file's name on the disk. Flushes run off the window's thread, one at a time: a
// slow disk makes them rarer, never piles them up.
class RecordingFileFlush : public QObject {
public:
    RecordingFileFlush(QString path, std::chrono::milliseconds interval);
    ~RecordingFileFlush() override;

private:
    void flushNow();

    struct Target {
        QString path;
        std::atomic<bool> busy{false};
        // Until a flush of its folder succeeded; touched only by the flush under way.
        bool nameOnDisk = false;
    };
    // Shared with the flush under way, which may outlive this object.
    std::shared_ptr<Target> target_;
    QTimer timer_;
};

} // namespace vantoro
