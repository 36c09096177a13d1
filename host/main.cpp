#include "camera/camera_capture_channel.h"
#include "camera/camera_capture_service.h"
#include "core/media/ffmpeg_locator.h"
#include "core/platform/private_temp.h"
#include "permissions/linux_media_authorizer.h"
#include "permissions/media_permission_channel.h"

#include <vantoro/host_services.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickView>

#include <cstdio>
#include <memory>

namespace {

// The camera service needs the bundled ffmpeg and a private folder; without them the program
// runs without a camera (the library reports the missing tools itself).
std::unique_ptr<vantoro::CameraCaptureService>
makeCameraService(vantoro::TextureRegistry& textures) {
    try {
        const FfmpegLocator locator;
        vantoro::CameraCaptureService::Options options;
        options.ffmpegPath = locator.ffmpegPath();
        options.ffprobePath = locator.ffprobePath();
        options.workDirectory = privateTempDirectory();
        return std::make_unique<vantoro::CameraCaptureService>(textures, std::move(options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The camera service is not available: %s\n", e.what());
        return nullptr;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantoro"));
    QApplication::setApplicationVersion(QStringLiteral(VANTORO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("app.vantoro.station"));

    // The registries outlive the window: the library's objects, which go with the window, may still
    // call a channel while they are taken down.
    vantoro::MethodChannelRegistry channels;
    vantoro::TextureRegistry textures;

    QQuickView window;
    window.setTitle(QStringLiteral("Vantoro"));
    window.resize(1280, 800);
    // Closing the window ends the program.
    QObject::connect(window.engine(), &QQmlEngine::quit, &application, &QApplication::quit);

    vantoro::HostServices host;
    host.window = &window;
    host.channels = &channels;
    host.textures = &textures;

    const auto cameraService = makeCameraService(textures);
    if (cameraService) {
        vantoro::registerCameraChannel(channels, *cameraService);
    }
    host.applicationVersion = QApplication::applicationVersion();
    host.chooseFolder = [](const QString& confirmTitle) {
        QFileDialog dialog;
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, confirmTitle);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return QString();
        }
        return dialog.selectedFiles().constFirst();
    };
    host.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    vantoro::registerMediaPermissionChannel(
        channels, std::make_shared<vantoro::LinuxMediaAuthorizer>(), &application);

    QLibrary library(
        QDir(QApplication::applicationDirPath()).filePath(QStringLiteral(VANTORO_APP_FILE)));
    if (!library.load()) {
        std::fprintf(stderr, "Cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    auto appMain = reinterpret_cast<VantoroAppMain>(library.resolve(kVantoroAppMainSymbol));
    if (!appMain) {
        std::fprintf(stderr, "The application library has no entry %s\n", kVantoroAppMainSymbol);
        return 1;
    }

    window.show();
    // A failed entry leaves the window empty, as it reported on the console.
    appMain(&host);
    return QApplication::exec();
}
