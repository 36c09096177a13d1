#pragma once

#include <QString>

// The SHA-256 digest of a file's contents as 64 lower-case hexadecimal digits. The file is read in
// pieces, never whole into memory. Blocking: call it off the interface thread. Fails with
// FileSystemError.
QString sha256OfFile(const QString& path);
