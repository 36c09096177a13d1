#pragma once

#include "core/storage/recording_storage.h"
#include "features/record/domain/evidence_overlay_request.h"
#include "features/record/domain/weight_timeline_sample.h"
#include "features/settings/domain/overlay_switches.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Everything the road after the camera needs of one recording, taken once: the recording's own
// values, the settings of the moment and the weight it carries. The burn-in request and the
// filing request are both made from it, and it is what the recording's record on disk keeps, so
// that a recording cut short by a crash is finished with its own texts and settings.
struct RecordingSnapshot {
    // The recording's identity, chosen at the start; also the filed video's uuid.
    QString uuid;
    QString trackingNumber;
    // As typed (may be empty); the filing stores an empty one as none.
    std::optional<QString> orderNumber;
    bool isReturnedProduct = false;
    QDateTime startedAt;
    // Invalid until the camera stopped.
    QDateTime finishedAt;

    QString storageFolder;
    QString shopName;
    QString stationName;
    std::optional<double> aspectRatio;
    QString aspectRatioLabel;
    OverlaySwitches overlays;
    std::int64_t fps = 0;
    bool audioEnabled = false;
    std::optional<std::int64_t> resolutionWidth;
    std::optional<std::int64_t> resolutionHeight;
    std::optional<QString> cameraId;
    std::optional<QString> cameraName;

    std::vector<WeightTimelineSample> weightTimeline;
    // The final reading, formatted; none without a reading.
    std::optional<QString> currentWeightText;
    std::optional<double> weightValue;
    std::optional<QString> weightUnit;
    std::optional<QDateTime> weightMeasuredAt;
};

EvidenceOverlayRequest overlayRequestOf(const RecordingSnapshot& snapshot,
                                        const QString& inputPath);

RecordingFinalizeRequest finalizeRequestOf(const RecordingSnapshot& snapshot,
                                           const QString& videoPath);
