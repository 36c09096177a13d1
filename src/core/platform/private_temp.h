#pragma once

#include <QString>

// The private folder (mode 0700, owned by us, not a link) that holds the camera files, the
// burn-in's work and the records of recordings under way. It lies in the application support
// folder, not in the system's temporary folder, which is emptied at boot and may be held in memory:
// what a crash leaves here is still there at the next start. Created on first use; fails with
// FileSystemError when the place is taken by something we cannot trust.
QString privateTempDirectory();

// Creates the folder at `path` when it is missing and makes sure it is ours alone: a folder (not a
// link) owned by us, mode 0700. Fails with FileSystemError when the place is taken by something we
// cannot trust.
void ensurePrivateDirectory(const QString& path);

// Creates `name` inside `directory` exclusively (never opening an existing file or following a
// planted link) and returns its full path. Fails with FileSystemError.
QString createExclusiveFile(const QString& directory, const QString& name);

// Creates the folder `name` inside `directory` exclusively, mode 0700.
QString createExclusiveDirectory(const QString& directory, const QString& name);
