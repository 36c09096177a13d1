/*
 * Performs the blocking file steps of the filing: durable copies, moves, folder creation, file
 * creation and whole-file replacement. Each step is put on the disk with fsync and reported to
 * noteFileStep right after it succeeds. Failures throw through failWithErrno, which reads errno
 * when it is called, so every cleanup between a failing call and the throw saves and restores
 * errno. moveFile builds on renameTo and copyFileDurably, and replaceFileDurably builds on
 * createFileDurably; both finish with syncDirectory so the new name survives a power cut. A step
 * that fails part-way removes what it made through discardQuietly before the error goes on.
 */
#include "core/storage/file_transfer.h"

#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/storage/file_steps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Removes what a failed step made, keeping the failure's errno for its report.
void discardQuietly(const QString& path);

// One MiB is the hand-copy buffer; times 64, it is the most the kernel is asked to copy in one
// call.
constexpr std::size_t kChunkBytes = 1 << 20;

QByteArray nativeName(const QString& path) {
    return QFile::encodeName(path);
}

// Reads errno at the moment of the throw, so anything that runs between the failing call and this
// one must leave errno as it was.
[[noreturn]] void failWithErrno(const QString& path) {
    throw systemFileError(errno, path);
}

// Owns one descriptor and closes it once, either by close() or else by the destructor; a negative
// value owns nothing. Copying is deleted so that two owners never close the same number.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closing can report a failed write on some file systems.
    bool close() {
        // Forgets the descriptor before closing it, so the destructor never closes it a second
        // time, even when this close fails.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Loops because write may take only part of the bytes: if 600000 bytes of a 1 MiB buffer are
// taken, 448576 are still written from the advanced pointer. An interrupted write is retried; any
// other error throws with the path.
void writeAll(int fd, const char* data, std::size_t size, const QString& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno(path);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Lets the kernel copy where it can; falls back to reading and writing.
void copyContents(int from, int to, const QString& fromPath, const QString& toPath) {
#ifdef __linux__
    for (;;) {
        // With null offsets the kernel uses and advances both descriptors' file offsets, so each
        // call goes on where the last one ended, and a return of zero means the end of the source.
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kChunkBytes * 64, 0);
        if (copied > 0) {
            continue;
        }
        if (copied == 0) {
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        // These errors mean the kernel cannot copy between these two files; any other error is a
        // real failure of the target.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
            errno != EPERM) {
            failWithErrno(toPath);
        }
        break; // not supported here: copy by hand from where the kernel stopped
    }
#endif
    // Reads continue from the source's current offset, so bytes the kernel already copied are not
    // copied again.
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno(fromPath);
        }
        if (count == 0) {
            return;
        }
        writeAll(to, buffer.data(), static_cast<std::size_t>(count), toPath);
    }
}

enum class RenameResult { Done, Taken, Failed };

// Gives Done, Taken (the name exists and was left alone) or Failed, with errno from the last call
// tried. Replace is a plain rename, which replaces atomically. Keep first tries renameat2 with
// RENAME_NOREPLACE. A kernel or file system without it (EINVAL, ENOSYS) falls through to link and
// unlink. When linking fails for another reason than a taken name, a plain rename is tried once
// the name is seen to be free.
RenameResult renameOnly(const QString& from, const QString& to, ExistingTarget existing) {
    const QByteArray source = nativeName(from);
    const QByteArray target = nativeName(to);
    if (existing == ExistingTarget::Replace) {
        return ::rename(source.constData(), target.constData()) == 0 ? RenameResult::Done
                                                                     : RenameResult::Failed;
    }
#ifdef __linux__
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return RenameResult::Done;
    }
    if (errno == EEXIST) {
        return RenameResult::Taken;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return RenameResult::Failed;
    }
#endif
    // A hard link never replaces an existing name.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return RenameResult::Done;
    }
    if (errno == EEXIST) {
        return RenameResult::Taken;
    }
    if (pathTaken(to)) {
        return RenameResult::Taken;
    }
    return ::rename(source.constData(), target.constData()) == 0 ? RenameResult::Done
                                                                 : RenameResult::Failed;
}

// Reports the rename step only when it happened, with the new name as its path.
RenameResult renameTo(const QString& from, const QString& to, ExistingTarget existing) {
    const RenameResult result = renameOnly(from, to, existing);
    if (result == RenameResult::Done) {
        noteFileStep(FileStep::rename, to);
    }
    return result;
}

} // namespace

// stat follows links, so a link to a regular file gives the file's length; a folder, a device or a
// missing name gives none.
std::optional<std::int64_t> regularFileLength(const QString& path) {
    struct stat info {};
    if (::stat(nativeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool pathTaken(const QString& path) {
    struct stat info {};
    return ::lstat(nativeName(path).constData(), &info) == 0;
}

void copyFileDurably(const QString& from, const QString& to, ExistingTarget existing) {
    FileDescriptor source(::open(nativeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
        failWithErrno(from);
    }
    // Keep opens with O_EXCL, so an existing target fails with EEXIST before anything is written;
    // Replace truncates it. The 0666 mode is narrowed by the umask.
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (existing == ExistingTarget::Keep ? O_EXCL : O_TRUNC);
    FileDescriptor target(::open(nativeName(to).constData(), flags, 0666));
    if (target.get() < 0) {
        failWithErrno(to);
    }
    noteFileStep(FileStep::create, to);
    // From here on the target exists under its name, so any failure removes it before the error
    // goes on; the source is never touched.
    try {
        copyContents(source.get(), target.get(), from, to);
        noteFileStep(FileStep::write, to);
        if (::fsync(target.get()) != 0) {
            failWithErrno(to);
        }
        noteFileStep(FileStep::flush, to);
        // A failed close can still report a failed write, so it fails the copy as well.
        if (!target.close()) {
            failWithErrno(to);
        }
    } catch (...) {
        discardQuietly(to);
        throw;
    }
}

void moveFile(const QString& from, const QString& to, ExistingTarget existing) {
    // The target's folder is the one whose entries must be flushed for the new name to survive a
    // power cut.
    const QString folder = QFileInfo(to).absolutePath();
    switch (renameTo(from, to, existing)) {
    case RenameResult::Done:
        syncDirectory(folder);
        return;
    case RenameResult::Taken:
        throw FileSystemError(QStringLiteral("File already exists."), to);
    // A failed rename, such as one across file systems, goes on to the copy below.
    case RenameResult::Failed:
        break;
    }
    // The copy is made under a name of its own and takes the final name only once it is whole and
    // on the disk: a crash during the copy never leaves a cut-off file under a final-looking name.
    const auto sourceLength = regularFileLength(from);
    const QString partial = to + QStringLiteral(".partial");
    // Clears what an earlier crashed attempt left, since the copy below opens the partial name
    // with Keep and would otherwise fail on it.
    removeIfPresent(partial);
    copyFileDurably(from, partial, ExistingTarget::Keep);
    const auto copyLength = regularFileLength(partial);
    // The copy must match the source's length and be longer than zero. A 5000-byte source with a
    // 5000-byte copy passes; a 4096-byte copy or an empty source fails, and the partial file is
    // removed.
    if (!sourceLength || !copyLength || *copyLength <= 0 || *copyLength != *sourceLength) {
        discardQuietly(partial);
        throw FileSystemError(QStringLiteral("File copy verification failed."));
    }
    switch (renameTo(partial, to, existing)) {
    case RenameResult::Done:
        break;
    case RenameResult::Taken:
        discardQuietly(partial);
        throw FileSystemError(QStringLiteral("File already exists."), to);
    case RenameResult::Failed: {
        // Kept across the removal so the error reports why the rename failed, not what the removal
        // did.
        const int error = errno;
        discardQuietly(partial);
        errno = error;
        failWithErrno(to);
    }
    }
    // The new name is on the disk before the source goes, so a power cut in between leaves at
    // least one whole copy.
    syncDirectory(folder);
    if (::unlink(nativeName(from).constData()) != 0) {
        failWithErrno(from);
    }
    noteFileStep(FileStep::remove, from);
}

void syncDirectory(const QString& folder) {
    FileDescriptor directory(
        ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        failWithErrno(folder);
    }
    // Some file systems cannot flush a folder; the files in it are already on the disk.
    if (::fsync(directory.get()) != 0 && errno != EINVAL && errno != EROFS) {
        failWithErrno(folder);
    }
    // The step is noted even when the file system could not flush the folder.
    noteFileStep(FileStep::flushFolder, folder);
}

void removeIfPresent(const QString& path) {
    if (::unlink(nativeName(path).constData()) == 0) {
        noteFileStep(FileStep::remove, path);
        return;
    }
    // A missing name is no failure; any other error throws, and nothing is noted.
    if (errno != ENOENT) {
        failWithErrno(path);
    }
}

namespace {

// Any failure of the removal is swallowed, since the caller is already on its way to report an
// earlier one.
void discardQuietly(const QString& path) {
    const int error = errno;
    try {
        removeIfPresent(path);
    } catch (...) {
    }
    errno = error;
}

} // namespace

void flushFile(const QString& path) {
    FileDescriptor file(::open(nativeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        failWithErrno(path);
    }
    if (::fsync(file.get()) != 0) {
        failWithErrno(path);
    }
    noteFileStep(FileStep::flush, path);
}

void makeFoldersDurably(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The missing levels, outermost first.
    QStringList missing;
    // For /a/b/c where only /a exists, the walk collects /a/b/c and then /a/b, stops at /a and
    // leaves them outermost first. A path whose parent is itself (the root) ends the walk.
    for (QString level = absolute; !QFileInfo(level).isDir();) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).absolutePath();
        if (parent == level) {
            break;
        }
        level = parent;
    }
    // Each level is flushed into its parent before the next one is made: /a/b is made and /a is
    // flushed, then /a/b/c is made and /a/b is flushed.
    for (const QString& level : missing) {
        if (::mkdir(nativeName(level).constData(), 0777) != 0) {
            // A name that exists but is not a folder still fails.
            if (errno == EEXIST && QFileInfo(level).isDir()) {
                continue; // made at the same moment by another filing
            }
            failWithErrno(level);
        }
        noteFileStep(FileStep::makeFolder, level);
        // A new folder is only found after a power cut once its parent's names are on the disk.
        syncDirectory(QFileInfo(level).absolutePath());
    }
}

bool createFileDurably(const QString& path, const QByteArray& bytes, FileAccess access) {
    const QByteArray native = nativeName(path);
    // The umask narrows the mode at creation; for ownerOnly, the fchmod below then sets exactly
    // 0600, whatever the umask took away.
    const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0666;
    // O_EXCL refuses any existing name, and O_NOFOLLOW refuses to go through a link as the last
    // part of the path.
    FileDescriptor file(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0) {
        // EEXIST returns false before anything was created, so nothing is discarded.
        if (errno == EEXIST) {
            return false;
        }
        failWithErrno(path);
    }
    noteFileStep(FileStep::create, path);
    try {
        if (access == FileAccess::ownerOnly && ::fchmod(file.get(), 0600) != 0) {
            failWithErrno(path);
        }
        writeAll(file.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()), path);
        noteFileStep(FileStep::write, path);
        // close is tried only after a successful fsync; when fsync fails, the destructor closes
        // the descriptor.
        if (::fsync(file.get()) != 0 || !file.close()) {
            failWithErrno(path);
        }
        noteFileStep(FileStep::flush, path);
    } catch (...) {
        discardQuietly(path);
        throw;
    }
    return true;
}

void replaceFileDurably(const QString& path, const QString& temporaryPath, const QByteArray& bytes,
                        FileAccess access, FolderSync folderSync) {
    // Clears leftovers under the temporary name, since createFileDurably refuses an existing name.
    removeIfPresent(temporaryPath);
    if (!createFileDurably(temporaryPath, bytes, access)) {
        // Reached only when the temporary name was taken again after the removal; EEXIST is set so
        // the error names that reason.
        errno = EEXIST;
        failWithErrno(temporaryPath);
    }
    // rename replaces path atomically, so readers see either the old file or the new one whole.
    if (::rename(nativeName(temporaryPath).constData(), nativeName(path).constData()) != 0) {
        const int error = errno;
        discardQuietly(temporaryPath);
        errno = error;
        failWithErrno(path);
    }
    noteFileStep(FileStep::rename, path);
    const QString folder = QFileInfo(path).absolutePath();
    if (folderSync == FolderSync::required) {
        syncDirectory(folder);
        return;
    }
    // The new file already holds the name here, so with bestEffort a failed folder flush is
    // ignored; only FileSystemError is caught.
    try {
        syncDirectory(folder);
    } catch (const FileSystemError&) {
    }
}
