#pragma once

#include <chrono>

// What the packer is told of a parcel scanned where no text field took it.
inline constexpr auto kStrayScanRefusedMessage = "ยังไม่ได้บันทึกพัสดุนี้ บัญชีนี้ไม่มีสิทธิ์เริ่มและหยุดการบันทึกวิดีโอ";
inline constexpr auto kCutScanMessage = "ยังไม่ได้บันทึกพัสดุนี้ อ่านเลขพัสดุได้ไม่ครบ กรุณาสแกนอีกครั้ง";
inline constexpr auto kRecordScreenNotShownMessage =
    "ยังไม่ได้บันทึกพัสดุนี้ เปิดหน้าบันทึกวิดีโอไม่ได้ กรุณาเปิดหน้าบันทึกวิดีโอแล้วสแกนอีกครั้ง";
// Long enough to be read when the packer looks up from the parcel.
inline constexpr std::chrono::milliseconds kStrayScanNoticeDuration{10'000};
