#pragma once

#include "features/record/domain/weight_timeline_sample.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Shown when a recording has no usable weight sample and no current reading.
inline const QString kNoWeightText = QStringLiteral("-- kg");

// The samples as the burned live-weight tile follows them: trimmed non-empty texts, negative
// offsets counted as zero, in time order, one sample per change of text and per offset, starting
// at zero. Without any sample the current reading, when there is one, stands at zero.
std::vector<WeightTimelineSample>
normalizeWeightTimeline(const std::vector<WeightTimelineSample>& timeline,
                        const std::optional<QString>& currentWeightText);

// The texts the tile starts with and the final-weight row shows, from a normalised timeline.
struct LiveWeightTexts {
    QString initial;
    QString finalWeight;
    // Every text the tile shows while the video plays, when it changes; the tile is sized for the
    // widest of them and the two above.
    std::vector<QString> shown;
};
LiveWeightTexts liveWeightTexts(const std::vector<WeightTimelineSample>& normalized);

// The tile's text changes while the video plays only when the weight is drawn and changes at all.
bool needsWeightCommandFile(bool showWeightOverlay,
                            const std::vector<WeightTimelineSample>& normalized);

// The UTF-8 bytes of "weights.cmd" for sendcmd: one line per sample after the first, such as
// "1.250000 drawtext@weight reinit text='1.234 kg';".
QByteArray weightCommandFileContent(const std::vector<WeightTimelineSample>& normalized);
