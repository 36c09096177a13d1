/*
 * Gives the update errors their fixed messages. A request error shows its message behind an
 * HttpException prefix, and a missing installer also keeps its path.
 */
#include "features/update/domain/update_errors.h"

QString UpdateRequestError::displayText() const {
    return QStringLiteral("HttpException: ") + message();
}

UpdateNotConfiguredError::UpdateNotConfiguredError()
    : StateError(QStringLiteral("โปรแกรมรุ่นนี้ไม่ได้กำหนดที่อยู่สำหรับตรวจสอบเวอร์ชันใหม่")) {}

DownloadCancelledError::DownloadCancelledError()
    : AppError(QStringLiteral("ยกเลิกการดาวน์โหลดแล้ว")) {}

InstallerMissingError::InstallerMissingError(QString path)
    : AppError(QStringLiteral("ไม่พบไฟล์ติดตั้ง กรุณาดาวน์โหลดใหม่"))
    , path_(std::move(path)) {}
