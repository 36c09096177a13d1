/*
 * Derives the two requests that follow the camera from one RecordingSnapshot. Each is filled field
 * by field, with the video path given by the caller. Because nothing comes from live state, either
 * request can be rebuilt from a stored snapshot after a crash.
 */
#include "features/record/domain/recording_snapshot.h"

EvidenceOverlayRequest overlayRequestOf(const RecordingSnapshot& snapshot,
                                        const QString& inputPath) {
    EvidenceOverlayRequest request;
    request.inputPath = inputPath;
    request.isReturnedProduct = snapshot.isReturnedProduct;
    request.orderNumber = snapshot.orderNumber;
    // The chosen shape becomes the burn-in's preview ratio and label, from which overlayGeometry
    // picks the canvas.
    request.previewAspectRatio = snapshot.aspectRatio;
    request.previewAspectRatioLabel = snapshot.aspectRatioLabel;
    request.shopName = snapshot.shopName;
    request.stationName = snapshot.stationName;
    request.overlays = snapshot.overlays;
    request.startedAt = snapshot.startedAt;
    request.trackingNumber = snapshot.trackingNumber;
    // The burn-in gets the formatted weight text and the timeline to draw. Filing instead gets the
    // raw value, unit and measurement time.
    request.currentWeightText = snapshot.currentWeightText;
    request.weightTimeline = snapshot.weightTimeline;
    return request;
}

RecordingFinalizeRequest finalizeRequestOf(const RecordingSnapshot& snapshot,
                                           const QString& videoPath) {
    RecordingFinalizeRequest filing;
    filing.temporaryPath = videoPath;
    // An empty uuid becomes none, so filing sees no identity rather than an empty string. A
    // non-empty uuid is passed on unchanged.
    filing.uuid = snapshot.uuid.isEmpty() ? std::nullopt : std::optional(snapshot.uuid);
    filing.storageFolder = snapshot.storageFolder;
    filing.stationName = snapshot.stationName;
    filing.trackingNumber = snapshot.trackingNumber;
    filing.orderNumber = snapshot.orderNumber;
    filing.isReturnedProduct = snapshot.isReturnedProduct;
    filing.startedAt = snapshot.startedAt;
    filing.finishedAt = snapshot.finishedAt;
    filing.fps = snapshot.fps;
    filing.audioEnabled = snapshot.audioEnabled;
    filing.cameraId = snapshot.cameraId;
    filing.cameraName = snapshot.cameraName;
    filing.resolutionWidth = snapshot.resolutionWidth;
    filing.resolutionHeight = snapshot.resolutionHeight;
    filing.weightValue = snapshot.weightValue;
    filing.weightUnit = snapshot.weightUnit;
    filing.weightMeasuredAt = snapshot.weightMeasuredAt;
    return filing;
}
