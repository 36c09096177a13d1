/*
 * Filters incoming scale readings into the samples kept for one recording. It remembers the last
 * kept text and offset, and judges each new reading against them. clear empties both for the next
 * recording.
 */
#include "features/record/domain/weight_timeline_sampler.h"

bool WeightTimelineSampler::append(std::chrono::microseconds offset, const QString& text,
                                   SampleKind kind) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == lastText_) {
        return false;
    }
    // Forced samples skip only the spacing check, never the text checks. The spacing is measured
    // from the last offset as given, before clamping.
    if (kind == SampleKind::regular && lastOffset_ && offset - *lastOffset_ < kMinimumSpacing) {
        return false;
    }
    samples_.push_back({std::max(offset, std::chrono::microseconds{0}), trimmed});
    lastText_ = trimmed;
    lastOffset_ = offset;
    return true;
}

std::optional<WeightTimelineSample>
WeightTimelineSampler::wouldKeep(std::chrono::microseconds offset, const QString& text) const {
    const QString trimmed = text.trimmed();
    // The same text checks as append, with no spacing check, matching a forced append.
    if (trimmed.isEmpty() || trimmed == lastText_) {
        return std::nullopt;
    }
    return WeightTimelineSample{std::max(offset, std::chrono::microseconds{0}), trimmed};
}

void WeightTimelineSampler::clear() {
    samples_.clear();
    lastText_.reset();
    lastOffset_.reset();
}
