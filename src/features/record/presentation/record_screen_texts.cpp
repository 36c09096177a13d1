/*
 * Builds the Thai texts of the record screen from plain values. These include a fixed message per
 * recording failure, a longer message that adds the folders holding videos back, the parcel the
 * camera cut short and a missing sidebar, and one sentence per cause for parcels whose videos wait
 * to be filed. It also covers camera errors and the cleaning of scanned tracking input. The
 * detailed failure message builds on the fixed one and on the helpers in the anonymous namespace.
 * No function keeps state between calls, so they can be called in any order.
 */
#include "features/record/presentation/record_screen_texts.h"

#include "features/record/domain/camera_service_error.h"
#include "features/recordings/domain/tracking_number_label.h"

#include <QStringList>

#include <algorithm>

// Gives exactly one message per enumerator; the empty string after the switch is returned only for
// a value outside the enumeration, such as an integer cast to it.
QString recordingFailureMessage(RecordingFailure failure) {
    switch (failure) {
    case RecordingFailure::encoderError:
        return QStringLiteral("ไม่สามารถเริ่มหรือเข้ารหัสวิดีโอได้ กรุณาลองใหม่");
    case RecordingFailure::fileWriteError:
        return QStringLiteral("ไม่สามารถเขียนไฟล์ลงโฟลเดอร์ที่เลือกได้ กรุณาเลือกโฟลเดอร์ใหม่");
    case RecordingFailure::databaseError:
        return QStringLiteral("บันทึกวิดีโอแล้ว แต่ไม่สามารถบันทึกข้อมูลรายการได้");
    case RecordingFailure::invalidTrackingNumber:
        return QStringLiteral("กรุณากรอกเลขพัสดุให้ถูกต้อง");
    case RecordingFailure::trackingNumberMismatch:
        return QStringLiteral("เลขพัสดุไม่ตรงกับรายการที่ต้องบันทึก");
    case RecordingFailure::overlayError:
        return QStringLiteral("บันทึกวิดีโอแล้ว แต่ใส่แถบข้อมูลลงในวิดีโอไม่สำเร็จ "
                              "วิดีโอนี้จึงไม่มีแถบข้อมูล");
    case RecordingFailure::cameraStopped:
        return QStringLiteral("กล้องหยุดบันทึกเองระหว่างบันทึก กรุณาตรวจสอบกล้องแล้วบันทึกใหม่");
    case RecordingFailure::diskFull:
        return QStringLiteral("พื้นที่ดิสก์เต็ม กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่");
    case RecordingFailure::nothingRecorded:
        return QStringLiteral("กล้องหยุดทำงานก่อนบันทึกภาพได้ จึงไม่มีวิดีโอของพัสดุนี้ "
                              "กรุณาตรวจสอบกล้องแล้วสแกนพัสดุนี้ใหม่อีกครั้ง");
    }
    return {};
}

namespace {

// The folders that hold videos back, by cause, each once; the failure's own full folder first.
QStringList heldFolderNames(const RecordingFailureDetail& detail, HeldVideoCause cause) {
    QStringList folders;
    // The failure's own full folder leads only for the disk-full cause. Example: fullFolder "D:/v"
    // with held folders {D:/v, diskFull}, {E:/x, diskFull} and {D:/v, folderNotWritable} gives
    // "D:/v", "E:/x" for diskFull and "D:/v" for folderNotWritable.
    if (cause == HeldVideoCause::diskFull && detail.fullFolder) {
        folders << *detail.fullFolder;
    }
    for (const HeldVideoFolder& held : detail.heldFolders) {
        // The contains check keeps each folder once even when several held videos or the full
        // folder name it.
        if (held.cause == cause && !folders.contains(held.folder)) {
            folders << held.folder;
        }
    }
    return folders;
}

// How long the camera recorded: whole seconds, and under one second as just that.
QString keptVideoText(std::int64_t seconds) {
    // Zero and negative counts both fall here, so a missing count that callers turn into 0 reads
    // as under one second.
    if (seconds < 1) {
        return QStringLiteral("เก็บวิดีโอไว้ได้ไม่ถึง 1 วินาที");
    }
    return QStringLiteral("เก็บวิดีโอไว้ได้ %1 วินาที").arg(seconds);
}

// A parcel the camera cut short: which, how much was kept, and what to do. A full disk is not the
// camera's fault, so the packer is not sent to check it.
QString interruptedParcelText(const RecordingFailureDetail& detail) {
    // With no tracking number the placeholder is filled with an empty string rather than left as
    // %1.
    const QString tracking = detail.interruptedTrackingNumber.value_or(QString());
    const QString kept = keptVideoText(detail.keptSeconds.value_or(0));
    if (detail.interruptedByFullDisk) {
        return QStringLiteral("การบันทึกพัสดุ %1 หยุดลงเพราะพื้นที่ดิสก์เต็ม %2 "
                              "กรุณาเพิ่มพื้นที่แล้วบันทึกพัสดุนี้ใหม่")
            .arg(tracking, kept);
    }
    return QStringLiteral("กล้องหยุดบันทึกเองระหว่างบันทึกพัสดุ %1 %2 "
                          "กรุณาตรวจสอบกล้องแล้วบันทึกพัสดุนี้ใหม่")
        .arg(tracking, kept);
}

QString nothingRecordedText(const RecordingFailureDetail& detail) {
    const QString tracking = detail.interruptedTrackingNumber.value_or(QString());
    if (detail.interruptedByFullDisk) {
        return QStringLiteral("พื้นที่ดิสก์เต็มก่อนกล้องบันทึกภาพได้ จึงไม่มีวิดีโอของพัสดุ %1 "
                              "กรุณาเพิ่มพื้นที่แล้วสแกนพัสดุนี้ใหม่อีกครั้ง")
            .arg(tracking);
    }
    return QStringLiteral("กล้องหยุดทำงานก่อนบันทึกภาพได้ จึงไม่มีวิดีโอของพัสดุ %1 "
                          "กรุณาตรวจสอบกล้องแล้วสแกนพัสดุนี้ใหม่อีกครั้ง")
        .arg(tracking);
}

} // namespace

QString recordingFailureMessage(RecordingFailure failure, const RecordingFailureDetail& detail) {
    QStringList sentences;
    const QString separator = QStringLiteral(", ");
    // A camera that recorded nothing opens with its own sentence about the parcel. The early
    // return below then skips the fixed message, the sidebar sentence and the interrupted-parcel
    // sentence, which would repeat it.
    if (failure == RecordingFailure::nothingRecorded) {
        sentences << nothingRecordedText(detail);
    }
    const QStringList full = heldFolderNames(detail, HeldVideoCause::diskFull);
    const QStringList notWritable = heldFolderNames(detail, HeldVideoCause::folderNotWritable);
    if (!full.isEmpty()) {
        QString text =
            QStringLiteral("พื้นที่ดิสก์เต็ม: เขียนไฟล์ลงโฟลเดอร์ %1 ไม่ได้").arg(full.join(separator));
        // The promise that the video is kept and filed later is added only when something is
        // actually held. A full disk that holds nothing only names the folder and asks for space.
        if (detail.videoHeld || !detail.heldFolders.empty()) {
            text += QStringLiteral(" วิดีโอยังเก็บไว้ และจะบันทึกให้เองเมื่อมีพื้นที่ว่าง");
        }
        sentences << text + QStringLiteral(" กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่");
    }
    if (!notWritable.isEmpty()) {
        sentences << QStringLiteral("เขียนไฟล์ลงโฟลเดอร์ %1 ไม่ได้ (โฟลเดอร์อ่านได้อย่างเดียวหรือใช้งานไม่ได้) "
                                    "วิดีโอยังเก็บไว้ และจะบันทึกให้เองเมื่อเขียนโฟลเดอร์นี้ได้อีกครั้ง")
                         .arg(notWritable.join(separator));
    }
    const QStringList notAnswering = heldFolderNames(detail, HeldVideoCause::folderNotAnswering);
    if (!notAnswering.isEmpty()) {
        sentences << QStringLiteral("โฟลเดอร์ %1 ไม่ตอบสนอง วิดีโอยังเก็บไว้ "
                                    "และจะบันทึกให้เองเมื่อโฟลเดอร์นี้กลับมาใช้งานได้")
                         .arg(notAnswering.join(separator));
    }
    const QStringList unchecked = heldFolderNames(detail, HeldVideoCause::videoNotChecked);
    if (!unchecked.isEmpty()) {
        sentences << QStringLiteral("ตรวจไฟล์วิดีโอไม่ได้ วิดีโอยังเก็บไว้ที่โฟลเดอร์ %1 "
                                    "โปรแกรมจะลองตรวจและบันทึกให้เองทุกนาที "
                                    "หากยังไม่สำเร็จ กรุณาแจ้งผู้ดูแลระบบ")
                         .arg(unchecked.join(separator));
    }
    // Only the folder sentences may follow the nothing-recorded sentence; the rest of the message
    // is built for the other failures.
    if (failure == RecordingFailure::nothingRecorded) {
        return sentences.join(u'\n');
    }
    // The disk-full and unwritable-folder sentences count as telling the folder; the not-answering
    // and unchecked sentences do not.
    const bool folderTold = !full.isEmpty() || !notWritable.isEmpty();
    // A video held because it could not be checked is told by that alone: the packer has nothing
    // to record again.
    const bool uncheckedOnly =
        !unchecked.isEmpty() && detail.videoHeld && failure == RecordingFailure::encoderError;
    // A disk-full or write failure whose folder is already named needs no fixed message. Example:
    // failure diskFull with full = ["D:/v"] shows only the folder sentence.
    const bool heldOnly = folderTold && (failure == RecordingFailure::diskFull ||
                                         failure == RecordingFailure::fileWriteError);
    // A camera stop with a known parcel is told by interruptedParcelText below, so its fixed
    // message is skipped too. Every other case puts the fixed message first, at index 0.
    if (!heldOnly && !uncheckedOnly &&
        (failure != RecordingFailure::cameraStopped || !detail.interruptedTrackingNumber)) {
        sentences.insert(0, recordingFailureMessage(failure));
    }
    // The filing's own failure is told above; that the video will lack its sidebar is told too.
    if (detail.withoutSidebar && failure != RecordingFailure::overlayError) {
        sentences << QStringLiteral("ใส่แถบข้อมูลลงในวิดีโอไม่สำเร็จ วิดีโอนี้จะบันทึกโดยไม่มีแถบข้อมูล");
    }
    // Added last, after any held-folder and sidebar sentences, so the parcel that was cut short
    // closes the message.
    if (detail.interruptedTrackingNumber) {
        sentences << interruptedParcelText(detail);
    }
    return sentences.join(u'\n');
}

QString heldVideosMessage(const std::vector<HeldParcel>& parcels) {
    // Grouped by what holds them back, in the order they were held.
    std::vector<std::pair<std::optional<HeldVideoFolder>, QStringList>> groups;
    for (const HeldParcel& parcel : parcels) {
        // Groups are found by a linear search for an equal problem, with both-none counting as
        // equal. Groups keep the order in which each problem first appears.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&parcel](const auto& g) { return g.first == parcel.problem; });
        if (group == groups.end()) {
            groups.push_back({parcel.problem, {}});
            group = std::prev(groups.end());
        }
        // Parcels whose number was lost are each one more parcel, not one name told once.
        const QString shown = shownTrackingNumber(parcel.trackingNumber);
        // A number repeated within a group is named once, but each empty number adds its own
        // label. Example: "A1", "A1", "", "" under one problem gives "A1" and two labels.
        if (parcel.trackingNumber.isEmpty() || !group->second.contains(shown)) {
            group->second << shown;
        }
    }
    QStringList sentences;
    for (const auto& [problem, trackingNumbers] : groups) {
        const QString named = trackingNumbers.join(QStringLiteral(", "));
        // A parcel with no folder problem is worded as a failed file or list save that is retried
        // every minute.
        if (!problem) {
            sentences << QStringLiteral("วิดีโอของพัสดุ %1 ยังรอบันทึก เพราะบันทึกไฟล์หรือข้อมูลรายการไม่สำเร็จ "
                                        "โปรแกรมจะลองบันทึกใหม่ให้เองทุกนาที "
                                        "หากยังไม่สำเร็จ กรุณาแจ้งผู้ดูแลระบบ")
                             .arg(named);
        } else if (problem->cause == HeldVideoCause::diskFull) {
            sentences << QStringLiteral("วิดีโอของพัสดุ %1 ยังรอบันทึก เพราะพื้นที่ดิสก์เต็ม (โฟลเดอร์ %2) "
                                        "กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่ "
                                        "แล้ววิดีโอจะบันทึกให้เอง")
                             .arg(named, problem->folder);
        } else if (problem->cause == HeldVideoCause::filedFolderAway) {
            sentences << QStringLiteral(
                             "วิดีโอของพัสดุ %1 บันทึกไว้ในโฟลเดอร์ %2 แล้ว แต่ตอนนี้เปิดโฟลเดอร์นี้ไม่ได้ "
                             "(ไดรฟ์อาจถูกถอดออกหรือเชื่อมต่อไม่ได้) กรุณาเชื่อมต่อโฟลเดอร์นี้อีกครั้ง "
                             "แล้ววิดีโอจะเพิ่มเข้ารายการให้เอง")
                             .arg(named, problem->folder);
        } else if (problem->cause == HeldVideoCause::databaseUnavailable) {
            // The folder of such a problem is the filed video itself.
            sentences << QStringLiteral("วิดีโอของพัสดุ %1 บันทึกไว้ที่ %2 แล้ว แต่ยังเพิ่มเข้ารายการวิดีโอไม่ได้ "
                                        "เพราะฐานข้อมูลยังใช้งานไม่ได้ โปรแกรมจะลองใหม่ให้เองทุกนาที "
                                        "หากยังไม่สำเร็จ กรุณาแจ้งผู้ดูแลระบบ")
                             .arg(named, problem->folder);
        } else if (problem->cause == HeldVideoCause::folderNotAnswering) {
            sentences << QStringLiteral("วิดีโอของพัสดุ %1 ยังรอบันทึก เพราะโฟลเดอร์ %2 ไม่ตอบสนอง "
                                        "(เช่น ไดรฟ์เครือข่ายหลุด) โปรแกรมจะลองใหม่ให้เองทุกนาที "
                                        "และจะบันทึกให้เองเมื่อโฟลเดอร์นี้กลับมาใช้งานได้")
                             .arg(named, problem->folder);
        } else if (problem->cause == HeldVideoCause::videoNotChecked) {
            // The folder of such a problem is where the video waits.
            sentences << QStringLiteral("วิดีโอของพัสดุ %1 ยังรอบันทึก เพราะตรวจไฟล์วิดีโอไม่ได้ "
                                        "วิดีโอเก็บไว้ที่โฟลเดอร์ %2 โปรแกรมจะลองใหม่ให้เองทุกนาที "
                                        "หากยังไม่สำเร็จ กรุณาแจ้งผู้ดูแลระบบ")
                             .arg(named, problem->folder);
        } else {
            // Every cause not matched above, folderNotWritable included, is worded as a folder
            // that cannot be written, pointing the shop to the settings page.
            sentences << QStringLiteral("วิดีโอของพัสดุ %1 ยังรอบันทึก เพราะเขียนไฟล์ลงโฟลเดอร์ %2 ไม่ได้ "
                                        "กรุณาแก้ให้เขียนโฟลเดอร์นี้ได้ หรือเลือกโฟลเดอร์บันทึกวิดีโอใหม่ในหน้าตั้งค่า "
                                        "แล้ววิดีโอจะบันทึกให้เอง")
                             .arg(named, problem->folder);
        }
    }
    // An empty parcel list builds no group, so the result is an empty string.
    return sentences.join(u'\n');
}

// A null pointer skips the rethrow and falls through to the general message. The same happens for
// any exception that is not a CameraServiceError and for any code not listed below.
QString cameraErrorMessage(const std::exception_ptr& failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const CameraServiceError& error) {
        // Codes are compared exactly, case included; any other code gets the general message.
        if (error.code() == QLatin1String("CameraNotFound")) {
            return QStringLiteral("ไม่พบกล้องที่เชื่อมต่ออยู่");
        }
        if (error.code() == QLatin1String("CameraAccessDenied")) {
            return QStringLiteral("Vantoro ยังไม่ได้รับสิทธิ์ใช้งานกล้อง");
        }
        if (error.code() == QLatin1String("AudioAccessDenied")) {
            return QStringLiteral("Vantoro ยังไม่ได้รับสิทธิ์ใช้งานไมโครโฟน");
        }
    } catch (...) {
    }
    return QStringLiteral("ไม่สามารถเปิดกล้องได้ กรุณาตรวจสอบการเชื่อมต่อ");
}

QString filterTrackingInput(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    // Only ASCII letters and digits pass, tested per UTF-16 unit. Spaces, dashes, Thai characters
    // and full-width forms are all dropped.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            kept.append(c);
        }
    }
    // Upper-casing runs after filtering, so it only ever changes ASCII letters. Example: "th-12
    // 3b" becomes "TH123B".
    return kept.toUpper();
}

bool hasThaiCharacters(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        // U+0E00 to U+0E7F is the Unicode Thai block; an empty text returns false.
        return c.unicode() >= u'\u0E00' && c.unicode() <= u'\u0E7F';
    });
}
