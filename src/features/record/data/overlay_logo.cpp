/*
 * Looks for the logo at its fixed relative path under the program's folder, then under the working
 * folder, and returns the absolute path of the first regular file found.
 */
#include "features/record/data/overlay_logo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

std::optional<QString> resolveOverlayLogoPath(const QString& executableDirectory,
                                              const QString& workingDirectory) {
    for (const QString& folder : {executableDirectory, workingDirectory}) {
        const QFileInfo candidate(QDir(folder).filePath(kOverlayLogoRelativePath));
        // An empty folder is skipped because an empty QDir stands for the current directory, which
        // would turn the first try into the second.
        if (!folder.isEmpty() && candidate.isFile()) {
            return candidate.absoluteFilePath();
        }
    }
    return std::nullopt;
}

std::optional<QString> resolveOverlayLogoPath() {
    return resolveOverlayLogoPath(QCoreApplication::applicationDirPath(), QDir::currentPath());
}
