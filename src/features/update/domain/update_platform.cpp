/*
 * Maps each update platform to the fixed texts used for manifest columns, installer names and the
 * opener program. Every mapping tests only for MacOS, so any other value gets the Linux text.
 */
#include "features/update/domain/update_platform.h"

// Chosen at compile time: any build without Q_OS_MACOS counts as Linux.
UpdatePlatform currentUpdatePlatform() {
#ifdef Q_OS_MACOS
    return UpdatePlatform::MacOS;
#else
    return UpdatePlatform::Linux;
#endif
}

QString manifestColumnSuffix(UpdatePlatform platform) {
    return platform == UpdatePlatform::MacOS ? QStringLiteral("_macos") : QStringLiteral("_linux");
}

QString installerFileNameSuffix(UpdatePlatform platform) {
    // Appended after the version, so version 1.2.0 on Linux is followed by -linux-x86_64.deb.
    return platform == UpdatePlatform::MacOS ? QStringLiteral("-macOS-arm64.dmg")
                                             : QStringLiteral("-linux-x86_64.deb");
}

QString installerExtension(UpdatePlatform platform) {
    return platform == UpdatePlatform::MacOS ? QStringLiteral(".dmg") : QStringLiteral(".deb");
}

QString platformDisplayName(UpdatePlatform platform) {
    return platform == UpdatePlatform::MacOS ? QStringLiteral("macOS") : QStringLiteral("Linux");
}

QString installerOpenerProgram(UpdatePlatform platform) {
    return platform == UpdatePlatform::MacOS ? QStringLiteral("/usr/bin/open")
                                             : QStringLiteral("xdg-open");
}
