#include "features/recordings/data/system_opener.h"

#include "core/process/process_error.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The desktop's opener comes with xdg-utils, which the package depends on; a machine set up by hand
// may still lack it.
QString missingProgramText(const QString& program) {
    QString text = QStringLiteral("ไม่พบโปรแกรม %1 ที่ใช้เปิดไฟล์ในเครื่องนี้").arg(program);
    if (QFileInfo(program).fileName() == QLatin1String("xdg-open")) {
        text += QStringLiteral(" กรุณาติดตั้งแพ็กเกจ xdg-utils");
    }
    return text;
}

} // namespace

DesktopSystemOpener::DesktopSystemOpener(QString program)
    : program_(std::move(program)) {}

void DesktopSystemOpener::open(const QString& path) {
    const QStringList arguments{path};
    if (QStandardPaths::findExecutable(program_).isEmpty()) {
        throw ProcessError(program_, arguments, missingProgramText(program_));
    }
    if (!QProcess::startDetached(program_, arguments)) {
        throw ProcessError(program_, arguments,
                           QStringLiteral("เริ่มโปรแกรม %1 ไม่สำเร็จ").arg(program_));
    }
}

void DesktopSystemOpener::copyToClipboard(const QString& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::clipboard()->setText(text);
    }
}
