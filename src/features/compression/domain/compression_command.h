#pragma once

#include "features/compression/domain/compression_settings.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

// The numbers of one compression run, worked out from the recording's length and the settings.
struct CompressionPlan {
    std::int64_t durationSeconds = 1; // limited to 1 .. 86400
    std::int64_t videoKbps = 0;
    std::int64_t maxrateKbps = 0;
    std::int64_t bufsizeKbps = 0;
    int heightLimit = 1080;
    QString encoder;
};

// A copy made at a higher video rate than its source's is larger and no better: with the source's
// rate known, the video rate never goes above it (not even up to the usual floor).
CompressionPlan planCompression(std::int64_t durationSeconds, const CompressionSettings& settings,
                                std::optional<std::int64_t> sourceVideoKbps = std::nullopt);

QString compressionEncoderName(CompressionHardware hardware);

// The ffmpeg arguments, one list element each (never a shell line).
QStringList compressionArguments(const QString& sourcePath, const QString& outputPath,
                                 const CompressionSettings& settings, const CompressionPlan& plan);

struct CompressionProgress {
    double progress = 0; // 0 to 1
    std::optional<std::chrono::milliseconds> remaining;
};

// Reads one line of ffmpeg's progress output. Only "out_time_ms=" lines (microseconds written,
// whatever the name says) give progress; the remaining time is known once more than 1% is done.
std::optional<CompressionProgress>
parseCompressionProgress(QByteArrayView line, std::int64_t durationSeconds, std::int64_t elapsedMs);
