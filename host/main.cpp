#include <vantoro/host_services.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickView>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantoro"));
    QApplication::setApplicationVersion(QStringLiteral(VANTORO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("app.vantoro.station"));

    QQuickView window;
    window.setTitle(QStringLiteral("Vantoro"));
    window.resize(1280, 800);
    // Closing the window ends the program.
    QObject::connect(window.engine(), &QQmlEngine::quit, &application, &QApplication::quit);

    vantoro::MethodChannelRegistry channels;
    vantoro::HostServices host;
    host.window = &window;
    host.channels = &channels;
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
