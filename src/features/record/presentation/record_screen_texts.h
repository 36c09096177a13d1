#pragma once

#include "features/record/domain/recording_state.h"

#include <QString>

#include <exception>
#include <optional>
#include <vector>

inline constexpr auto kRefreshDuringRecordingMessage = "ไม่สามารถรีเฟรชระหว่างกำลังบันทึกหรือกำลังบันทึกไฟล์";
inline constexpr auto kRefreshFailedPrefix = "รีเฟรชไม่สำเร็จ: ";
inline constexpr auto kSearchingCameraText = "กำลังค้นหากล้อง...";
// A scan of another parcel while the last video is stopped and saved: the packer would otherwise
// pack that parcel without a video.
inline constexpr auto kScanWhileSavingMessage =
    "ยังไม่ได้เริ่มบันทึกพัสดุนี้ วิดีโอก่อนหน้ายังบันทึกไม่เสร็จ กรุณารอให้บันทึกเสร็จแล้วสแกนพัสดุนี้อีกครั้ง";
// The same while the camera is still opening for the parcel scanned before.
inline constexpr auto kScanWhileStartingMessage =
    "ยังไม่ได้เริ่มบันทึกพัสดุนี้ กำลังเปิดกล้องเพื่อบันทึกพัสดุก่อนหน้า กรุณารอสักครู่แล้วสแกนอีกครั้ง";
// A scan typed while the Thai keyboard layout was active: the tracking field keeps no Thai letter.
inline constexpr auto kThaiKeyboardScanMessage =
    "สแกนเนอร์พิมพ์เป็นตัวอักษรภาษาไทย กรุณาเปลี่ยนแป้นพิมพ์เป็นภาษาอังกฤษแล้วสแกนอีกครั้ง";

// The Thai message of a recording's failure.
QString recordingFailureMessage(RecordingFailure failure);
// The same, naming what the detail holds: the full disk's folder, the parcel whose camera stopped
// and the seconds kept.
QString recordingFailureMessage(RecordingFailure failure, const RecordingFailureDetail& detail);
// A parcel whose video waits to be filed, and the folder that holds it back (none: another
// cause, such as the database).
struct HeldParcel {
    QString trackingNumber;
    std::optional<HeldVideoFolder> problem;
};
// What the record screen keeps saying while videos wait to be filed: which parcels, why, and
// what the shop can do; one sentence per cause and folder. Empty when none waits.
QString heldVideosMessage(const std::vector<HeldParcel>& parcels);
// The Thai message of a camera session's failure: by the camera service's code, else general.
QString cameraErrorMessage(const std::exception_ptr& failure);
// Only the letters A to Z, a to z and the digits, in upper case: what a tracking field keeps.
QString filterTrackingInput(const QString& text);
// True when the text holds a character of the Thai script.
bool hasThaiCharacters(const QString& text);
