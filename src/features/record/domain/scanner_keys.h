#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How a scan that no text field takes is read.
enum class ScanRead {
    // Its keys came fast, after a pause: the parcel's whole number.
    Whole = 1,
    // Fast keys ending in Enter, but other keys came just before them: a scan whose first keys
    // came late (a busy machine, a slow link) would here be cut into two, and its tail is not the
    // parcel's number.
    Doubtful,
};

struct ScannedKeys {
    QString text;
    ScanRead read = ScanRead::Whole;
};

// Tells a barcode scanner's typing from a person's by the times of the keys: a scanner types a
// whole number within a few milliseconds a key and ends it with Enter; nobody types four keys
// and Enter that fast. Fed with every key press that reaches no text field.
class ScannerKeys {
public:
    // The longest pause between two keys of one scan. Scanners type a key every 2 to 30 ms.
    static constexpr std::int64_t kLongestKeyGapMs = 80;
    // The shortest pause before a scan's first key: a packer picks the next parcel up between
    // two scans, while the halves of a cut scan follow each other closely.
    static constexpr std::int64_t kQuietBeforeScanMs = 500;
    // Fewer keys than this and Enter are a person's.
    static constexpr int kShortestScan = 4;

    // A key with text (a letter, a digit, a sign, in whatever layout) pressed at `timestampMs`.
    void key(const QString& text, std::int64_t timestampMs);
    // Enter pressed at `timestampMs`: the scan it ends, if the keys before it were one.
    std::optional<ScannedKeys> enter(std::int64_t timestampMs);
    // A key that no scan holds (a shortcut, an arrow, a key sent to a text field): what came
    // before it is not part of a scan.
    void interrupt();

private:
    QString text_;
    std::optional<std::int64_t> firstAtMs_;
    std::optional<std::int64_t> lastAtMs_;
    // When the key before the keys held now came, and it was no scan's end.
    std::optional<std::int64_t> strayAtMs_;
};
