#pragma once

#include "features/record/domain/weight_timeline_sample.h"
#include "features/settings/domain/overlay_switches.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// What becomes of the camera's file once its burned copy is checked whole: removed, or kept for a
// caller that must first note the burned copy somewhere that survives a crash.
enum class CameraFileAfterBurn { removed, kept };

// What a burn whose copy ffprobe cannot vouch for gives: the copy all the same (the camera's file
// then stays beside it), or a failure (VideoNotCheckedError) that leaves both where they are.
enum class UncheckedBurn { given, fails };

// What the burn-in of one recording needs: the camera's video, what to draw and the weight
// timeline of the recording.
struct EvidenceOverlayRequest {
    // The video file the camera handed back.
    QString inputPath;
    bool isReturnedProduct = false;
    std::optional<QString> orderNumber;
    // Width divided by height of the chosen picture shape; absent keeps the camera's picture.
    std::optional<double> previewAspectRatio;
    // The shape's label, such as "16:9".
    QString previewAspectRatioLabel;
    QString shopName;
    OverlaySwitches overlays;
    // When the camera started recording (the stop time when no start is known).
    QDateTime startedAt;
    QString stationName;
    QString trackingNumber;
    // The current scale reading, formatted; absent without a reading.
    std::optional<QString> currentWeightText;
    std::vector<WeightTimelineSample> weightTimeline;
    CameraFileAfterBurn cameraFileAfterBurn = CameraFileAfterBurn::removed;
    UncheckedBurn uncheckedBurn = UncheckedBurn::given;
};

// True when nothing is to be drawn and the picture keeps its shape: the camera's file is then the
// result as it is. The evidence bar alone draws nothing.
bool overlayPassesThrough(const EvidenceOverlayRequest& request);
