// Compression of a synthetic 720p recording through the application, against a plain ffmpeg run
// of the same command.
//
//   bench_compression [seconds, default 60] [target MB, default 10] [preset, default medium]
//
// Prints: the copy's size against the target size, and the application's time against the time
// of ffmpeg started by hand with the same arguments (alternating; BENCH_ROUNDS rounds, default 1).
#include "core/media/ffmpeg_locator.h"
#include "features/compression/data/source_video_rate.h"
#include "features/compression/data/video_compression_service.h"
#include "features/compression/domain/compression_command.h"
#include "features/recordings/data/recording_file_guard.h"

#include "support/sample_video.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    const int targetMb = argc > 2 ? QByteArray(argv[2]).toInt() : 10;
    const QByteArray presetName = argc > 3 ? QByteArray(argv[3]) : QByteArray("medium");

    const int kRounds = qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0
                            ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                            : 1;
    QTemporaryDir scratch;
    const QString root = scratch.filePath(QStringLiteral("recordings"));
    const QString folder = root + QStringLiteral("/2025/01/01/TH1");
    QDir().mkpath(folder);
    const QString source = folder + QStringLiteral("/Vantoro_20250101_080000.mp4");
    const QString ffmpeg = FfmpegLocator().ffmpegPath();
    QElapsedTimer timer;
    timer.start();
    // Moving noise over a test picture, so that the encoder has real work, as with a camera.
    if (!makeSampleVideo(source,
                         {.size = {1280, 720},
                          .framesPerSecond = 30,
                          .durationSeconds = double(seconds),
                          .preset = QStringLiteral("veryfast"),
                          .videoOptions = {QStringLiteral("-crf"), QStringLiteral("20")},
                          .videoFilter = QStringLiteral("noise=alls=6:allf=t"),
                          .sound = SampleVideo::Sound::tone},
                         -1)
             .made()) {
        std::fprintf(stderr, "could not make the source video\n");
        return 1;
    }
    std::printf("source: %d s 1280x720, %.1f MB (made in %.1f s)\n", seconds,
                QFileInfo(source).size() / 1048576.0, timer.nsecsElapsed() / 1e9);

    CompressionSettings settings;
    settings.targetSizeMb = targetMb;
    for (std::size_t i = 0; i < kCompressionPresetNames.size(); ++i) {
        if (presetName == kCompressionPresetNames[i]) {
            settings.preset = static_cast<CompressionPreset>(i);
        }
    }
    Recording recording;
    recording.uuid = QStringLiteral("bench");
    recording.localPath = source;
    recording.durationSeconds = seconds;
    // The application caps the copy's video rate at the source's; the plain run is asked the same.
    const std::optional<std::int64_t> sourceKbps =
        await(probeSourceVideoKbps(FfmpegLocator().ffprobePath(), source));
    const CompressionPlan plan = planCompression(seconds, settings, sourceKbps);
    const QString plainOutput = folder + QStringLiteral("/plain.mp4");
    const QStringList plainArguments = compressionArguments(source, plainOutput, settings, plan);

    VideoCompressionService service(
        FfmpegLocator(), [root]() -> QCoro::Task<QStringList> { co_return QStringList{root}; });
    double appSeconds = 0;
    double plainSeconds = 0;
    qint64 appSize = 0;
    qint64 plainSize = 0;
    int progressCalls = 0;
    for (int round = 0; round < kRounds; ++round) {
        timer.restart();
        QProcess plain;
        plain.start(ffmpeg, plainArguments);
        plain.waitForFinished(-1);
        plainSeconds += timer.nsecsElapsed() / 1e9;
        plainSize = QFileInfo(plainOutput).size();

        timer.restart();
        const CompressionResult result = await(
            service.compress(recording, settings,
                             [&progressCalls](double, std::optional<std::chrono::milliseconds>) {
                                 ++progressCalls;
                             }),
            // A long run on a busy machine, not a hang: the plain run above had no limit either.
            std::chrono::hours(2));
        appSeconds += timer.nsecsElapsed() / 1e9;
        appSize = result.sizeBytes;
    }
    const double target = targetMb * 1048576.0;
    std::printf("target %d MB (%.0f bytes), video %lldk, height limit %d, preset %s\n", targetMb,
                target, static_cast<long long>(plan.videoKbps), plan.heightLimit,
                presetName.constData());
    // What the command asks of ffmpeg: its "k" is 1000 bits, while the plan counts 8192 of them
    // in a megabyte and keeps 4% in hand, so the copy aims at 93.75% of the target.
    const double asked = (plan.videoKbps + (settings.removeAudio ? 0 : settings.audioBitrateKbps)) *
                         1000.0 * static_cast<double>(plan.durationSeconds) / 8;
    std::printf("copy: %.2f MB = %.1f%% of the target (%.1f%% of %d x 10^6 bytes; %.1f%% of the "
                "%.0f bytes the command asks for); plain ffmpeg: %.2f MB\n",
                appSize / 1048576.0, 100.0 * appSize / target, 100.0 * appSize / (targetMb * 1e6),
                targetMb, 100.0 * appSize / asked, asked, plainSize / 1048576.0);
    std::printf("time: application %.2f s, plain ffmpeg %.2f s (mean of %d), ratio %.3f; %d "
                "progress calls\n",
                appSeconds / kRounds, plainSeconds / kRounds, kRounds, appSeconds / plainSeconds,
                progressCalls / kRounds);
    return 0;
}
