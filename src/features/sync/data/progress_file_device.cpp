/*
 * Wraps a QFile as a read-only QIODevice whose size is fixed at construction or at first open.
 * readData caps every read at that size, counts the bytes handed out and reports their share after
 * each non-empty read.
 */
#include "features/sync/data/progress_file_device.h"

#include <algorithm>

ProgressFileDevice::ProgressFileDevice(const QString& path, std::int64_t lengthBytes,
                                       ProgressCallback onProgress)
    : file_(path)
    , lengthBytes_(lengthBytes)
    , onProgress_(std::move(onProgress)) {}

bool ProgressFileDevice::open(OpenMode mode) {
    if ((mode & WriteOnly) || !file_.open(QIODevice::ReadOnly)) {
        setErrorString(file_.errorString());
        return false;
    }
    if (lengthBytes_ < 0) {
        lengthBytes_ = file_.size();
    }
    return QIODevice::open(mode);
}

void ProgressFileDevice::close() {
    file_.close();
    QIODevice::close();
}

// Positions past the fixed length are refused; the file and the base device are moved together.
bool ProgressFileDevice::seek(qint64 position) {
    if (position < 0 || position > lengthBytes_ || !file_.seek(position)) {
        return false;
    }
    return QIODevice::seek(position);
}

qint64 ProgressFileDevice::readData(char* data, qint64 maxSize) {
    // Reads stop at the fixed length even if the file grew: with length 100 and position 90, a
    // request for 64 reads 10.
    const auto left = lengthBytes_ - file_.pos();
    if (left <= 0) {
        return 0;
    }
    const auto read = file_.read(data, std::min<qint64>(maxSize, left));
    if (read < 0) {
        setErrorString(file_.errorString());
        return -1;
    }
    if (read > 0) {
        handedOnBytes_ += read;
        if (onProgress_) {
            onProgress_(lengthBytes_ == 0 ? 1.0
                                          : static_cast<double>(handedOnBytes_) /
                                                static_cast<double>(lengthBytes_));
        }
    }
    return read;
}
