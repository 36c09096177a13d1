/*
 * Reads a video bit rate in kbit/s from ffprobe's JSON output. probeSourceVideoKbps asks ffprobe
 * only for the first video stream's bit_rate and the format's bit_rate, then parses the answer
 * with videoKbpsFromProbe. A failed run, bad JSON or a missing or non-positive rate gives nullopt,
 * never an error.
 */
#include "features/compression/data/source_video_rate.h"

#include "core/media/ffprobe_query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// ffprobe writes rates as decimal text in bit/s.
std::optional<std::int64_t> kbpsOf(const QJsonValue& value) {
    bool number = false;
    // A non-string value converts to empty text, which fails the parse.
    const qlonglong bitsPerSecond = value.toString().toLongLong(&number);
    if (!number || bitsPerSecond <= 0) {
        return std::nullopt;
    }
    // Rounds to the nearest kbit/s. For example, 2,500,600 bit/s gives 2501, and 400 bit/s rounds
    // to 0 and is raised to 1, so a positive rate never becomes zero.
    return std::max<std::int64_t>(1, std::llround(static_cast<double>(bitsPerSecond) / 1000.0));
}

} // namespace

std::optional<std::int64_t> videoKbpsFromProbe(const QByteArray& ffprobeJson) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(ffprobeJson, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject probe = document.object();
    const QJsonArray streams = probe.value(QStringLiteral("streams")).toArray();
    if (streams.isEmpty()) {
        return std::nullopt;
    }
    // Only the first stream is read; the stream rate wins, and the format rate is used when the
    // stream's is missing or not positive.
    if (const auto stream = kbpsOf(streams.first().toObject().value(QStringLiteral("bit_rate")))) {
        return stream;
    }
    return kbpsOf(
        probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("bit_rate")));
}

QCoro::Task<std::optional<std::int64_t>> probeSourceVideoKbps(QString ffprobePath, QString path) {
    const QStringList selection{QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                QStringLiteral("-show_entries"),
                                QStringLiteral("stream=bit_rate:format=bit_rate")};
    const ProcessResult result = co_await queryFfprobe(ffprobePath, path, selection);
    // A failed ffprobe run means no rate, not an error.
    if (!result.succeeded()) {
        co_return std::nullopt;
    }
    co_return videoKbpsFromProbe(result.standardOutput);
}
