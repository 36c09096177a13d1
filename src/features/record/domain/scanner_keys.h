#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How a scan that no text field takes is read.
enum class ScanRead {
    // Its keys came fast, after a pause: the parcel's whole number.
    Whole = 1,
    // Fast keys ending in Enter, but keys came just before them after a pause within what may be
    // one scan: a scan whose keys were held up on their way is cut in two, and its tail is not
    // the parcel's number.
    Doubtful,
};

struct ScannedKeys {
    QString text;
    ScanRead read = ScanRead::Whole;
};

// Tells a barcode scanner's typing from a person's by the times of the keys: a scanner types a
// whole number within a few milliseconds a key and ends it with Enter; nobody types four keys
// that fast. Fed with every key press that reaches no text field.
class ScannerKeys {
public:
    // The longest pause between two keys of one scan. Scanners type a key every 2 to 30 ms.
    static constexpr std::int64_t kLongestKeyGapMs = 80;
    // The longest pause before a scan's Enter: some scanners send it apart from the number.
    static constexpr std::int64_t kLongestEnterGapMs = 1000;
    // The shortest pause before a scan's first key: a packer picks the next parcel up between
    // two scans, while the parts of a cut scan follow each other closely.
    static constexpr std::int64_t kQuietBeforeScanMs = 500;
    // Fewer keys than this are a person's.
    static constexpr int kShortestScan = 4;
    // The fast keys before Enter that make a cut scan: one key alone is a person's.
    static constexpr int kShortestCutTail = 2;

    // A key with text (a letter, a digit, a sign, in whatever layout) pressed at `timestampMs`.
    void key(const QString& text, std::int64_t timestampMs);
    // Enter pressed at `timestampMs`: the scan it ends, if the keys before it were one.
    std::optional<ScannedKeys> enter(std::int64_t timestampMs);
    // A key that no scan holds (a shortcut, an arrow, a key sent to a text field): what came
    // before it is not part of a scan.
    void interrupt();

private:
    // The keys since the last pause between two keys.
    QString run_;
    int runKeys_ = 0;
    // The keys since the last quiet pause, and whether a pause cut them.
    int keysSinceQuiet_ = 0;
    bool cut_ = false;
    std::optional<std::int64_t> lastAtMs_;
};
