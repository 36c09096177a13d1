#pragma once

#include "core/media/ffmpeg_locator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Whether the layout has an ffprobe: none, or one that tells a picture's size as the real one does
// (a burn never guesses it) and answers nothing else, so that the fake's outputs are never vouched
// for.
enum class FakeFfprobe { absent, sizeOnly };

// A bundle layout whose "ffmpeg" is a small shell script, for the runs a real ffmpeg cannot be
// made to do on demand (hangs, crashes). The script sees the arguments as ffmpeg would; "$src" is
// the input and "$out" the last argument.
class FakeFfmpeg {
public:
    explicit FakeFfmpeg(const QByteArray& body, FakeFfprobe ffprobe = FakeFfprobe::absent) {
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        const QString toolDir = dir_.filePath(QStringLiteral("Resources/ffmpeg/fake"));
        QDir().mkpath(toolDir);
        const QString script = toolDir + QStringLiteral("/ffmpeg");
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\n"
                       "src=''; prev=''; out=''\n"
                       "for a in \"$@\"; do [ \"$prev\" = -i ] && src=\"$a\"; prev=\"$a\"; "
                       "out=\"$a\"; done\n"
                       "echo started >> \"$src.runs\"\n");
            file.write(body);
            file.write("\n");
        }
        file.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (ffprobe == FakeFfprobe::absent) {
            return;
        }
        const QString probe = toolDir + QStringLiteral("/ffprobe");
        QFile probeFile(probe);
        if (probeFile.open(QIODevice::WriteOnly)) {
            probeFile.write("#!/bin/sh\ncase \"$*\" in *csv=s=x*) exec '" +
                            FfmpegLocator().ffprobePath().toUtf8() + "' \"$@\";; esac\nexit 1\n");
        }
        probeFile.close();
        QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    FfmpegLocator locator() const {
        return FfmpegLocator(dir_.filePath(QStringLiteral("bin")), QStringLiteral("fake"));
    }

    // How many times the fake was started for this input.
    static int runsFor(const QString& source) {
        QFile runs(source + QStringLiteral(".runs"));
        if (!runs.open(QIODevice::ReadOnly)) {
            return 0;
        }
        return runs.readAll().count('\n');
    }

private:
    QTemporaryDir dir_;
};
