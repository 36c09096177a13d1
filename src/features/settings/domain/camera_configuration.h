#pragma once

#include <QString>

#include <array>
#include <optional>

enum class CameraResolution { low, medium, high, veryHigh, ultraHigh, max };
inline constexpr std::array<const char*, 6> kCameraResolutionNames{"low",      "medium",    "high",
                                                                   "veryHigh", "ultraHigh", "max"};

struct CameraResolutionInfo {
    QString label;
    QString description;
    std::optional<int> width;  // absent for max
    std::optional<int> height; // absent for max
};

const CameraResolutionInfo& cameraResolutionInfo(CameraResolution resolution);
QString cameraResolutionName(CameraResolution resolution);

enum class PreviewAspectRatio {
    source,
    square,
    landscape16x9,
    portrait9x16,
    landscape4x3,
    portrait3x4,
    landscape9x6,
    portrait6x9
};
inline constexpr std::array<const char*, 8> kPreviewAspectRatioNames{
    "source",       "square",      "landscape16x9", "portrait9x16",
    "landscape4x3", "portrait3x4", "landscape9x6",  "portrait6x9"};

QString previewAspectRatioLabel(PreviewAspectRatio ratio);
// Width divided by height; absent for source, which keeps the camera's own picture shape.
std::optional<double> previewAspectRatioValue(PreviewAspectRatio ratio);

// What a camera is opened with.
struct CameraConfiguration {
    CameraResolution resolution = CameraResolution::veryHigh;
    bool recordAudio = true;
};
