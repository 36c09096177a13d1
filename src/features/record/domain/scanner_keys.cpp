#include "features/record/domain/scanner_keys.h"

void ScannerKeys::key(const QString& text, std::int64_t timestampMs) {
    if (lastAtMs_ && timestampMs - *lastAtMs_ > kLongestKeyGapMs) {
        strayAtMs_ = lastAtMs_;
        text_.clear();
        firstAtMs_.reset();
    }
    if (!firstAtMs_) {
        firstAtMs_ = timestampMs;
    }
    text_ += text;
    lastAtMs_ = timestampMs;
}

std::optional<ScannedKeys> ScannerKeys::enter(std::int64_t timestampMs) {
    std::optional<ScannedKeys> scanned;
    if (lastAtMs_ && firstAtMs_ && timestampMs - *lastAtMs_ <= kLongestKeyGapMs &&
        text_.size() >= kShortestScan) {
        const bool quietBefore = !strayAtMs_ || *firstAtMs_ - *strayAtMs_ >= kQuietBeforeScanMs;
        scanned = ScannedKeys{text_, quietBefore ? ScanRead::Whole : ScanRead::Doubtful};
    }
    // Enter ends what came before it, scan or not: the next scan starts clean.
    interrupt();
    return scanned;
}

void ScannerKeys::interrupt() {
    text_.clear();
    firstAtMs_.reset();
    lastAtMs_.reset();
    strayAtMs_.reset();
}
