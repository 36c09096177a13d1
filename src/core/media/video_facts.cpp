/*
 * Reads a video's picture size, frame rate and whether it has sound from one ffprobe run. The
 * first video stream supplies size and rate, while any audio stream, before or after it, sets
 * hasSound. A failed probe or a file without a video stream gives an empty result.
 */
#include "core/media/video_facts.h"

#include "core/media/ffprobe_query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// "30/1", "30000/1001"; 0 for "0/0" and anything that is not a rate.
std::int64_t roundedRate(const QString& rate) {
    // "30000/1001" gives 29.97, rounded to 30; "0/0", a value without exactly one slash, or a rate
    // of 1000 or more gives 0.
    const QStringList parts = rate.split(u'/');
    if (parts.size() != 2) {
        return 0;
    }
    bool numeratorRead = false;
    bool denominatorRead = false;
    const double numerator = parts[0].toDouble(&numeratorRead);
    const double denominator = parts[1].toDouble(&denominatorRead);
    if (!numeratorRead || !denominatorRead || numerator <= 0 || denominator <= 0) {
        return 0;
    }
    const double perSecond = numerator / denominator;
    return std::isfinite(perSecond) && perSecond < 1000 ? std::llround(perSecond) : 0;
}

} // namespace

QCoro::Task<std::optional<VideoFacts>> probeVideoFacts(QString ffprobePath, QString path) {
    const QStringList selection{
        QStringLiteral("-show_entries"),
        QStringLiteral("stream=codec_type,width,height,avg_frame_rate,r_frame_rate")};
    const ProcessResult result = co_await queryFfprobe(ffprobePath, path, selection);
    if (!result.succeeded()) {
        co_return std::nullopt;
    }
    // Output that is not a JSON object yields an empty document, so no stream is found and the
    // result is empty.
    const QJsonDocument document = QJsonDocument::fromJson(result.standardOutput);
    std::optional<VideoFacts> facts;
    bool hasSound = false;
    for (const QJsonValue value : document.object().value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("audio")) {
            hasSound = true;
        } else if (type == QLatin1String("video") && !facts) {
            facts = VideoFacts{};
            facts->width = stream.value(QStringLiteral("width")).toInteger();
            facts->height = stream.value(QStringLiteral("height")).toInteger();
            // The average rate is what was recorded; a file cut off may lack it.
            facts->framesPerSecond =
                roundedRate(stream.value(QStringLiteral("avg_frame_rate")).toString());
            // r_frame_rate is consulted only when the average rate gives 0.
            if (facts->framesPerSecond == 0) {
                facts->framesPerSecond =
                    roundedRate(stream.value(QStringLiteral("r_frame_rate")).toString());
            }
        }
    }
    // Set after the loop because an audio stream may follow the video stream.
    if (facts) {
        facts->hasSound = hasSound;
    }
    co_return facts;
}
