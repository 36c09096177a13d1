#include "core/media/video_check.h"

#include "core/media/ffmpeg_file_url.h"
#include "core/process/process_runner.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool flushToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

bool isDemandedVideo(const QJsonObject& stream, VideoCodecDemand demand) {
    if (stream.value(QStringLiteral("codec_type")).toString() != QLatin1String("video")) {
        return false;
    }
    return demand == VideoCodecDemand::anyVideo ||
           stream.value(QStringLiteral("codec_name")).toString() == QLatin1String("h264");
}

} // namespace

QCoro::Task<VideoCheck> checkFinishedVideo(QString ffprobePath, QString path,
                                           VideoCodecDemand demand) {
    if (!co_await QtConcurrent::run(flushToDisk, path)) {
        co_return VideoCheck::broken;
    }
    const QStringList arguments{QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-show_entries"),
                                QStringLiteral("stream=codec_type,codec_name:format=duration"),
                                QStringLiteral("-of"),
                                QStringLiteral("json"),
                                ffmpegFileUrl(path)};
    ProcessOptions limit;
    limit.timeLimit = std::chrono::seconds(60);
    const ProcessResult result = co_await runProcess(ffprobePath, arguments, limit);
    if (!result.started || result.crashed) {
        co_return VideoCheck::unknown;
    }
    if (result.exitCode != 0) {
        // ffprobe names what it cannot read; without a reason the tool itself is in doubt.
        co_return result.standardError.trimmed().isEmpty() ? VideoCheck::unknown
                                                           : VideoCheck::broken;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(result.standardOutput, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        co_return VideoCheck::unknown;
    }
    const QJsonObject probe = document.object();
    bool video = false;
    for (const QJsonValue stream : probe.value(QStringLiteral("streams")).toArray()) {
        if (isDemandedVideo(stream.toObject(), demand)) {
            video = true;
        }
    }
    const double duration = probe.value(QStringLiteral("format"))
                                .toObject()
                                .value(QStringLiteral("duration"))
                                .toString()
                                .toDouble();
    co_return (video && duration > 0) ? VideoCheck::playable : VideoCheck::broken;
}
