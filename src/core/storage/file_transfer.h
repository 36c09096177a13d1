#pragma once

#include "core/errors/system_error_text.h"

#include <QString>

#include <cstdint>
#include <optional>

// Blocking file operations for filing videos: call them off the interface thread. All fail with
// FileSystemError carrying the system's reason and the path.

enum class ExistingTarget { Keep, Replace };

// The length of a regular file (links followed); none when there is no regular file.
std::optional<std::int64_t> regularFileLength(const QString& path);

// True when anything, even a dangling link, has this name.
bool pathTaken(const QString& path);

// Copies `from` to `to` and flushes the copy to the disk. With Keep, an existing `to` makes it
// fail; with Replace, `to` is overwritten. A copy that fails part-way is deleted again.
void copyFileDurably(const QString& from, const QString& to, ExistingTarget existing);

// Renames `from` to `to`; when the rename fails for another reason than a taken name, copies it
// to "<to>.partial", checks the copy against the source's length, renames it to `to` and deletes
// `from`. With Keep an existing
// `to` is never replaced ("File already exists."). The folder of `to` is flushed afterwards.
void moveFile(const QString& from, const QString& to, ExistingTarget existing);

// Flushes a folder's entries (new names, renames) to the disk.
void syncDirectory(const QString& folder);

// Deletes a file when it is there; a missing file is fine. A file that holds the only copy of
// something goes only once the name of what replaces it is on the disk (its folder flushed).
void removeIfPresent(const QString& path);

// Puts on the disk the bytes of a file that another process wrote (ffmpeg's output).
void flushFile(const QString& path);

// Creates the folder with its missing parents, each put on the disk in its own parent: a power
// cut never takes away a folder that a filed video is in.
void makeFoldersDurably(const QString& folder);

// Who may read a file written here: everyone the process's umask lets, or its owner only (0600,
// whatever the umask).
enum class FileAccess { everyone, ownerOnly };

// Creates `path` for `bytes` (never over an existing name, never through a link), writes them all,
// puts them on the disk and closes the file. False, with nothing touched, when the name is taken.
// A file that fails part-way is deleted again.
bool createFileDurably(const QString& path, const QByteArray& bytes, FileAccess access);

// Whether a failure to flush the folder after the rename fails the write. `bestEffort` for a
// caller that cannot report a failure once the new file already holds the name.
enum class FolderSync { required, bestEffort };

// Replaces `path` whole: the bytes are written to `temporaryPath` (what an earlier attempt left
// there is removed first), put on the disk, renamed over `path`, and the folder is flushed. A
// crash leaves either the old file or the new one. On a failure before the rename the temporary
// file is removed and `path` stays as it was.
void replaceFileDurably(const QString& path, const QString& temporaryPath, const QByteArray& bytes,
                        FileAccess access, FolderSync folderSync = FolderSync::required);
