#include "camera/recording_file_flush.h"

#include "core/storage/file_transfer.h"

#include <QFileInfo>
#include <QThreadPool>

namespace vantoro {

namespace {

// True once the file, and its name when asked, are on the disk.
bool flushTarget(const QString& path, bool withName) {
    try {
        flushFile(path);
        if (withName) {
            syncDirectory(QFileInfo(path).absolutePath());
        }
        return true;
    } catch (...) {
        // The next turn tries again; the recording's own watch tells a file that cannot grow.
        return false;
    }
}

} // namespace

RecordingFileFlush::RecordingFileFlush(QString path, std::chrono::milliseconds interval)
    : target_(std::make_shared<Target>()) {
    target_->path = std::move(path);
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &RecordingFileFlush::flushNow);
    timer_.start();
}

RecordingFileFlush::~RecordingFileFlush() {
    timer_.stop();
}

void RecordingFileFlush::flushNow() {
    if (target_->busy.exchange(true)) {
        return; // the last flush is still under way
    }
    QThreadPool::globalInstance()->start([target = target_] {
        // Only the one flush under way reads or writes nameOnDisk (busy keeps out the next).
        const bool withName = !target->nameOnDisk;
        if (flushTarget(target->path, withName) && withName) {
            target->nameOnDisk = true;
        }
        target->busy.store(false);
    });
}

} // namespace vantoro
