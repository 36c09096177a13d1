#pragma once

#include "core/channels/method_channel.h"
#include "core/permissions/media_permission_service.h"
#include "features/record/domain/camera_service.h"

#include <memory>

inline constexpr auto kCameraChannelName = "vantoro/camera";

// The camera service over the host's capture service (the camera channel): checks the consent,
// lists the cameras, opens one, records and closes it.
class MacOSCameraService : public CameraService {
public:
    MacOSCameraService(std::shared_ptr<const MediaPermissionService> permissions,
                       MethodChannel captureChannel);

    QCoro::Task<QList<CameraDevice>> discoverDevices() override;
    QCoro::Task<> initialize(QString deviceId, CameraConfiguration configuration) override;
    QCoro::Task<> startVideoRecording() override;
    QCoro::Task<QString> stopVideoRecording() override;
    QCoro::Task<> dispose() override;
    std::optional<MacOSCameraPreview> preview() const override;
    void setInterruptionListener(CameraInterruptionListener listener) override;

private:
    // What can outlive the service while a call waits for the host.
    struct Shared {
        std::shared_ptr<const MediaPermissionService> permissions;
        MethodChannel channel;
        // The open camera's texture number, the handle of the opening.
        std::optional<qint64> handle;
        std::optional<MacOSCameraPreview> preview;
        bool recordAudio = false;
        CameraInterruptionListener interruptionListener;
        // Counts the recordings started: an answer about an earlier one is not told.
        quint64 recordingNumber = 0;
    };

    static QCoro::Task<> ensurePermission(std::shared_ptr<Shared> shared,
                                          MediaPermissionTarget target);
    static QCoro::Task<> disposeShared(std::shared_ptr<Shared> shared);
    // Waits for the host to say how the recording ends; tells the listener when on its own.
    static QCoro::Task<> watchRecording(std::shared_ptr<Shared> shared, quint64 recordingNumber);

    std::shared_ptr<Shared> shared_;
};

// Writes video bytes handed back by the capture service to "vantoro_camera_" + microseconds since
// the epoch + ".mp4" in the private temporary folder; the path when it then holds them.
QString writeRecordedBytes(const QByteArray& bytes);
