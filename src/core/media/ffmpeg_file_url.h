#pragma once

#include <QString>

// ffmpeg and ffprobe read a path given as "file:" as a plain file, whatever the rest of the text
// looks like: a name that starts with "-" or holds a colon stays a file name.
inline QString ffmpegFileUrl(const QString& path) {
    return QStringLiteral("file:") + path;
}
