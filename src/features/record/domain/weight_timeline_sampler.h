#pragma once

#include "features/record/domain/weight_timeline_sample.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

enum class SampleKind { regular, forced };

// Collects the weight samples of one recording: at most one sample per 200 ms of recording time
// (the forced first and last samples aside) and never two neighbours with the same text.
class WeightTimelineSampler {
public:
    static constexpr std::chrono::microseconds kMinimumSpacing{200'000};

    // Keeps the sample unless its trimmed text is empty or equals the last kept one, or, for a
    // regular sample, it comes less than kMinimumSpacing after the last kept one. A negative offset
    // is stored as zero. True when the sample was kept.
    bool append(std::chrono::microseconds offset, const QString& text, SampleKind kind);
    // The sample a forced append of this text would keep now, without keeping it.
    std::optional<WeightTimelineSample> wouldKeep(std::chrono::microseconds offset,
                                                  const QString& text) const;
    void clear();

    const std::vector<WeightTimelineSample>& samples() const { return samples_; }

private:
    std::vector<WeightTimelineSample> samples_;
    std::optional<QString> lastText_;
    // As given, not clamped.
    std::optional<std::chrono::microseconds> lastOffset_;
};
