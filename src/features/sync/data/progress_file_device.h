#pragma once

#include <QFile>
#include <QIODevice>

#include <cstdint>
#include <functional>

// Reads a file for an upload in the chunks the network layer asks for, never holding it whole,
// and reports the share handed on so far after each chunk. The length is taken once at the start
// and never exceeded, so a file that grows meanwhile cannot overrun the declared request length.
class ProgressFileDevice : public QIODevice {
public:
    using ProgressCallback = std::function<void(double fraction)>;

    // A negative length takes the length of the file opened (not of whatever has the path later).
    ProgressFileDevice(const QString& path, std::int64_t lengthBytes, ProgressCallback onProgress);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return lengthBytes_; }
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file_;
    std::int64_t lengthBytes_;
    std::int64_t handedOnBytes_ = 0;
    ProgressCallback onProgress_;
};
