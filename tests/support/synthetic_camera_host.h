#pragma once

// The host's camera and media-permission channels over its capture service, registered as the
// program registers them, for tests and benchmarks that drive the camera down to ffmpeg.

#include "camera/camera_capture_channel.h"
#include "camera/camera_capture_service.h"
#include "core/media/ffmpeg_locator.h"
#include "permissions/linux_media_authorizer.h"
#include "permissions/media_permission_channel.h"

#include <vantoro/host_services.h>

#include <QObject>

#include <memory>

class SyntheticCameraHost : public QObject {
public:
    // workDirectory holds the capture's files; deviceDirectory is where video devices are looked
    // for; the program's own tools unless others are given.
    SyntheticCameraHost(const QString& workDirectory, const QString& deviceDirectory,
                        const FfmpegLocator& locator = FfmpegLocator()) {
        vantoro::CameraCaptureService::Options options;
        options.ffmpegPath = locator.ffmpegPath();
        options.ffprobePath = locator.ffprobePath();
        options.workDirectory = workDirectory;
        options.deviceDirectory = deviceDirectory;
        capture_ = std::make_unique<vantoro::CameraCaptureService>(textures_, options);
        vantoro::registerCameraChannel(channels_, *capture_);
        vantoro::registerMediaPermissionChannel(
            channels_, std::make_shared<vantoro::LinuxMediaAuthorizer>(deviceDirectory), this);
        host_.channels = &channels_;
        host_.textures = &textures_;
    }

    vantoro::HostServices& services() { return host_; }
    vantoro::CameraCaptureService& capture() { return *capture_; }
    vantoro::TextureRegistry& textures() { return textures_; }

    // Ends the capture service first, so that its ffmpeg processes can be seen to end while the
    // registries still stand.
    void closeCapture() { capture_.reset(); }

private:
    vantoro::MethodChannelRegistry channels_;
    vantoro::TextureRegistry textures_;
    std::unique_ptr<vantoro::CameraCaptureService> capture_;
    vantoro::HostServices host_;
};
