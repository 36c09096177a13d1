#pragma once

#include "features/settings/domain/camera_configuration.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

inline constexpr auto kCameraPreviewLabelPrefix = "ตัวอย่างกล้อง  ";
inline constexpr auto kDefaultFolderText = "ค่าเริ่มต้น: ~/Movies/Vantoro";
inline constexpr auto kChooseFolderConfirmTitle = "เลือกโฟลเดอร์นี้";
inline constexpr auto kChosenFolderIsFileMessage = "ที่เลือกเป็นไฟล์ ไม่ใช่โฟลเดอร์ กรุณาเลือกโฟลเดอร์ใหม่";
inline constexpr int kMaximumLengthMinutes = 120;

// Where the camera's picture goes in the preview area: a box of the target ratio, as large as fits
// and centred, and the picture (kept at the camera's ratio) covering that box, centred on it.
// The picture's rectangle is relative to the box; what lies outside the box is cut off.
struct PreviewCrop {
    QRectF box;
    QRectF picture;
};

// The camera's ratio is the preview's width over its height, 16/9 when the height is not above 0;
// without a target ratio the box takes the camera's own.
PreviewCrop cropPreview(const QSizeF& previewSize, std::optional<double> targetRatio,
                        const QSizeF& area);

// The Thai text for a failed camera session: by the camera service's code, else general.
QString friendlyCameraError(const std::exception_ptr& error);

// The shown minutes and seconds of a maximum recording length. No limit (0 or less) shows 0 and 0.
struct RecordingLength {
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
};
RecordingLength splitRecordingSeconds(std::int64_t totalSeconds);
std::int64_t joinRecordingSeconds(std::int64_t minutes, std::int64_t seconds);

// The drop-down's text for a resolution: its label, a bullet and its description.
QString resolutionItemText(CameraResolution resolution);
