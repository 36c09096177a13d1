#pragma once

#include <QStringList>

#include <memory>

class QObject;

namespace vantoro {

class CameraCaptureService;
class FileDialogThaiTexts;
class MediaAuthorizer;
struct HostServices;

// Registration names of the host's services, in the order they are registered.
inline constexpr auto kCameraServiceName = "camera";
inline constexpr auto kFolderChooserServiceName = "folder_chooser";
inline constexpr auto kSerialPortServiceName = "serial_ports";
inline constexpr auto kVersionServiceName = "version";
inline constexpr auto kShareServiceName = "share";
inline constexpr auto kPreferenceStoreServiceName = "preference_store";
inline constexpr auto kUrlOpenerServiceName = "url_opener";
inline constexpr auto kMediaPermissionServiceName = "media_permissions";

// What the host keeps alive for the library while the program runs.
struct NativeServices {
    // None when the camera cannot work here (no bundled ffmpeg); the library then reports it.
    std::unique_ptr<CameraCaptureService> camera;
    // Installed in the application while the program runs.
    std::unique_ptr<FileDialogThaiTexts> dialogTexts;
    // The names of what was registered, in order.
    QStringList registered;

    NativeServices();
    NativeServices(NativeServices&&) noexcept;
    NativeServices& operator=(NativeServices&&) noexcept;
    ~NativeServices();
};

// Registers every native service in `host` (its channels and textures must be set), then the
// media-permission channel, whose replies come back on the thread of `context`.
NativeServices registerNativeServices(HostServices& host,
                                      std::shared_ptr<MediaAuthorizer> authorizer,
                                      QObject* context);

} // namespace vantoro
