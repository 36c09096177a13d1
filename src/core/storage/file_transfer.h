#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Blocking file operations for filing videos: call them off the interface thread. All fail with
// FileSystemError carrying the system's reason and the path.

enum class ExistingTarget { Keep, Replace };

enum class FileSystemProblem;

// What a system error number means to a caller: a full disk, or anything else.
FileSystemProblem fileSystemProblemOf(int errorNumber);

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

// Deletes a file when it is there; a missing file is fine.
void removeIfPresent(const QString& path);
