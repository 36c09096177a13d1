#pragma once

#include "core/errors/app_error.h"
#include "features/record/domain/camera_service_error.h"

#include <exception>

// The code a camera step failed with: the camera error's own code, "channel:<code>" for a failed
// call to the host, "other" for anything else, "" when there is no failure.
inline QString cameraErrorCodeOf(std::exception_ptr failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const CameraServiceError& error) {
        return error.code();
    } catch (const ChannelError& error) {
        return QStringLiteral("channel:") + error.code();
    } catch (...) {
        return QStringLiteral("other");
    }
    return {};
}
