#include "features/update/domain/update_errors.h"

QString UpdateRequestError::displayText() const {
    return QStringLiteral("HttpException: ") + message();
}

InstallerMissingError::InstallerMissingError(QString path)
    : AppError(QStringLiteral("ไม่พบไฟล์ติดตั้ง กรุณาดาวน์โหลดใหม่"))
    , path_(std::move(path)) {}
