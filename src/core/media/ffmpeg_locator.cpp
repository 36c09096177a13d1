/*
 * Resolves the bundled ffmpeg and ffprobe executables from a folder and processor name fixed at
 * construction. Both lookups go through executablePath, which takes the first existing regular
 * file among the list from candidates, prints its path and returns it, or throws StateError when
 * none exists. Nothing is cached.
 */
#include "core/media/ffmpeg_locator.h"

#include "core/errors/app_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>

FfmpegLocator::FfmpegLocator()
    : FfmpegLocator(QCoreApplication::applicationDirPath(), defaultArchitecture()) {}

FfmpegLocator::FfmpegLocator(QString executableDirectory, QString architecture)
    : executableDirectory_(std::move(executableDirectory))
    , architecture_(std::move(architecture)) {}

QString FfmpegLocator::defaultArchitecture() {
    // "arm64" on Apple silicon and 64-bit ARM Linux, "x86_64" on Intel machines.
    return QSysInfo::buildCpuArchitecture();
}

QString FfmpegLocator::ffmpegPath() const {
    return executablePath(QStringLiteral("ffmpeg"));
}

QString FfmpegLocator::ffprobePath() const {
    return executablePath(QStringLiteral("ffprobe"));
}

// One candidate only; cleanPath folds the "..", so "/X.app/Contents/MacOS" with "arm64" gives
// "/X.app/Contents/Resources/ffmpeg/arm64/ffmpeg".
QStringList FfmpegLocator::candidates(const QString& tool) const {
    return {QDir::cleanPath(executableDirectory_ + QStringLiteral("/../Resources/ffmpeg/") +
                            architecture_ + QLatin1Char('/') + tool)};
}

QString FfmpegLocator::executablePath(const QString& tool) const {
    for (const QString& candidate : candidates(tool)) {
        if (QFileInfo(candidate).isFile()) {
            const QString line = tool + QStringLiteral(" resolved path: ") + candidate + u'\n';
            std::fputs(line.toUtf8().constData(), stdout);
            std::fflush(stdout);
            return candidate;
        }
    }
    throw StateError(QStringLiteral("Bundled ") + tool +
                     QStringLiteral(" is missing from Vantoro.app"));
}
