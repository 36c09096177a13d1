#pragma once

// What the real ffprobe and ffmpeg read in a video file.

#include "core/media/ffmpeg_locator.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

struct VideoProbe {
    bool ok = false;     // ffprobe read the file
    QStringList streams; // "video:h264", "audio:aac"
    double durationSeconds = 0;
    // ffprobe's whole answer: streams with codec_type, codec_name, width, height; format.duration.
    QJsonObject json;

    bool hasVideo() const {
        return std::any_of(streams.begin(), streams.end(),
                           [](const QString& s) { return s.startsWith(QLatin1String("video:")); });
    }
};

inline VideoProbe probeVideo(const QString& path, int timeoutMs = 60'000) {
    QProcess process;
    process.start(FfmpegLocator().ffprobePath(),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,codec_name,width,height:format=duration"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    VideoProbe probe;
    probe.ok = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    probe.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    for (const QJsonValue stream : probe.json.value(QStringLiteral("streams")).toArray()) {
        probe.streams.append(stream[QStringLiteral("codec_type")].toString() + u':' +
                             stream[QStringLiteral("codec_name")].toString());
    }
    probe.durationSeconds =
        probe.json[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble();
    return probe;
}

// Decodes the whole file; true when ffmpeg finds no error in it.
inline bool decodesCleanly(const QString& path, int timeoutMs = 60'000) {
    QProcess process;
    process.start(FfmpegLocator().ffmpegPath(),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                   QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0 && process.readAllStandardError().trimmed().isEmpty();
}

// The picture shown at `seconds` into the video; null when none could be read.
inline QImage frameAt(const QString& path, double seconds, int timeoutMs = 60'000) {
    QProcess process;
    process.start(FfmpegLocator().ffmpegPath(),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                   QString::number(seconds), QStringLiteral("-i"), path,
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                   QStringLiteral("image2pipe"), QStringLiteral("-c:v"), QStringLiteral("png"),
                   QStringLiteral("pipe:1")});
    process.waitForFinished(timeoutMs);
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

// The pictures shown at each of the given times into each video, as frameAt gives them, read by
// one ffmpeg run (each start costs more than a short clip's decoding); a null picture for each one
// that could not be read.
inline QList<QImage> framesOf(const QList<std::pair<QString, double>>& shots,
                              int timeoutMs = 60'000) {
    QTemporaryDir folder;
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error")};
    for (const auto& [path, at] : shots) {
        arguments << QStringLiteral("-ss") << QString::number(at) << QStringLiteral("-i") << path;
    }
    for (int i = 0; i < shots.size(); ++i) {
        arguments << QStringLiteral("-map") << QStringLiteral("%1:v:0").arg(i)
                  << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-c:v")
                  << QStringLiteral("png") << QStringLiteral("-update") << QStringLiteral("1")
                  << folder.filePath(QStringLiteral("%1.png").arg(i));
    }
    QProcess process;
    process.start(FfmpegLocator().ffmpegPath(), arguments);
    process.waitForFinished(timeoutMs);
    QList<QImage> frames;
    for (int i = 0; i < shots.size(); ++i) {
        frames << QImage(folder.filePath(QStringLiteral("%1.png").arg(i)), "PNG");
    }
    return frames;
}

// framesOf for times into one video.
inline QList<QImage> framesAt(const QString& path, const QList<double>& seconds,
                              int timeoutMs = 60'000) {
    QList<std::pair<QString, double>> shots;
    for (const double at : seconds) {
        shots.append({path, at});
    }
    return framesOf(shots, timeoutMs);
}
