/*
 * Builds the Thai notice shown when stored settings could not be read. fieldLabels maps each
 * member path, either top-level or "record.member", to its name on the settings screen.
 * settingsFieldLabel joins that name with its path. settingsReadNotice writes one message, either
 * for a wholly unreadable record or for a list of reset fields, and ends it with where the old
 * file was kept. The table is built once on first use.
 */
#include "features/settings/data/settings_read_problem.h"

#include <QHash>

namespace {

// As the settings tabs name them, so the packer finds each one there.
const QHash<QString, QString>& fieldLabels() {
    // Keys are the JSON member names, with the nested records under their prefix as the readers
    // note them ("scaleSettings.baudRate"). A path absent from this table is still shown, only as
    // its bare key.
    static const QHash<QString, QString> labels{
        {QStringLiteral("applicationName"), QStringLiteral("Application name")},
        {QStringLiteral("shopName"), QStringLiteral("Shop name")},
        {QStringLiteral("languageCode"), QStringLiteral("ภาษา")},
        {QStringLiteral("themeMode"), QStringLiteral("รูปแบบการแสดงผล")},
        {QStringLiteral("storageFolder"), QStringLiteral("โฟลเดอร์บันทึกวิดีโอ")},
        {QStringLiteral("earlierStorageFolders"), QStringLiteral("โฟลเดอร์บันทึกวิดีโอเดิม")},
        {QStringLiteral("stationName"), QStringLiteral("Packing number")},
        {QStringLiteral("cameraDeviceId"), QStringLiteral("อุปกรณ์กล้อง")},
        {QStringLiteral("cameraResolution"), QStringLiteral("ความละเอียดวิดีโอ")},
        {QStringLiteral("previewAspectRatio"), QStringLiteral("อัตราส่วนกรอบภาพ")},
        {QStringLiteral("cameraFps"), QStringLiteral("อัตราภาพ")},
        {QStringLiteral("recordAudio"), QStringLiteral("บันทึกเสียง")},
        {QStringLiteral("maximumRecordingSeconds"), QStringLiteral("ความยาวสูงสุดในการบันทึก")},
        {QStringLiteral("showTrackingOverlay"), QStringLiteral("แสดง Tracking ในวิดีโอ")},
        {QStringLiteral("showDateTimeOverlay"), QStringLiteral("แสดง Date & Time ในวิดีโอ")},
        {QStringLiteral("showWeightOverlay"), QStringLiteral("แสดงน้ำหนักในวิดีโอ")},
        {QStringLiteral("showEvidenceBarOverlay"), QStringLiteral("แสดงพื้นหลังแถบข้อมูล")},
        {QStringLiteral("showShopNameOverlay"), QStringLiteral("แสดง Shop Name ในวิดีโอ")},
        {QStringLiteral("showStationOverlay"), QStringLiteral("แสดง Packing Number ในวิดีโอ")},
        {QStringLiteral("showOrderOverlay"), QStringLiteral("แสดง Order Number ในวิดีโอ")},
        {QStringLiteral("videoAutoDeleteEnabled"), QStringLiteral("เปิดใช้งานการลบวิดีโออัตโนมัติ")},
        {QStringLiteral("videoAutoDeleteRetentionDays"), QStringLiteral("อายุไฟล์ก่อนลบ")},
        {QStringLiteral("videoAutoDeleteHour"), QStringLiteral("เวลาที่ให้ตรวจลบ: ชั่วโมง")},
        {QStringLiteral("videoAutoDeleteMinute"), QStringLiteral("เวลาที่ให้ตรวจลบ: นาที")},
        {QStringLiteral("googleOAuthClientId"), QStringLiteral("Google OAuth client")},
        {QStringLiteral("scaleSettings"), QStringLiteral("เครื่องชั่งทั้งหมด")},
        {QStringLiteral("scaleSettings.enabled"), QStringLiteral("เปิดใช้งานเครื่องชั่ง")},
        {QStringLiteral("scaleSettings.connectionType"), QStringLiteral("การเชื่อมต่อเครื่องชั่ง")},
        {QStringLiteral("scaleSettings.portName"), QStringLiteral("พอร์ตเครื่องชั่ง")},
        {QStringLiteral("scaleSettings.baudRate"), QStringLiteral("Baud rate")},
        {QStringLiteral("scaleSettings.dataBits"), QStringLiteral("Data bits")},
        {QStringLiteral("scaleSettings.stopBits"), QStringLiteral("Stop bits")},
        {QStringLiteral("scaleSettings.unit"), QStringLiteral("หน่วย")},
        {QStringLiteral("scaleSettings.decimalPlaces"), QStringLiteral("ตำแหน่งทศนิยม")},
        {QStringLiteral("scaleSettings.simulatedWeight"), QStringLiteral("น้ำหนักจำลอง")},
        {QStringLiteral("compressionSettings"), QStringLiteral("การบีบอัดวิดีโอทั้งหมด")},
        {QStringLiteral("compressionSettings.targetSizeMb"), QStringLiteral("ขนาดเป้าหมาย")},
        {QStringLiteral("compressionSettings.resolution"), QStringLiteral("ความละเอียดของการบีบอัด")},
        {QStringLiteral("compressionSettings.preset"), QStringLiteral("ความเร็วของการบีบอัด")},
        {QStringLiteral("compressionSettings.audioBitrateKbps"), QStringLiteral("Audio bitrate")},
        {QStringLiteral("compressionSettings.removeAudio"), QStringLiteral("ตัดเสียงออก")},
        {QStringLiteral("compressionSettings.hardware"), QStringLiteral("Hardware encoder")},
    };
    return labels;
}

// An empty path means no copy could be made, so the sentence says the old file could not be kept
// instead of naming a location.
QString whereKept(const QString& keptCopyPath) {
    return keptCopyPath.isEmpty() ? QStringLiteral("เก็บสำเนาไฟล์เดิมไว้ไม่ได้")
                                  : QStringLiteral("ไฟล์เดิมเก็บไว้ที่ ") + keptCopyPath;
}

} // namespace

QString settingsFieldLabel(const QString& path) {
    const QString label = fieldLabels().value(path);
    // Example: "scaleSettings.baudRate" gives "Baud rate (scaleSettings.baudRate)", while an
    // unknown "foo" gives just "foo".
    return label.isEmpty() ? path : label + QStringLiteral(" (") + path + u')';
}

QString settingsReadNotice(const SettingsReadProblem& problem) {
    // The whole-record case is checked first and wins: no field list is written then, and every
    // tab is to be checked.
    if (problem.wholeRecord) {
        return QStringLiteral("อ่านการตั้งค่าที่บันทึกไว้ไม่ได้ทั้งชุด จึงใช้ค่าเริ่มต้นทุกรายการ "
                              "ค่าเดิมจะไม่ถูกเขียนทับจนกว่าจะแก้ไขการตั้งค่าเอง "
                              "กรุณาตรวจสอบการตั้งค่าทุกแท็บ ") +
               whereKept(problem.keptCopyPath);
    }
    // A kept copy path alone makes no notice; only lost values do.
    if (problem.resetFields.isEmpty()) {
        return {};
    }
    QStringList labels;
    // One label per path, in the order of resetFields, with duplicates kept as given.
    for (const QString& path : problem.resetFields) {
        labels.append(settingsFieldLabel(path));
    }
    // The field list, joined by ", ", is followed by the note that the other settings kept their
    // values, then by the copy's location.
    return QStringLiteral("อ่านการตั้งค่าบางรายการไม่ได้ จึงกลับไปใช้ค่าเริ่มต้น: ") +
           labels.join(QStringLiteral(", ")) +
           QStringLiteral(" การตั้งค่าอื่นยังเป็นค่าเดิม กรุณาตรวจสอบรายการเหล่านี้ในหน้าตั้งค่า ") +
           whereKept(problem.keptCopyPath);
}
