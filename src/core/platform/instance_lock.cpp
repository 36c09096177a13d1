/*
 * Holds an exclusive non-blocking flock on an open descriptor from construction to destruction,
 * where closing releases it. The holder writes its process id into the file, which a refused copy
 * reads back. Failures leave outcome unavailable with a reason.
 */
#include "core/platform/instance_lock.h"

#include "core/platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<qint64> readProcessId(int fd) {
    char buffer[32] = {};
    // At most 31 bytes keep the buffer terminated; an empty file gives no id.
    const ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 pid = QByteArray(buffer, static_cast<int>(length)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? std::optional(pid) : std::nullopt;
}

} // namespace

QString InstanceLock::defaultPath() {
    return QDir(applicationSupportDirectory()).filePath(QStringLiteral("instance.lock"));
}

InstanceLock::InstanceLock(QString path) {
    if (path.isEmpty()) {
        path = defaultPath();
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        reason_ = QStringLiteral("Cannot create the folder ") + folder;
        return;
    }
    // Close-on-exec: the camera's and the burn-in's processes must not keep the lock alive.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (fd_ < 0) {
        reason_ = systemError() + QStringLiteral(": ") + path;
        return;
    }
    // EWOULDBLOCK means another copy holds the lock; any other error is reported as unavailable.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            outcome_ = Outcome::heldByOther;
            holder_ = readProcessId(fd_);
        } else {
            reason_ = systemError() + QStringLiteral(": ") + path;
        }
        ::close(fd_);
        fd_ = -1;
        return;
    }
    outcome_ = Outcome::held;
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    // Truncated first so an older, longer id leaves no digits behind; a failed write is ignored
    // since the lock is already held.
    if (::ftruncate(fd_, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.constData(), pid.size(), 0);
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
