/*
 * Derives the application's folders by appending the bundle identifier to Qt's generic writable
 * locations, with the preferences file in the config one; nothing is created here.
 */
#include "core/platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString under(QStandardPaths::StandardLocation location) {
    return QDir(QStandardPaths::writableLocation(location))
        .filePath(QString::fromLatin1(kBundleIdentifier));
}

} // namespace

QString applicationSupportDirectory() {
    return under(QStandardPaths::GenericDataLocation);
}

QString applicationTemporaryDirectory() {
    return under(QStandardPaths::GenericCacheLocation);
}

QString preferencesFilePath() {
    return QDir(under(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("preferences.json"));
}
