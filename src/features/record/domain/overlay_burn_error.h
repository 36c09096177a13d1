#pragma once

#include "core/errors/app_error.h"

#include <exception>

// A burn-in that failed for good. The camera's video is kept where it was; the error names it, the
// step that failed and the original failure.
class OverlayBurnError : public AppError {
public:
    OverlayBurnError(QString stage, QString cameraVideoPath, std::exception_ptr cause);

    const QString& stage() const { return stage_; }
    const QString& cameraVideoPath() const { return cameraVideoPath_; }
    const std::exception_ptr& cause() const { return cause_; }
    // The original failure's text, then where the camera video is kept.
    QString displayText() const override;
    VANTORO_ERROR_CLONE(OverlayBurnError)

private:
    QString stage_;
    QString cameraVideoPath_;
    std::exception_ptr cause_;
};
