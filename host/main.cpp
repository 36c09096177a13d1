#include "core/platform/app_paths.h"
#include "core/platform/instance_lock.h"
#include "permissions/linux_media_authorizer.h"
#include "services/native_services.h"
#include "window/scene_graph_choice.h"
#include "window/window_placement.h"

#include <vantoro/host_services.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibrary>
#include <QMessageBox>
#include <QQmlEngine>
#include <QQuickView>

#include <cstdio>

namespace {

constexpr QSize kDefaultWindowSize(1280, 800);

QString windowPlacementFilePath() {
    return QFileInfo(preferencesFilePath()).dir().filePath(QStringLiteral("window.json"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantoro"));
    QApplication::setApplicationVersion(QStringLiteral(VANTORO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("app.vantoro.station"));
    const QDir programFolder(QApplication::applicationDirPath());
    QApplication::setWindowIcon(
        QIcon(programFolder.filePath(QStringLiteral("assets/branding/vantoro_logo.png"))));

    // Before anything reads or writes the user's data, and held until the process ends: a second
    // copy would otherwise finish the first one's recording under way as if it had crashed.
    const InstanceLock instance;
    if (instance.outcome() == InstanceLock::Outcome::heldByOther) {
        const qint64 holder = instance.holderProcessId().value_or(0);
        std::fprintf(stderr, "Vantoro is already open (process %lld); this copy ends\n",
                     static_cast<long long>(holder));
        std::fflush(stderr);
        QMessageBox message(QMessageBox::Information, kAlreadyOpenTitle, kAlreadyOpenTitle,
                            QMessageBox::Ok);
        message.setTextFormat(Qt::PlainText);
        message.setInformativeText(kAlreadyOpenAdvice);
        // Wide enough that the advice reads in one or two lines.
        message.setStyleSheet(
            QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; min-width: 380px; }"
                           "QLabel#qt_msgbox_informativelabel { min-width: 380px; }"));
        message.button(QMessageBox::Ok)->setText(QStringLiteral("ตกลง"));
        message.exec();
        return 0;
    }
    if (instance.outcome() == InstanceLock::Outcome::unavailable) {
        std::fprintf(stderr, "The one-copy lock cannot be taken (%s); going on without it\n",
                     qPrintable(instance.reason()));
    }

    // The registries outlive the window: the library's objects, which go with the window, may still
    // call a channel while they are taken down.
    vantoro::MethodChannelRegistry channels;
    vantoro::TextureRegistry textures;

    vantoro::chooseSceneGraphRenderer();
    QQuickView window;
    window.setTitle(QStringLiteral("Vantoro"));
    vantoro::WindowPlacementKeeper placement(window, windowPlacementFilePath());
    const bool maximized = placement.restore(kDefaultWindowSize);
    // Closing the window ends the program (the last window closed), as does the library's quit.
    QObject::connect(window.engine(), &QQmlEngine::quit, &application, &QApplication::quit);

    vantoro::HostServices host;
    host.window = &window;
    host.channels = &channels;
    host.textures = &textures;
    const vantoro::NativeServices services = vantoro::registerNativeServices(
        host, std::make_shared<vantoro::LinuxMediaAuthorizer>(), &application);

    QLibrary library(programFolder.filePath(QStringLiteral(VANTORO_APP_FILE)));
    if (!library.load()) {
        std::fprintf(stderr, "Cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    auto appMain = reinterpret_cast<VantoroAppMain>(library.resolve(kVantoroAppMainSymbol));
    if (!appMain) {
        std::fprintf(stderr, "The application library %s has no entry %s\n",
                     qPrintable(library.fileName()), kVantoroAppMainSymbol);
        return 1;
    }

    if (maximized) {
        window.showMaximized();
    } else {
        window.show();
    }
    // A failed entry leaves the window empty, as it reported on the console.
    appMain(&host);
    const int exitCode = QApplication::exec();
    if (!placement.save()) {
        std::fprintf(stderr, "The window's place could not be kept\n");
    }
    return exitCode;
}
