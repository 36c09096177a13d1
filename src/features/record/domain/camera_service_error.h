#pragma once

#include "core/errors/app_error.h"

// The camera service's own failures. The screens tell them apart by `code` and give them Thai
// messages; `description` is English.
class CameraServiceError : public AppError {
public:
    CameraServiceError(QString code, QString description);

    const QString& code() const { return code_; }
    const QString& description() const { return message(); }
    QString displayText() const override;
    VANTORO_ERROR_CLONE(CameraServiceError)

    static CameraServiceError cameraNotFound();
    static CameraServiceError cameraAccessDenied();
    static CameraServiceError audioAccessDenied();
    static CameraServiceError cameraInitializationFailed();
    static CameraServiceError cameraNotInitialized();
    static CameraServiceError fileWriteError();

private:
    QString code_;
};
