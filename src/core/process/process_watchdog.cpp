/*
 * Records the last moment a watched program showed progress, either through noteProgress or
 * through a change in the progress file's size or modification time, and polls on a timer so it
 * can report a stall once. start takes the file's present mark as the base, so a file that already
 * exists does not count as progress.
 */
#include "core/process/process_watchdog.h"

#include <QFileInfo>

StallWatch::StallWatch(ProcessWatchdog settings, StallHandler onStall)
    : settings_(std::move(settings))
    , onStall_(std::move(onStall)) {
    timer_.setInterval(settings_.checkInterval);
    QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
}

void StallWatch::start() {
    lastMark_ = currentMark();
    progressed();
    timer_.start();
}

void StallWatch::stop() {
    timer_.stop();
}

void StallWatch::noteProgress() {
    progressed();
}

void StallWatch::check() {
    // A check called by hand after a stall or after stop does nothing, so onStall runs at most
    // once per start.
    if (!timer_.isActive()) {
        return;
    }
    const FileMark mark = currentMark();
    if (!(mark == lastMark_)) {
        lastMark_ = mark;
        progressed();
        return;
    }
    // Measured on the monotonic clock: a change of the wall clock is no stall.
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - lastProgress_);
    // With the defaults, a program silent for 30 s is caught by the first check after that, up to
    // 500 ms late.
    if (quiet >= settings_.stallLimit) {
        timer_.stop();
        onStall_(quiet);
    }
}

StallWatch::FileMark StallWatch::currentMark() const {
    if (settings_.progressFile.isEmpty()) {
        // No path, or no file, gives the mark (-1, -1), so a file that appears later counts as a
        // change.
        return {};
    }
    const QFileInfo info(settings_.progressFile);
    if (!info.exists()) {
        return {};
    }
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

void StallWatch::progressed() {
    lastProgress_ = std::chrono::steady_clock::now();
}

QDateTime StallWatch::lastProgressAt() const {
    // In UTC: a local time would have the time zone read again.
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - lastProgress_);
    return QDateTime::currentDateTimeUtc().addMSecs(-quiet.count());
}
