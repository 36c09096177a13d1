/*
 * Judges a finished MP4 in two separate ways. holdsNoPicture walks the file's top-level boxes
 * itself to spot a recording that never received media. checkFinishedVideo fsyncs the file on a
 * worker thread, then asks ffprobe for stream codecs and the container duration, returning unknown
 * where the tool rather than the file is in doubt.
 */
#include "core/media/video_check.h"

#include "core/media/ffprobe_query.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <fcntl.h>
#include <unistd.h>

namespace {

// False when the file cannot be opened or fsync fails; checkFinishedVideo then reports broken
// without probing.
bool flushToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

// With h264 demanded, a video stream of any other codec does not count.
bool isDemandedVideo(const QJsonObject& stream, VideoCodecDemand demand) {
    if (stream.value(QStringLiteral("codec_type")).toString() != QLatin1String("video")) {
        return false;
    }
    return demand == VideoCodecDemand::anyVideo ||
           stream.value(QStringLiteral("codec_name")).toString() == QLatin1String("h264");
}

} // namespace

bool holdsNoPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 length = file.size();
    qint64 at = 0;
    while (at < length) {
        if (!file.seek(at)) {
            return false;
        }
        const QByteArray head = file.read(16);
        if (head.size() < 8) {
            return false;
        }
        const auto byte = [&head](int i) { return quint64(quint8(head[i])); };
        // Each box starts with a big-endian 32-bit size and a four-character type; size 1 means a
        // 64-bit size follows in bytes 8 to 15, size 0 means the box runs to the end of the file.
        quint64 size = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        const QByteArray type = head.mid(4, 4);
        qint64 headerLength = 8;
        if (size == 1) {
            if (head.size() < 16) {
                return false;
            }
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = (size << 8) | byte(i);
            }
            headerLength = 16;
        } else if (size == 0) {
            size = quint64(length - at);
        }
        // This check also guarantees the walk advances by at least 8 bytes each turn and never
        // past the end.
        if (size < quint64(headerLength) || size > quint64(length - at)) {
            return false;
        }
        const bool header = type == "ftyp" || type == "moov" || type == "free" || type == "skip" ||
                            type == "styp" || type == "sidx" || type == "mfra";
        // An mdat of exactly its header (8 bytes, or 16 with a long size) holds no media; a single
        // byte of data makes the function return false.
        const bool emptyData = type == "mdat" && size == quint64(headerLength);
        if (!header && !emptyData) {
            return false;
        }
        at += qint64(size);
    }
    return true;
}

QCoro::Task<VideoCheck> checkFinishedVideo(QString ffprobePath, QString path,
                                           VideoCodecDemand demand) {
    if (!co_await QtConcurrent::run(flushToDisk, path)) {
        co_return VideoCheck::broken;
    }
    const QStringList selection{QStringLiteral("-show_entries"),
                                QStringLiteral("stream=codec_type,codec_name:format=duration")};
    const ProcessResult result = co_await queryFfprobe(ffprobePath, path, selection);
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
    // ffprobe gives the duration as a string such as "12.345000"; a missing or unreadable value
    // reads as 0, which makes the file broken.
    const double duration = probe.value(QStringLiteral("format"))
                                .toObject()
                                .value(QStringLiteral("duration"))
                                .toString()
                                .toDouble();
    co_return (video && duration > 0) ? VideoCheck::playable : VideoCheck::broken;
}
