#pragma once

#include "core/media/ffmpeg_locator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The program's tools with the real ffmpeg and an ffprobe that misbehaves as `body` says (a shell
// script; "$last" is the file asked about) until answerAgain(), then runs the real ffprobe. The
// program runs only the ffprobe beside its ffmpeg, so this one is the one it asks.
class FfprobeStandIn {
public:
    // Prints an error, as ffprobe does for a file it cannot read, and fails.
    static constexpr const char* kErrorAndFail =
        "echo \"$last: Invalid data found when processing input\" >&2\nexit 1\n";
    // Fails without a word on the burned copies only.
    static constexpr const char* kSilentOnBurnedCopies =
        "case \"$last\" in *.overlay.mp4) exit 1;; esac\n";
    // Gives no answer for longer than any test waits for it.
    static constexpr const char* kHangs = "exec sleep 20\n";

    explicit FfprobeStandIn(const QByteArray& body) {
        const QString tools = dir_.filePath(QStringLiteral("Resources/ffmpeg/") +
                                            FfmpegLocator::defaultArchitecture());
        QDir().mkpath(tools);
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        const FfmpegLocator real;
        QFile::link(real.ffmpegPath(), tools + QStringLiteral("/ffmpeg"));
        const QByteArray realProbe = QFile::encodeName(real.ffprobePath());
        QFile script(tools + QStringLiteral("/ffprobe"));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n[ -e '" + QFile::encodeName(flag()) + "' ] && exec '" +
                         realProbe + "' \"$@\"\nfor last; do :; done\n");
            script.write(body);
            script.write("exec '" + realProbe + "' \"$@\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    FfmpegLocator locator() const {
        return FfmpegLocator(dir_.filePath(QStringLiteral("bin")),
                             FfmpegLocator::defaultArchitecture());
    }

    // From now on the real ffprobe answers.
    void answerAgain() {
        QFile file(flag());
        if (file.open(QIODevice::WriteOnly)) {
            file.close();
        }
    }

private:
    QString flag() const { return dir_.filePath(QStringLiteral("answers")); }

    QTemporaryDir dir_;
};
