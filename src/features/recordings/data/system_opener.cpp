#include "features/recordings/data/system_opener.h"

#include "core/process/process_error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

DesktopSystemOpener::DesktopSystemOpener(QString program)
    : program_(std::move(program)) {}

void DesktopSystemOpener::open(const QString& path) {
    const QStringList arguments{path};
    if (!QProcess::startDetached(program_, arguments)) {
        throw ProcessError(program_, arguments, QStringLiteral("Cannot start the program"));
    }
}

void DesktopSystemOpener::copyToClipboard(const QString& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::clipboard()->setText(text);
    }
}
