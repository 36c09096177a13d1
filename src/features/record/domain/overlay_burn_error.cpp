/*
 * Builds the failed burn's error: its message comes from errorText on the cause, and its display
 * adds the kept camera video's path.
 */
#include "features/record/domain/overlay_burn_error.h"

OverlayBurnError::OverlayBurnError(QString stage, QString cameraVideoPath, std::exception_ptr cause)
    : AppError(errorText(cause))
    , stage_(std::move(stage))
    , cameraVideoPath_(std::move(cameraVideoPath))
    , cause_(std::move(cause)) {}

QString OverlayBurnError::displayText() const {
    return message() + QStringLiteral("\nThe camera video is kept at: ") + cameraVideoPath_;
}
