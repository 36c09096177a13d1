#pragma once

#include "core/process/process_watchdog.h"

#include <chrono>

// How long an ffmpeg that writes a file may go without writing anything before it counts as hung.
// A working burn-in or remux writes its output at least every second or two, even on a loaded
// two-core machine (at a tenth of real time it still writes a few hundred kilobytes a second); the
// one quiet phase, +faststart moving the index to the front, rewrites the file in place and so
// changes its time of change. Thirty seconds leaves a wide margin for a slow disk waking up while
// still ending a hung run well before anyone gives up on the program.
inline constexpr std::chrono::milliseconds kFfmpegStallLimit{30'000};

// The watchdog for an ffmpeg run that writes `outputPath`.
inline ProcessWatchdog ffmpegWatchdog(QString outputPath,
                                      std::chrono::milliseconds stallLimit = kFfmpegStallLimit) {
    ProcessWatchdog watchdog;
    watchdog.stallLimit = stallLimit;
    watchdog.progressFile = std::move(outputPath);
    return watchdog;
}
