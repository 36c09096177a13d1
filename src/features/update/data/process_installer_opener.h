#pragma once

#include "features/update/domain/installer_opener.h"
#include "features/update/domain/update_platform.h"

// Opens the installer with the platform's opener ("open" on macOS, xdg-open on Linux), the path as
// its only argument; any exit code but 0 fails with the opener's standard-error text.
class ProcessInstallerOpener : public InstallerOpener {
public:
    explicit ProcessInstallerOpener(UpdatePlatform platform);
    QCoro::Task<> open(QString installerPath) override;

private:
    UpdatePlatform platform_;
};
