#pragma once

#include "features/record/domain/recording_state.h"

#include <QString>

#include <exception>

inline constexpr auto kRefreshDuringRecordingMessage = "ไม่สามารถรีเฟรชระหว่างกำลังบันทึกหรือกำลังบันทึกไฟล์";
inline constexpr auto kRefreshFailedPrefix = "รีเฟรชไม่สำเร็จ: ";
inline constexpr auto kSearchingCameraText = "กำลังค้นหากล้อง...";

// The Thai message of a recording's failure.
QString recordingFailureMessage(RecordingFailure failure);
// The same, naming what the detail holds: the full disk's folder, the parcel whose camera stopped
// and the seconds kept.
QString recordingFailureMessage(RecordingFailure failure, const RecordingFailureDetail& detail);
// The Thai message of a camera session's failure: by the camera service's code, else general.
QString cameraErrorMessage(const std::exception_ptr& failure);
// Only the letters A to Z, a to z and the digits, in upper case: what a tracking field keeps.
QString filterTrackingInput(const QString& text);
