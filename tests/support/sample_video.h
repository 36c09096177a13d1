#pragma once

// Short synthetic videos made by the real ffmpeg from its test pictures, for tests and benchmarks
// that need a real file where a camera would have left one.

#include "core/media/ffmpeg_locator.h"

#include <QProcess>
#include <QSize>
#include <QStringList>

struct SampleVideo {
    enum class Sound { none, tone };
    // As the camera writes while it records: fragments a cut-off file still plays up to.
    enum class Layout { whole, fragmented };

    QSize size{320, 240};
    int framesPerSecond = 10;
    double durationSeconds = 1;
    // ffmpeg's test source: "testsrc2", or "testsrc" (which also draws odd sizes).
    QString picture = QStringLiteral("testsrc2");
    QString videoCodec = QStringLiteral("libx264");
    // Empty: the encoder's own.
    QString preset = QStringLiteral("ultrafast");
    QString pixelFormat;
    // Extra encoder options after the codec's, such as {"-crf", "20"}.
    QStringList videoOptions;
    // A filter over the picture, such as noise to give the encoder real work; empty for none.
    QString videoFilter;
    Sound sound = Sound::none;
    int soundSampleRateHz = 44100;
    Layout layout = Layout::whole;
};

// How the ffmpeg run went: finished with exit code 0 is a made video.
struct SampleVideoRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardError;

    bool made() const { return finished && exitCode == 0; }
};

inline QStringList sampleVideoArguments(const QString& path, const SampleVideo& video) {
    QStringList arguments{QStringLiteral("-hide_banner"),
                          QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-y"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("%1=size=%2x%3:rate=%4")
                              .arg(video.picture)
                              .arg(video.size.width())
                              .arg(video.size.height())
                              .arg(video.framesPerSecond)};
    if (video.sound == SampleVideo::Sound::tone) {
        arguments
            << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
            << QStringLiteral("sine=frequency=440:sample_rate=%1").arg(video.soundSampleRateHz);
    }
    arguments << QStringLiteral("-t") << QString::number(video.durationSeconds);
    if (!video.videoFilter.isEmpty()) {
        arguments << QStringLiteral("-vf") << video.videoFilter;
    }
    arguments << QStringLiteral("-c:v") << video.videoCodec;
    if (!video.preset.isEmpty()) {
        arguments << QStringLiteral("-preset") << video.preset;
    }
    arguments << video.videoOptions;
    if (!video.pixelFormat.isEmpty()) {
        arguments << QStringLiteral("-pix_fmt") << video.pixelFormat;
    }
    if (video.sound == SampleVideo::Sound::tone) {
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac");
    }
    if (video.layout == SampleVideo::Layout::fragmented) {
        arguments << QStringLiteral("-movflags") << QStringLiteral("frag_keyframe+empty_moov")
                  << QStringLiteral("-f") << QStringLiteral("mp4");
    }
    arguments << path;
    return arguments;
}

// Writes the video to `path` (replacing what is there) with the ffmpeg the program would use.
inline SampleVideoRun makeSampleVideo(const QString& path, const SampleVideo& video = {},
                                      int timeoutMs = 60'000) {
    QProcess ffmpeg;
    ffmpeg.start(FfmpegLocator().ffmpegPath(), sampleVideoArguments(path, video));
    SampleVideoRun run;
    run.finished = ffmpeg.waitForFinished(timeoutMs) && ffmpeg.exitStatus() == QProcess::NormalExit;
    run.exitCode = run.finished ? ffmpeg.exitCode() : -1;
    run.standardError = ffmpeg.readAllStandardError();
    return run;
}
