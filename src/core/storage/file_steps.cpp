#include "core/storage/file_steps.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

QMutex& watcherMutex() {
    static QMutex mutex;
    return mutex;
}

FileStepWatcher& currentWatcher() {
    static FileStepWatcher watcher;
    return watcher;
}

// Nobody watches in the program: a step costs one atomic read.
std::atomic<bool>& watched() {
    static std::atomic<bool> flag{false};
    return flag;
}

} // namespace

void watchFileSteps(FileStepWatcher watcher) {
    const QMutexLocker locker(&watcherMutex());
    watched().store(static_cast<bool>(watcher));
    currentWatcher() = std::move(watcher);
}

void noteFileStep(FileStep step, const QString& path) {
    if (!watched().load()) {
        return;
    }
    // Held while the watcher looks: the steps reach it one at a time, in the order taken.
    const QMutexLocker locker(&watcherMutex());
    if (currentWatcher()) {
        currentWatcher()(step, path);
    }
}
