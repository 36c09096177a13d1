#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// How a running program is watched for signs of life. It counts as making progress while its
// owner reports output from it, or while `progressFile` changes (size or time of change): ffmpeg
// writing its output file. Without any for `stallLimit` it counts as hung.
struct ProcessWatchdog {
    std::chrono::milliseconds stallLimit{30'000};
    QString progressFile;
    std::chrono::milliseconds checkInterval{500};
};

// The watch itself, on the thread that makes it: every `checkInterval` it looks at the progress
// file, and tells `onStall` once (and stops) when nothing moved for the stall limit. Stops when it
// goes.
class StallWatch {
public:
    // Given how long nothing moved.
    using StallHandler = std::function<void(std::chrono::milliseconds quiet)>;

    StallWatch(ProcessWatchdog settings, StallHandler onStall);
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Takes the progress file as it is now as the starting point.
    void start();
    void stop();
    // The program wrote something its owner counts as progress.
    void noteProgress();
    // Looks at once, as the timer would.
    void check();
    // When progress was last seen (the start counts as progress).
    QDateTime lastProgressAt() const;

private:
    struct FileMark {
        qint64 size = -1;
        qint64 changedMs = -1;
        bool operator==(const FileMark&) const = default;
    };
    FileMark currentMark() const;
    void progressed();

    ProcessWatchdog settings_;
    StallHandler onStall_;
    QTimer timer_;
    FileMark lastMark_;
    std::chrono::steady_clock::time_point lastProgress_;
};
