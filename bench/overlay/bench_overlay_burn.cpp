// Burn-in cost against the fair baseline: the same input encoded with the same settings to the
// same output size with only the pad (same pixels, no text or boxes), measured side by side.
// Also what the burn spends outside ffmpeg: before it starts and between its end and the returned
// path.
//
// Usage: bench_overlay_burn [seconds=60] [runs=3] [sizes=1280x720,1920x1080]

#include "core/media/ffmpeg_locator.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/domain/overlay_geometry.h"

#include "support/sample_video.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Wall-clock seconds since the epoch, on the same clock as `date +%s.%N` in the wrapper script, so
// the two can be subtracted.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// For an even count this returns the upper middle value: for {2,4,1,3} it gives 3. An empty list
// gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Waits with no time limit. A non-zero exit or a failed finish prints ffmpeg's standard error and
// returns false, which makes main stop with code 1.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Both baselines share these encoder settings, so they differ only in the filter. "-y" lets every
// run overwrite the same baseline file.
QStringList encoderTail(const QString& output) {
    return {QStringLiteral("-c:v"),      QStringLiteral("libx264"),
            QStringLiteral("-preset"),   QStringLiteral("veryfast"),
            QStringLiteral("-crf"),      QStringLiteral("20"),
            QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"),      QStringLiteral("copy"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart"),
            QStringLiteral("-y"),        output};
}

// Turns every overlay flag on, so the burn draws all of its text and boxes.
EvidenceOverlayRequest fullRequest(const QString& input, int seconds) {
    EvidenceOverlayRequest request;
    request.inputPath = input;
    request.isReturnedProduct = true;
    request.orderNumber = QStringLiteral("ORD-2025-0001");
    request.shopName = QStringLiteral("Vantoro Shop");
    request.overlays.dateTime = request.overlays.evidenceBar = request.overlays.order =
        request.overlays.shopName = request.overlays.station = request.overlays.tracking =
            request.overlays.weight = true;
    request.startedAt = QDateTime::currentDateTime();
    request.stationName = QStringLiteral("Packing-01");
    request.trackingNumber = QStringLiteral("TH0001234567");
    request.currentWeightText = QStringLiteral("1.250 kg");
    // A reading every half second, as a busy scale gives them.
    for (int i = 0; i < seconds * 2; ++i) {
        request.weightTimeline.push_back(
            {std::chrono::microseconds(i * 500'000),
             QString::number(1.0 + 0.001 * i, 'f', 3) + QStringLiteral(" kg")});
    }
    return request;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args[1].toInt() : 60;
    const int runs = args.size() > 2 ? args[2].toInt() : 3;
    const QStringList sizes =
        (args.size() > 3 ? args[3] : QStringLiteral("1280x720,1920x1080")).split(u',');

    // The real binaries are resolved here. The wrapper script and both baselines call these paths
    // directly.
    const QString ffmpeg = QFileInfo(FfmpegLocator().ffmpegPath()).canonicalFilePath();
    const QString ffprobe = QFileInfo(FfmpegLocator().ffprobePath()).canonicalFilePath();
    QTemporaryDir work;
    // Temporary files of this process, and of children that honour TMPDIR, go under the work
    // directory.
    qputenv("TMPDIR", work.path().toUtf8());

    // ffmpeg behind a script that notes when it starts and ends.
    const QString marks = work.filePath(QStringLiteral("marks.txt"));
    // The locator built below from work/bin and the architecture is expected to find its tools in
    // this Resources/ffmpeg folder. That is how the service reaches the wrapper.
    const QString tools =
        work.filePath(QStringLiteral("Resources/ffmpeg/") + FfmpegLocator::defaultArchitecture());
    QDir().mkpath(tools);
    QDir().mkpath(work.filePath(QStringLiteral("bin")));
    // ffprobe is linked unchanged; only ffmpeg is wrapped.
    QFile::link(ffprobe, tools + QStringLiteral("/ffprobe"));
    {
        QFile script(tools + QStringLiteral("/ffmpeg"));
        script.open(QIODevice::WriteOnly);
        // The script appends a start time, runs the real ffmpeg with all its arguments, keeps the
        // exit code, appends an end time, and exits with that code. The service therefore still
        // sees ffmpeg's result. arg() fills only %1 and %2, so date's %s and %N stay as written.
        script.write(QStringLiteral("#!/bin/sh\ndate +%s.%N >> '%1'\n'%2' \"$@\"\nrc=$?\n"
                                    "date +%s.%N >> '%1'\nexit $rc\n")
                         .arg(marks, ffmpeg)
                         .toUtf8());
        script.close();
        // The owner needs the execute bit to run the script.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
    }
    VideoOverlayDependencies dependencies;
    dependencies.locator =
        FfmpegLocator(work.filePath(QStringLiteral("bin")), FfmpegLocator::defaultArchitecture());
    const VideoOverlayService service(std::move(dependencies));

    std::printf("%d s clips, 30 fps, %d runs each, medians in seconds\n", seconds, runs);
    std::printf("%-10s %8s %8s %8s %7s %9s %9s\n", "size", "burn", "pad", "plain", "ratio",
                "before", "after");
    for (const QString& size : sizes) {
        const QString clip = work.filePath(QStringLiteral("clip-%1.mp4").arg(size));
        const QStringList wh = size.split(u'x');
        const SampleVideoRun made = makeSampleVideo(clip,
                                                    {.size = {wh[0].toInt(), wh[1].toInt()},
                                                     .framesPerSecond = 30,
                                                     .durationSeconds = double(seconds),
                                                     .preset = QStringLiteral("veryfast"),
                                                     .pixelFormat = QStringLiteral("yuv420p"),
                                                     .sound = SampleVideo::Sound::tone,
                                                     .soundSampleRateHz = 48000},
                                                    -1);
        if (!made.made()) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", made.standardError.constData());
            return 1;
        }
        // The sidebar width comes from the same geometry the burn uses, so the pad baseline
        // produces the same frame size.
        const OverlayGeometry geometry = overlayGeometry(
            {wh[0].toInt(), wh[1].toInt()}, std::nullopt, QString(), EvidenceBar::shown);
        // Widens the frame on the left by the sidebar and rounds width and height up to even
        // numbers. A 1280-wide clip with a 301-pixel sidebar gives ceil(1581/2)*2 = 1582.
        const QString pad = QStringLiteral("pad=w=ceil((iw+%1)/2)*2:h=ceil(ih/2)*2:x=%1:y=0:"
                                           "color=0x000000,format=yuv420p")
                                .arg(geometry.sidebarWidth);
        const QString baselineOut = work.filePath(QStringLiteral("baseline.mp4"));
        const QStringList head{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                               QStringLiteral("error"), QStringLiteral("-i"), clip};

        std::vector<double> burns, pads, plains, befores, afters;
        for (int i = 0; i < runs; ++i) {
            // Each run burns a fresh copy of the clip, so every burn starts from the same file.
            const QString camera = work.filePath(QStringLiteral("camera.mp4"));
            QFile::remove(camera);
            QFile::copy(clip, camera);
            // Clearing the marks leaves only this run's start and end lines in the file.
            QFile::remove(marks);
            const double start = nowSeconds();
            const QString output =
                QCoro::waitFor(service.burnEvidenceOverlay(fullRequest(camera, seconds)));
            const double end = nowSeconds();
            QFile markFile(marks);
            markFile.open(QIODevice::ReadOnly);
            const QList<QByteArray> lines = markFile.readAll().trimmed().split('\n');
            // Exactly two lines means exactly one ffmpeg run. Any other count stops the benchmark,
            // because the before and after figures would be wrong.
            if (lines.size() != 2) {
                std::fprintf(stderr, "expected one ffmpeg run, marks: %d lines\n",
                             int(lines.size()));
                return 1;
            }
            burns.push_back(end - start);
            // "before" is the time from the call to ffmpeg's start. "after" is the time from
            // ffmpeg's end to the returned path.
            befores.push_back(lines[0].toDouble() - start);
            afters.push_back(end - lines[1].toDouble());
            QFile::remove(output);

            QElapsedTimer timer;
            timer.start();
            // The pad baseline applies only the pad filter. The plain baseline then encodes the
            // same input with no filter at all.
            if (!run(ffmpeg,
                     head + QStringList{QStringLiteral("-vf"), pad} + encoderTail(baselineOut))) {
                return 1;
            }
            pads.push_back(timer.nsecsElapsed() / 1e9);
            timer.restart();
            if (!run(ffmpeg, head + encoderTail(baselineOut))) {
                return 1;
            }
            plains.push_back(timer.nsecsElapsed() / 1e9);
        }
        // The ratio divides the burn median by the pad median: 30 s against 20 s prints 1.50.
        std::printf("%-10s %8.2f %8.2f %8.2f %7.2f %9.3f %9.3f\n", qPrintable(size), median(burns),
                    median(pads), median(plains), median(burns) / median(pads), median(befores),
                    median(afters));
        // Flushing lets each size's row appear as soon as it is done, even when the output is
        // piped.
        std::fflush(stdout);
    }
    return 0;
}
