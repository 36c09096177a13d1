#pragma once

#include <QString>
#include <QStringList>

// Finds the FFmpeg tools shipped in the bundle: <executable folder>/../Resources/ffmpeg/<arch>/.
// Only that place is consulted; no search path, environment variable or setting.
class FfmpegLocator {
public:
    // By default the running program's folder and the build machine's processor name ("arm64" on
    // Apple silicon).
    FfmpegLocator();
    FfmpegLocator(QString executableDirectory, QString architecture);

    // Each lookup checks the file system again and writes "<tool> resolved path: <path>" to the
    // console, in every build. A missing tool fails with StateError.
    QString ffmpegPath() const;
    QString ffprobePath() const;

    static QString defaultArchitecture();

private:
    QString executablePath(const QString& tool) const;
    QStringList candidates(const QString& tool) const;

    QString executableDirectory_;
    QString architecture_;
};
