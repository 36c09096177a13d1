#include "services/native_services.h"

#include "camera/camera_capture_channel.h"
#include "camera/camera_capture_service.h"
#include "core/media/ffmpeg_locator.h"
#include "core/platform/private_temp.h"
#include "permissions/media_permission_channel.h"
#include "services/folder_chooser.h"

#include <vantoro/host_services.h>

#include <QCoreApplication>
#include <QDesktopServices>

#include <cstdio>

namespace vantoro {

namespace {

// The camera service needs the bundled ffmpeg and a private folder; without them the program
// runs without a camera (the library reports the missing tools itself).
std::unique_ptr<CameraCaptureService> makeCameraService(TextureRegistry& textures) {
    try {
        const FfmpegLocator locator;
        CameraCaptureService::Options options;
        options.ffmpegPath = locator.ffmpegPath();
        options.ffprobePath = locator.ffprobePath();
        options.workDirectory = privateTempDirectory();
        return std::make_unique<CameraCaptureService>(textures, std::move(options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The camera service is not available: %s\n", e.what());
        return nullptr;
    }
}

} // namespace

NativeServices::NativeServices() = default;
NativeServices::NativeServices(NativeServices&&) noexcept = default;
NativeServices& NativeServices::operator=(NativeServices&&) noexcept = default;
NativeServices::~NativeServices() = default;

NativeServices registerNativeServices(HostServices& host,
                                      std::shared_ptr<MediaAuthorizer> authorizer,
                                      QObject* context) {
    NativeServices services;
    auto registered = [&services](const char* name) {
        services.registered << QString::fromLatin1(name);
    };

    services.camera = makeCameraService(*host.textures);
    if (services.camera) {
        registerCameraChannel(*host.channels, *services.camera);
        registered(kCameraServiceName);
    }

    // Qt's file dialog, which has no Thai of its own here.
    services.dialogTexts = std::make_unique<FileDialogThaiTexts>();
    QCoreApplication::installTranslator(services.dialogTexts.get());
    host.chooseFolder = chooseFolder;
    registered(kFolderChooserServiceName);

    // The library opens libserialport itself; the host only has to carry it, which the program's
    // package does.
    registered(kSerialPortServiceName);

    host.applicationVersion = QCoreApplication::applicationVersion();
    registered(kVersionServiceName);

    // Sharing (reveal and copy to the clipboard) and the preference file are the library's own
    // here: nothing of the desktop stands between them and the library.
    registered(kShareServiceName);
    registered(kPreferenceStoreServiceName);

    host.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    registered(kUrlOpenerServiceName);

    registerMediaPermissionChannel(*host.channels, std::move(authorizer), context);
    registered(kMediaPermissionServiceName);
    return services;
}

} // namespace vantoro
