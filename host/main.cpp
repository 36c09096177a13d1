#include "core/platform/app_paths.h"
#include "core/platform/instance_lock.h"
#include "instance/running_copy.h"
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
#include <QWindow>

#include <cstdio>

namespace {

constexpr QSize kDefaultWindowSize(1280, 800);

QString windowPlacementFilePath() {
    return QFileInfo(preferencesFilePath()).dir().filePath(QStringLiteral("window.json"));
}

// Shows the running copy's window above the others, as it was before it was minimized.
void bringToFront(QWindow& window) {
    if (window.windowStates() & Qt::WindowMinimized) {
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.requestActivate();
}

// Says that Vantoro is already open in a window that never takes the keyboard, so that the
// packer's scans still go to the window that has it; ends when the packer clicks OK.
int tellAlreadyOpenWithoutFocus() {
    QMessageBox message(QMessageBox::Information, kAlreadyOpenTitle, kAlreadyOpenTitle,
                        QMessageBox::Ok);
    message.setTextFormat(Qt::PlainText);
    message.setInformativeText(kAlreadyOpenAdvice);
    // Wide enough that the advice reads in one or two lines.
    message.setStyleSheet(
        QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; min-width: 380px; }"
                       "QLabel#qt_msgbox_informativelabel { min-width: 380px; }"));
    message.button(QMessageBox::Ok)->setText(QStringLiteral("ตกลง"));
    message.setWindowModality(Qt::NonModal);
    message.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    message.setAttribute(Qt::WA_ShowWithoutActivating);
    message.setFocusPolicy(Qt::NoFocus);
    message.button(QMessageBox::Ok)->setFocusPolicy(Qt::NoFocus);
    QObject::connect(&message, &QMessageBox::finished, qApp, &QApplication::quit);
    message.show();
    QApplication::exec();
    return 0;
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
    const vantoro::StartDecision start = vantoro::decideStart(InstanceLock::defaultPath());
    const auto otherCopy = static_cast<long long>(start.otherProcessId.value_or(0));
    if (start.role == vantoro::StartRole::endShownByOther) {
        // No window of its own: the packer's scans keep going to the running copy.
        std::fprintf(stderr,
                     "Vantoro is already open (process %lld); it came to the front and this copy "
                     "ends\n",
                     otherCopy);
        return 0;
    }
    if (start.role == vantoro::StartRole::endOtherUnreachable) {
        std::fprintf(stderr,
                     "Vantoro is already open (process %lld) but does not answer; this copy tells "
                     "so without taking the keyboard and ends\n",
                     otherCopy);
        std::fflush(stderr);
        return tellAlreadyOpenWithoutFocus();
    }
    if (start.lock->outcome() == InstanceLock::Outcome::unavailable) {
        std::fprintf(stderr, "The one-copy lock cannot be taken (%s); going on without it\n",
                     qPrintable(start.lock->reason()));
    }
    // Listening before the window exists; a later copy's request is taken up once the main loop
    // runs, when the window and the library are there.
    vantoro::RunningCopyListener listener;
    QString notListening;
    if (start.lock->outcome() == InstanceLock::Outcome::held &&
        !listener.listen(vantoro::runningCopySocketPath(InstanceLock::defaultPath()),
                         &notListening)) {
        std::fprintf(stderr, "A later copy cannot reach this one (%s)\n", qPrintable(notListening));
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
    QObject::connect(&listener, &vantoro::RunningCopyListener::showRequested, &window,
                     [&window, &host] {
                         std::fprintf(stderr, "A later copy was started: this window comes to "
                                              "the front\n");
                         bringToFront(window);
                         if (host.showNotice) {
                             host.showNotice(kAlreadyOpenNotice);
                         }
                     });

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
