/*
 * Turns the compression settings and a recording's length into a bitrate plan, builds ffmpeg's
 * argument list from that plan, and reads ffmpeg's progress lines back into a fraction done and a
 * time left. planCompression runs first, because compressionArguments takes its rates, height cap
 * and encoder. Progress goes to standard output through -progress pipe:1, and
 * parseCompressionProgress reads those lines one at a time. Both functions clamp the duration to
 * the same 1 to 86400 seconds.
 */
#include "features/compression/domain/compression_command.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kLongestSeconds = 86400;
constexpr double kMinimumVideoKbps = 300;
constexpr double kMaximumVideoKbps = 50000;

// std::llround rounds halves away from zero, so 3658.5 becomes 3659; the callers pass values that
// are already clamped or bounded.
std::int64_t roundHalfAwayFromZero(double value) {
    return static_cast<std::int64_t>(std::llround(value));
}

QString kbps(std::int64_t value) {
    return QString::number(value) + QLatin1Char('k');
}

} // namespace

QString compressionEncoderName(CompressionHardware hardware) {
    switch (hardware) {
    case CompressionHardware::nvidia:
        return QStringLiteral("h264_nvenc");
    case CompressionHardware::intel:
        return QStringLiteral("h264_qsv");
    case CompressionHardware::videoToolbox:
        return QStringLiteral("h264_videotoolbox");
    case CompressionHardware::software:
        break;
    }
    // Software, and any value outside the enumerators, falls through to libx264.
    return QStringLiteral("libx264");
}

CompressionPlan planCompression(std::int64_t durationSeconds, const CompressionSettings& settings,
                                std::optional<std::int64_t> sourceVideoKbps) {
    CompressionPlan plan;
    plan.durationSeconds = std::clamp<std::int64_t>(durationSeconds, 1, kLongestSeconds);
    const double audioKbps =
        settings.removeAudio ? 0.0 : static_cast<double>(settings.audioBitrateKbps);
    // Megabytes times 8192 gives kilobits, and 96% of that is spread over the seconds, less the
    // audio rate. For 25 MB, 60 s and 96 kbps audio: 25*8192*0.96/60 = 3276.8, and 3276.8 - 96 =
    // 3180.8.
    const double video = static_cast<double>(settings.targetSizeMb) * 8192.0 * 0.96 /
                             static_cast<double>(plan.durationSeconds) -
                         audioKbps;
    // 3180.8 rounds to 3181; 600 s with the same settings gives 231.68, which is raised to 300.
    plan.videoKbps = roundHalfAwayFromZero(std::clamp(video, kMinimumVideoKbps, kMaximumVideoKbps));
    // A known positive source rate can push the rate below the 300 floor, so a 200 kbps source
    // gives 200. A zero or negative source rate is ignored.
    if (sourceVideoKbps && *sourceVideoKbps > 0) {
        plan.videoKbps = std::min(plan.videoKbps, *sourceVideoKbps);
    }
    // For 3181, the maxrate is 3658 and the bufsize is 6362.
    plan.maxrateKbps = roundHalfAwayFromZero(static_cast<double>(plan.videoKbps) * 1.15);
    plan.bufsizeKbps = 2 * plan.videoKbps;
    switch (settings.resolution) {
    case CompressionResolution::p1080:
        plan.heightLimit = 1080;
        break;
    case CompressionResolution::p720:
        plan.heightLimit = 720;
        break;
    case CompressionResolution::p480:
        plan.heightLimit = 480;
        break;
    case CompressionResolution::automatic:
        // Picks the height from the final rate, so the 300 kbps floor gets 480.
        plan.heightLimit = plan.videoKbps < 800 ? 480 : plan.videoKbps < 1600 ? 720 : 1080;
        break;
    }
    plan.encoder = compressionEncoderName(settings.hardware);
    return plan;
}

QStringList compressionArguments(const QString& sourcePath, const QString& outputPath,
                                 const CompressionSettings& settings, const CompressionPlan& plan) {
    // Maps the first video stream and any audio streams (the ? lets a silent source pass). The
    // scale filter caps the height at heightLimit without enlarging, and -2 keeps the width even
    // and in proportion. The preset is looked up by its enumerator's position.
    QStringList arguments{
        QStringLiteral("-hide_banner"),
        // Each line tagged with its level: a failure is told by its error lines, not by the input
        // description printed before them.
        QStringLiteral("-loglevel"),
        QStringLiteral("level+info"),
        QStringLiteral("-y"),
        QStringLiteral("-i"),
        sourcePath,
        QStringLiteral("-map"),
        QStringLiteral("0:v:0"),
        QStringLiteral("-map"),
        QStringLiteral("0:a?"),
        QStringLiteral("-vf"),
        QStringLiteral("scale=-2:'min(%1,ih)'").arg(plan.heightLimit),
        QStringLiteral("-c:v"),
        plan.encoder,
        QStringLiteral("-preset"),
        QString::fromLatin1(kCompressionPresetNames[static_cast<std::size_t>(settings.preset)]),
        QStringLiteral("-b:v"),
        kbps(plan.videoKbps),
        QStringLiteral("-maxrate"),
        kbps(plan.maxrateKbps),
        QStringLiteral("-bufsize"),
        kbps(plan.bufsizeKbps),
    };
    if (settings.removeAudio) {
        arguments << QStringLiteral("-an");
    } else {
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
                  << kbps(settings.audioBitrateKbps);
    }
    // The output path must stay last; -progress pipe:1 feeds parseCompressionProgress.
    arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart")
              << QStringLiteral("-progress") << QStringLiteral("pipe:1")
              << QStringLiteral("-nostats") << outputPath;
    return arguments;
}

std::optional<CompressionProgress> parseCompressionProgress(QByteArrayView line,
                                                            std::int64_t durationSeconds,
                                                            std::int64_t elapsedMs) {
    static constexpr QByteArrayView kKey = "out_time_ms=";
    if (!line.startsWith(kKey)) {
        return std::nullopt;
    }
    QByteArrayView value = line.sliced(kKey.size());
    while (!value.isEmpty() && (value.back() == '\r' || value.back() == '\n')) {
        value.chop(1);
    }
    bool whole = false;
    const qlonglong microseconds = value.toByteArray().toLongLong(&whole);
    // A value that isn't a whole number counts as nothing written, so it gives progress 0 instead
    // of no result.
    const double written = whole ? static_cast<double>(microseconds) : 0.0;
    const double total =
        static_cast<double>(std::clamp<std::int64_t>(durationSeconds, 1, kLongestSeconds)) * 1e6;
    CompressionProgress progress;
    progress.progress = std::clamp(written / total, 0.0, 1.0);
    // Scales the elapsed time by the share still to do: 30000000 µs of 120 s is 0.25, and 10000 ms
    // elapsed gives 10000*0.75/0.25 = 30000 ms. At 1% or less the estimate stays empty rather than
    // dividing by a tiny fraction.
    if (progress.progress > 0.01) {
        progress.remaining = std::chrono::milliseconds(std::llround(
            static_cast<double>(elapsedMs) * (1.0 - progress.progress) / progress.progress));
    }
    return progress;
}
