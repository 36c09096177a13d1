/*
 * Sorts keys into runs by the gaps between them. key adds each key to the current run, or starts
 * the run again after a gap; enter judges the run it ends and then always clears all state through
 * interrupt.
 */
#include "features/record/domain/scanner_keys.h"

void ScannerKeys::key(const QString& text, std::int64_t timestampMs) {
    if (lastAtMs_) {
        const std::int64_t pauseMs = timestampMs - *lastAtMs_;
        // 500 ms or more starts afresh. A gap over 80 ms but under 500 ms only empties the run and
        // marks it cut, while keysSinceQuiet_ keeps counting.
        if (pauseMs >= kQuietBeforeScanMs) {
            interrupt();
        } else if (pauseMs > kLongestKeyGapMs) {
            run_.clear();
            runKeys_ = 0;
            cut_ = true;
        }
    }
    run_ += text;
    ++runKeys_;
    ++keysSinceQuiet_;
    lastAtMs_ = timestampMs;
}

std::optional<ScannedKeys> ScannerKeys::enter(std::int64_t timestampMs) {
    std::optional<ScannedKeys> scanned;
    if (lastAtMs_ && timestampMs - *lastAtMs_ <= kLongestEnterGapMs) {
        if (!cut_ && runKeys_ >= kShortestScan) {
            scanned = ScannedKeys{run_, ScanRead::Whole};
        } else if (cut_ && runKeys_ >= kShortestCutTail && keysSinceQuiet_ >= kShortestScan) {
            scanned = ScannedKeys{run_, ScanRead::Doubtful};
        }
    }
    // Enter ends what came before it, scan or not: the next scan starts clean.
    interrupt();
    return scanned;
}

void ScannerKeys::interrupt() {
    run_.clear();
    runKeys_ = 0;
    keysSinceQuiet_ = 0;
    cut_ = false;
    lastAtMs_.reset();
}
