/*
 * Runs the platform's opener program on an installer path and reports any failure as a
 * ProcessError.
 */
#include "features/update/data/process_installer_opener.h"

#include "core/process/process_error.h"
#include "core/process/process_runner.h"

#include <QFileInfo>

ProcessInstallerOpener::ProcessInstallerOpener(UpdatePlatform platform)
    : platform_(platform) {}

// Only a result that runProcess calls a success returns. A process that never started reports its
// start error. Otherwise the error carries the standard-error text and the exit code, or -1 when
// it crashed. The program is named by its file name only.
QCoro::Task<> ProcessInstallerOpener::open(QString installerPath) {
    const auto program = installerOpenerProgram(platform_);
    const QStringList arguments{installerPath};
    const auto result = co_await runProcess(program, arguments);
    if (result.succeeded()) {
        co_return;
    }
    const auto name = QFileInfo(program).fileName();
    if (!result.started) {
        throw ProcessError(name, arguments, result.startError);
    }
    throw ProcessError(name, arguments, QString::fromUtf8(result.standardError),
                       result.crashed ? -1 : result.exitCode);
}
