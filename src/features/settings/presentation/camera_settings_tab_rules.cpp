/*
 * Stateless helpers for the camera tab: fitting the preview into its area, turning a failed
 * session into a message, splitting and joining the maximum recording length, and building
 * resolution drop-down text. Each call works only from its arguments and the shared camera
 * configuration.
 */
#include "features/settings/presentation/camera_settings_tab_rules.h"

#include "features/record/domain/camera_service_error.h"

#include <algorithm>

PreviewCrop cropPreview(const QSizeF& previewSize, std::optional<double> targetRatio,
                        const QSizeF& area) {
    // A width or height at or below 0 falls back to 16/9, so the divisions by camera below never
    // divide by zero.
    const double camera = previewSize.height() > 0 && previewSize.width() > 0
                              ? previewSize.width() / previewSize.height()
                              : 16.0 / 9.0;
    const double target = targetRatio && *targetRatio > 0 ? *targetRatio : camera;
    // A negative area is clamped to 0, which yields an empty box at the origin rather than a
    // negative rectangle.
    const double areaWidth = std::max(0.0, area.width());
    const double areaHeight = std::max(0.0, area.height());
    // Example: a 1920x1080 preview (camera ≈ 1.778), target 1.0 and area 400x300 give boxWidth
    // min(400, 300) = 300 and a 300x300 box at (50, 0).
    const double boxWidth = std::min(areaWidth, areaHeight * target);
    const double boxHeight = boxWidth / target;
    const QRectF box((areaWidth - boxWidth) / 2, (areaHeight - boxHeight) / 2, boxWidth, boxHeight);
    // Cover the box: the wider of the two shapes decides which side is cut.
    double pictureWidth = boxWidth;
    double pictureHeight = boxWidth / camera;
    // Continuing the example, 300 / 1.778 = 168.75 is below 300, so the picture becomes 533.33x300
    // at (-116.67, 0), and its left and right are cut off.
    if (pictureHeight < boxHeight) {
        pictureHeight = boxHeight;
        pictureWidth = boxHeight * camera;
    }
    const QRectF picture((boxWidth - pictureWidth) / 2, (boxHeight - pictureHeight) / 2,
                         pictureWidth, pictureHeight);
    return {box, picture};
}

QString friendlyCameraError(const std::exception_ptr& error) {
    try {
        // A null pointer skips the rethrow and falls through to the general text.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const CameraServiceError& cameraError) {
        const QString& code = cameraError.code();
        if (code == QLatin1String("CameraAccessDenied")) {
            return QStringLiteral("Vantoro ยังไม่ได้รับสิทธิ์ใช้งานกล้อง\n"
                                  "กรุณาอนุญาตให้ Vantoro ใช้งานกล้อง");
        }
        if (code == QLatin1String("AudioAccessDenied")) {
            return QStringLiteral("Vantoro ยังไม่ได้รับสิทธิ์ใช้งานไมโครโฟน\n"
                                  "กรุณาอนุญาตให้ Vantoro ใช้งานไมโครโฟน หรือปิดบันทึกเสียง");
        }
        if (code == QLatin1String("CameraNotFound")) {
            return QStringLiteral("ไม่พบกล้อง กรุณาเชื่อมต่อกล้อง USB แล้วลองอีกครั้ง");
        }
    } catch (...) {
    }
    return QStringLiteral("ไม่สามารถเปิดกล้องได้ กรุณาตรวจสอบการเชื่อมต่อ");
}

RecordingLength splitRecordingSeconds(std::int64_t totalSeconds) {
    // No limit (0 or negative) maps to 0 minutes and 0 seconds; for example, 125 splits into 2 and
    // 5.
    if (totalSeconds <= 0) {
        return {};
    }
    return {totalSeconds / 60, totalSeconds % 60};
}

std::int64_t joinRecordingSeconds(std::int64_t minutes, std::int64_t seconds) {
    // There is no range check; 2 and 5 give 125, and 0 and 0 give 0, which splitRecordingSeconds
    // reads back as no limit.
    return minutes * 60 + seconds;
}

QString resolutionItemText(CameraResolution resolution) {
    const CameraResolutionInfo& info = cameraResolutionInfo(resolution);
    return info.label + QStringLiteral("  •  ") + info.description;
}
