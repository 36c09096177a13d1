#pragma once

#include "features/record/domain/camera_device.h"
#include "features/record/domain/camera_interruption.h"
#include "features/record/domain/macos_camera_preview.h"
#include "features/settings/domain/camera_configuration.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The packing station's camera. One implementation, MacOSCameraService, over the host's capture
// service; tests put fakes here.
class CameraService {
public:
    virtual ~CameraService() = default;

    virtual QCoro::Task<QList<CameraDevice>> discoverDevices() = 0;
    // Closes any open camera first, then opens `deviceId`; `preview` is set once it is open.
    virtual QCoro::Task<> initialize(QString deviceId, CameraConfiguration configuration) = 0;
    virtual QCoro::Task<> startVideoRecording() = 0;
    // The path of a non-empty video file; the file belongs to the caller.
    virtual QCoro::Task<QString> stopVideoRecording() = 0;
    // Closes the camera; never fails.
    virtual QCoro::Task<> dispose() = 0;

    // The open camera's preview, or none.
    virtual std::optional<MacOSCameraPreview> preview() const = 0;

    // Called on the interface thread when a recording under way ends on its own; one listener,
    // replaced by the next.
    virtual void setInterruptionListener(CameraInterruptionListener listener) {
        Q_UNUSED(listener);
    }
};
