/*
 * Builds the camera service's errors: each factory returns a fixed code paired with an English
 * description, and displayText joins the two into one line.
 */
#include "features/record/domain/camera_service_error.h"

CameraServiceError::CameraServiceError(QString code, QString description)
    : AppError(std::move(description))
    , code_(std::move(code)) {}

QString CameraServiceError::displayText() const {
    // The description is the message held by AppError, so cameraNotFound, for example, shows as
    // "CameraServiceError(CameraNotFound): No camera was found."
    return QStringLiteral("CameraServiceError(%1): %2").arg(code_, description());
}

CameraServiceError CameraServiceError::cameraNotFound() {
    // Each factory builds a fresh error through the two-argument constructor by brace
    // initialisation; the code comes first, then the description.
    return {QStringLiteral("CameraNotFound"), QStringLiteral("No camera was found.")};
}

CameraServiceError CameraServiceError::cameraAccessDenied() {
    return {QStringLiteral("CameraAccessDenied"),
            QStringLiteral("Camera permission was not granted.")};
}

CameraServiceError CameraServiceError::audioAccessDenied() {
    return {QStringLiteral("AudioAccessDenied"),
            QStringLiteral("Microphone permission was not granted.")};
}

CameraServiceError CameraServiceError::cameraInitializationFailed() {
    return {QStringLiteral("CameraInitializationFailed"),
            QStringLiteral("macOS camera did not return a preview texture.")};
}

CameraServiceError CameraServiceError::cameraNotInitialized() {
    return {QStringLiteral("CameraNotInitialized"), QStringLiteral("Camera is not initialized.")};
}

CameraServiceError CameraServiceError::fileWriteError() {
    return {QStringLiteral("FileWriteError"),
            QStringLiteral("macOS camera did not create a readable recorded video file.")};
}
