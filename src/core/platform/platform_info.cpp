/*
 * Gives "macos" on macOS, known at build or run time, and otherwise Qt's kernel type, such as
 * "linux".
 */
#include "core/platform/platform_info.h"

#include <QSysInfo>

PlatformInfo PlatformInfo::current() {
#ifdef Q_OS_MACOS
    return {QStringLiteral("macos")};
#else
    return {QSysInfo::productType() == QStringLiteral("macos") ? QStringLiteral("macos")
                                                               : QSysInfo::kernelType()};
#endif
}
