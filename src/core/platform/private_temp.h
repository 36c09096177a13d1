#pragma once

#include <QString>

// The per-user folder (mode 0700, owned by us, not a link) inside the system's temporary folder
// that holds camera files and burn-in work. Created on first use; fails with FileSystemError when
// the place is taken by something we cannot trust.
QString privateTempDirectory();

// Creates `name` inside `directory` exclusively (never opening an existing file or following a
// planted link) and returns its full path. Fails with FileSystemError.
QString createExclusiveFile(const QString& directory, const QString& name);

// Creates the folder `name` inside `directory` exclusively, mode 0700.
QString createExclusiveDirectory(const QString& directory, const QString& name);
