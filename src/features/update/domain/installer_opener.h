#pragma once

#include <QCoroTask>
#include <QString>

// Hands a verified installer to the system (the disk image is mounted, the package offered for
// installation) and waits until the system has taken it. Fails with ProcessError.
class InstallerOpener {
public:
    virtual ~InstallerOpener() = default;
    virtual QCoro::Task<> open(QString installerPath) = 0;
};
