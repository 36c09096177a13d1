#include "camera/recording_file_flush.h"

#include "core/storage/file_transfer.h"

#include <QFileInfo>
#include <QThreadPool>

namespace vantoro {

namespace {

void flushTarget(const std::shared_ptr<void>& keep, QString path, bool withName) {
    Q_UNUSED(keep);
    try {
        flushFile(path);
        if (withName) {
            syncDirectory(QFileInfo(path).absolutePath());
        }
    } catch (...) {
        // The next turn tries again; the recording's own watch tells a file that cannot grow.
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
    const bool withName = !target_->nameOnDisk;
    target_->nameOnDisk = true;
    QThreadPool::globalInstance()->start([target = target_, withName] {
        flushTarget(target, target->path, withName);
        target->busy.store(false);
    });
}

} // namespace vantoro
