#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// The outcome of one successful compression.
struct CompressionResult {
    QString path; // the compressed copy beside the video
    std::int64_t sizeBytes = 0;
};

// The state of one recording's compression job, as the recordings screen shows it.
struct CompressionJobState {
    // "compressing", "compressed", "failed" or "none" (cancelled, or the copy was not smaller).
    QString status;
    double progress = 0; // 0 to 1
    std::optional<std::chrono::milliseconds> remaining;
    // For "failed" the failure; for "none" why the video stays uncompressed (none when cancelled).
    std::optional<QString> error;

    friend bool operator==(const CompressionJobState&, const CompressionJobState&) = default;
};
