/*
 * Prepares a recording's weight samples for the burned live-weight tile. It also writes the
 * sendcmd lines that change the tile's text while the video plays. normalizeWeightTimeline comes
 * first. The other three functions take its output, which is sorted, has strictly rising offsets
 * and starts at zero.
 */
#include "features/record/domain/weight_timeline.h"

#include "features/record/domain/overlay_text_escaping.h"

#include <algorithm>

namespace {

// Seconds with exactly six decimals, from whole microseconds (no floating-point rounding).
QString secondsText(std::chrono::microseconds offset) {
    const qint64 micros = offset.count();
    // Integer division, so there are no float errors. Offsets are never negative here. 1,250,000
    // µs gives "1.250000" and 5 µs gives "0.000005".
    return QStringLiteral("%1.%2")
        .arg(micros / 1'000'000)
        .arg(micros % 1'000'000, 6, 10, QLatin1Char('0'));
}

} // namespace

std::vector<WeightTimelineSample>
normalizeWeightTimeline(const std::vector<WeightTimelineSample>& timeline,
                        const std::optional<QString>& currentWeightText) {
    std::vector<WeightTimelineSample> samples;
    samples.reserve(timeline.size());
    for (const WeightTimelineSample& sample : timeline) {
        const QString text = sample.weightText.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        // Clamped before sorting, so several negative offsets all land on zero.
        samples.push_back({std::max(sample.offset, std::chrono::microseconds(0)), text});
    }
    // Stable, so that of two samples with the same offset the later one wins below.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });

    std::vector<WeightTimelineSample> result;
    for (const WeightTimelineSample& sample : samples) {
        // A repeated text is dropped, so its earlier offset stays as the moment of change.
        if (!result.empty() && sample.weightText == result.back().weightText) {
            continue;
        }
        // The input is sorted, so this is only true for equal offsets, and the later text replaces
        // the kept one. (0, "1 kg") then (0, "2 kg") leaves (0, "2 kg").
        if (!result.empty() && sample.offset <= result.back().offset) {
            result.back().weightText = sample.weightText;
            continue;
        }
        result.push_back(sample);
    }
    if (!result.empty() && result.front().offset > std::chrono::microseconds(0)) {
        // The first text is copied to zero so the tile has it from the first frame. A first sample
        // at 0.3 s gives (0, t) and (0.3, t).
        result.insert(result.begin(), {std::chrono::microseconds(0), result.front().weightText});
    }
    // The current reading is used only when no sample survived.
    if (result.empty() && currentWeightText) {
        const QString current = currentWeightText->trimmed();
        if (!current.isEmpty()) {
            result.push_back({std::chrono::microseconds(0), current});
        }
    }
    return result;
}

LiveWeightTexts liveWeightTexts(const std::vector<WeightTimelineSample>& normalized) {
    if (normalized.empty()) {
        // shown stays empty, and the tile is sized from the two placeholder texts.
        return {kNoWeightText, kNoWeightText};
    }
    LiveWeightTexts texts{normalized.front().weightText, normalized.back().weightText};
    for (const WeightTimelineSample& sample : normalized) {
        // Every text in order, repeats included.
        texts.shown.push_back(sample.weightText);
    }
    return texts;
}

bool needsWeightCommandFile(bool showWeightOverlay,
                            const std::vector<WeightTimelineSample>& normalized) {
    // With a single sample, the tile's initial text is already right for the whole video.
    return showWeightOverlay && normalized.size() >= 2;
}

QByteArray weightCommandFileContent(const std::vector<WeightTimelineSample>& normalized) {
    QString content;
    // Starts at 1 because the first sample's text is the tile's initial text from liveWeightTexts.
    for (std::size_t i = 1; i < normalized.size(); ++i) {
        content += secondsText(normalized[i].offset) +
                   QStringLiteral(" drawtext@weight reinit text='") +
                   escapeSendcmdText(normalized[i].weightText) + QStringLiteral("';\n");
    }
    return content.toUtf8();
}
