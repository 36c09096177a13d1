#include "core/platform/private_temp.h"

#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/platform/app_paths.h"
#include "core/storage/file_steps.h"
#include "core/storage/file_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The camera's file and the burn-in's work live here: a full disk must say so.
FileSystemError systemError(const char* what, const QString& path) {
    return systemFileError(errno, path, QString::fromUtf8(what));
}

} // namespace

QString privateTempDirectory() {
    const QString support = applicationSupportDirectory();
    // Made as the day folders are, each new level's parent flushed after it: the camera's file
    // in the work folder must still be found after a power cut.
    try {
        makeFoldersDurably(support);
    } catch (const FileSystemError& error) {
        throw FileSystemError(QStringLiteral("Cannot create the application support folder: ") +
                                  error.message(),
                              support, error.problem());
    }
    const QString path = QDir(support).filePath(QStringLiteral("work"));
    ensurePrivateDirectory(path);
    return path;
}

void ensurePrivateDirectory(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        noteFileStep(FileStep::makeFolder, path);
        syncDirectory(QFileInfo(path).absolutePath());
    } else if (errno != EEXIST) {
        throw systemError("Cannot create the private folder", path);
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        throw systemError("Cannot inspect the private folder", path);
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        throw FileSystemError(QStringLiteral("The private folder is not ours"), path);
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        throw systemError("Cannot protect the private folder", path);
    }
}

QString createExclusiveFile(const QString& directory, const QString& name) {
    const QString path = QDir(directory).filePath(name);
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw systemError("Cannot create the file", path);
    }
    ::close(fd);
    // The camera's file among others: whoever watches the steps sees it come.
    noteFileStep(FileStep::create, path);
    return path;
}

QString createExclusiveDirectory(const QString& directory, const QString& name) {
    const QString path = QDir(directory).filePath(name);
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        throw systemError("Cannot create the folder", path);
    }
    return path;
}
