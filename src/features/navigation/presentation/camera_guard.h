#pragma once

#include "features/record/domain/recording_state.h"

#include <QString>

class AppContainer;

inline constexpr auto kLogoutDuringRecordingMessage =
    "ไม่สามารถออกจากระบบระหว่างกำลังบันทึกวิดีโอ กรุณาหยุดการบันทึกและรอให้บันทึกไฟล์เสร็จก่อน";
inline constexpr auto kCloseDuringRecordingMessage =
    "ไม่สามารถปิดโปรแกรมระหว่างกำลังบันทึกวิดีโอ กรุณาหยุดการบันทึกและรอให้บันทึกไฟล์เสร็จก่อน";

// From the start of a recording to the end of its saving, the recording owns the camera: nobody
// else may close it, sign the packer out or end the program under it.
bool recordingOwnsCamera(RecordingStatus status);
// Whether a recording of this container owns the camera now (false before the recording
// controller exists).
bool recordingOwnsCamera(AppContainer& container);
