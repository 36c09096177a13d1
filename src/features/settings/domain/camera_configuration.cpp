/*
 * Maps the camera resolution and preview aspect ratio enumerations to their display texts, pixel
 * sizes and numeric width-to-height ratios. Each table lookup indexes by the enumeration's
 * underlying value, so each table's order must follow the enumerator order declared in the header.
 */
#include "features/settings/domain/camera_configuration.h"

const CameraResolutionInfo& cameraResolutionInfo(CameraResolution resolution) {
    // Six rows in CameraResolution order, from low to max. The max row has no width or height, so
    // the camera's own size is used. The static table is built on the first call, and the returned
    // reference stays valid afterwards.
    static const std::array<CameraResolutionInfo, 6> infos{{
        {QStringLiteral("320×240"), QStringLiteral("ประหยัดพื้นที่"), 320, 240},
        {QStringLiteral("640×480"), QStringLiteral("SD"), 640, 480},
        {QStringLiteral("1280×720"), QStringLiteral("HD"), 1280, 720},
        {QStringLiteral("1920×1080"), QStringLiteral("Full HD"), 1920, 1080},
        {QStringLiteral("3840×2160"), QStringLiteral("4K"), 3840, 2160},
        {QStringLiteral("สูงสุด"), QStringLiteral("ตามที่กล้องรองรับ"), std::nullopt, std::nullopt},
    }};
    // The enumerator's position is the row: veryHigh is 3, which gives the 1920×1080 row.
    return infos[static_cast<std::size_t>(resolution)];
}

QString cameraResolutionName(CameraResolution resolution) {
    // Reads the stored name from kCameraResolutionNames, which is in the same order. For example,
    // ultraHigh gives "ultraHigh". Latin-1 is enough because the names are plain ASCII.
    return QString::fromLatin1(kCameraResolutionNames[static_cast<std::size_t>(resolution)]);
}

QString previewAspectRatioLabel(PreviewAspectRatio ratio) {
    // Eight labels in PreviewAspectRatio order. The first label belongs to source.
    static const std::array<QString, 8> labels{QStringLiteral("ตามกล้อง"), QStringLiteral("1:1"),
                                               QStringLiteral("16:9"),    QStringLiteral("9:16"),
                                               QStringLiteral("4:3"),     QStringLiteral("3:4"),
                                               QStringLiteral("9:6"),     QStringLiteral("6:9")};
    return labels[static_cast<std::size_t>(ratio)];
}

// Portrait shapes come out below 1 and landscape shapes above 1. For example, landscape16x9 gives
// 16/9, about 1.778, and portrait3x4 gives 0.75.
std::optional<double> previewAspectRatioValue(PreviewAspectRatio ratio) {
    switch (ratio) {
    case PreviewAspectRatio::source:
        return std::nullopt;
    case PreviewAspectRatio::square:
        return 1.0;
    case PreviewAspectRatio::landscape16x9:
        return 16.0 / 9.0;
    case PreviewAspectRatio::portrait9x16:
        return 9.0 / 16.0;
    case PreviewAspectRatio::landscape4x3:
        return 4.0 / 3.0;
    case PreviewAspectRatio::portrait3x4:
        return 3.0 / 4.0;
    case PreviewAspectRatio::landscape9x6:
        return 9.0 / 6.0;
    case PreviewAspectRatio::portrait6x9:
        return 6.0 / 9.0;
    }
    // Reached only for a value that names no enumerator. That value is treated like source.
    return std::nullopt;
}
