/*
 * Exercises video compression from the planning helpers up to whole batches. The pure functions
 * come first: they plan rates, build ffmpeg arguments, read progress lines, probe a source's rate
 * and pick a failure cause. Next is VideoCompressionService, which runs one ffmpeg over one
 * recording. After it comes CompressionController, which runs a batch, writes each row's
 * compression and sync status and posts notices. Start-up repair of interrupted work is tested
 * last. Each test gets a fresh RecordingsLibraryFixture; many swap ffmpeg for a shell body through
 * FakeFfmpeg or wrap the repository in ScriptedRecordingRepository to fail or hold chosen writes,
 * then check the copy and work files, the stored row and the controller state.
 */
#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/media/video_check.h"
#include "core/process/process_error.h"
#include "features/compression/data/source_video_rate.h"
#include "features/compression/data/video_compression_service.h"
#include "features/compression/domain/compression_command.h"
#include "features/compression/domain/ffmpeg_failure_cause.h"
#include "features/compression/presentation/compression_controller.h"
#include "features/recordings/data/interrupted_work_repair.h"
#include "features/recordings/data/recording_file_guard.h"
#include "features/recordings/presentation/recordings_format.h"

#include "support/fake_ffmpeg.h"
#include "support/file_digest.h"
#include "support/gate.h"
#include "support/process_children.h"
#include "support/recordings_library_fixture.h"
#include "support/sample_video.h"
#include "support/scripted_recording_repository.h"
#include "support/test_support.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Parses an ISO date with milliseconds, such as 2025-02-01T10:00:00.000, into the time a fixture
// recording is stamped with; malformed text gives an invalid QDateTime rather than an error.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Rethrows a captured failure to read its text: an AppError gives its message and anything else
// gives a fixed marker, so a message comparison fails visibly instead of an exception escaping the
// test.
QString messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("<not an application error>");
    }
}

// Settings for fast runs: a 1 MB target keeps the planned rate low and the ultrafast preset keeps
// real encodes short; every other field keeps the CompressionSettings default.
CompressionSettings quickSettings() {
    CompressionSettings s;
    s.targetSizeMb = 1;
    s.preset = CompressionPreset::ultrafast;
    return s;
}

// Fake ffmpeg bodies.
const QByteArray kWritesCopy = "printf 'out_time_ms=500000\\nprogress=continue\\n'\n"
                               "printf 'copy' > \"$out\"\nexit 0\n";
// Reports progress, then runs until it is ended; inputs without "slow" in their path finish.
const QByteArray kSlowRuns =
    "case \"$src\" in *slow*) ;; *) printf copy > \"$out\"; exit 0;; esac\n"
    "printf partial > \"$out\"\n"
    "while :; do printf 'out_time_ms=100000\\n'; sleep 0.05; done\n";

} // namespace

// Root source that parks on the gate before yielding the one folder, so a test can cancel while
// the service is still resolving its recordings roots and only then let it go on.
QCoro::Task<QStringList> gatedRoot(Gate* gate, QString folder) {
    co_await gate->wait();
    co_return QStringList{folder};
}

// QTest runs the private slots in declaration order, calling init before and cleanup after each
// test and each _data slot first to fill the rows its test is run with.
class TestCompression : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void argumentsFollowTheSettings_data();
    void argumentsFollowTheSettings();
    void progressLines_data();
    void progressLines();
    void videoRateNeverAboveTheSource_data();
    void videoRateNeverAboveTheSource();
    void sourceRateFromTheProbe_data();
    void sourceRateFromTheProbe();

    void realFfmpegMakesTheCopy();
    void realFfmpegReadsTheSourceRate();
    void copyNotSmallerIsDiscarded_data();
    void copyNotSmallerIsDiscarded();
    void unknownEncoderFails();
    void refusedSources_data();
    void refusedSources();
    void failedRuns_data();
    void failedRuns();
    void cancelEndsFfmpeg();
    void missingFfmpegKeepsTheOldCopy();
    void cancelWhilePreparingStartsNoFfmpeg();

    void batchCompressesAndQueues();
    void busyAndEmptyRequestsAreDropped();
    void cancelDuringTheSecondOfThree();
    void cancelDuringADatabaseWrite();
    void failedQueueMarkKeepsTheCopy();
    void failedCompressedWriteRemovesTheCopy();
    void failedCompressedWriteOverAnEarlierCopyKeepsIt();
    void failedCompressingWriteEndsTheBatch();
    void interruptedRowsAreReset();
    void recompressionKeepsTheEarlierCopy_data();
    void recompressionKeepsTheEarlierCopy();
    void killedCompressionLeftoversGoAtTheNextStart_data();
    void killedCompressionLeftoversGoAtTheNextStart();

    void failureCauses_data();
    void failureCauses();
    void failedCompressionToldByItsCause_data();
    void failedCompressionToldByItsCause();
    void replacedCopyWhoseRowWriteFailedIsToldAsItIs_data();
    void replacedCopyWhoseRowWriteFailedIsToldAsItIs();
    void refusedWhileBusyIsTold_data();
    void refusedWhileBusyIsTold();

private:
    // Owns the recordings folder, the outside folder and the repository of the current test; init
    // replaces it each time so no row or file carries over to the next test.
    std::unique_ptr<RecordingsLibraryFixture> fx_;

    // The lambda captures the folder by value, not fx_, so the coroutine it returns stays valid
    // whenever the service calls it; the list always holds just this one folder.
    VideoCompressionService::RootSource root() const {
        const QString folder = fx_->root();
        return [folder]() -> QCoro::Task<QStringList> { co_return QStringList{folder}; };
    }
    // Builds a service on the given locator over this test's folder; empty limits take the
    // service's defaults, while some tests shorten the stall limit or the terminate grace to keep
    // waits short.
    std::shared_ptr<VideoCompressionService> service(const FfmpegLocator& locator,
                                                     CompressionRunLimits limits = {}) const {
        return std::make_shared<VideoCompressionService>(locator, root(), limits);
    }
    // What a synthetic video gives a compression to do.
    enum class Source {
        // Noise stored at a high rate, as a camera's picture is: a copy comes out much smaller.
        rich,
        // A plain test picture stored at a low rate: a copy cannot come out smaller.
        lean,
    };
    // Each kind of synthetic video is encoded once and copied where a recording needs it: the
    // rows only read it, and encoding the noise is most of their work.
    QTemporaryDir samples_;
    // Maps a key such as 2-rich.mp4 to the encoded file inside samples_; sampleVideo fills it on
    // first demand.
    QHash<QString, QString> samplePaths_;
    // Encodes a 640x360, 25 fps video with a tone once per length and kind, then hands out the
    // same path again. The rich kind adds temporal noise at strength 30, which needs a high rate
    // to store. A failed encode aborts the whole run with qFatal, since no row that needs the
    // video could work.
    QString sampleVideo(int seconds, Source source) {
        const QString key =
            QStringLiteral("%1-%2.mp4").arg(seconds).arg(source == Source::rich ? "rich" : "lean");
        if (!samplePaths_.contains(key)) {
            const QString path = samples_.filePath(key);
            if (!makeSampleVideo(path, {.size = {640, 360},
                                        .framesPerSecond = 25,
                                        .durationSeconds = double(seconds),
                                        .videoFilter = source == Source::rich
                                                           ? QStringLiteral("noise=alls=30:allf=t")
                                                           : QString(),
                                        .sound = SampleVideo::Sound::tone})
                     .made()) {
                qFatal("could not make the synthetic video");
            }
            samplePaths_.insert(key, path);
        }
        return samplePaths_.value(key);
    }
    // A real short video with sound in the recordings folder, indexed.
    Recording syntheticRecording(const QString& uuid, const QString& tracking, int seconds = 2,
                                 Source source = Source::rich) {
        Recording r =
            fx_->fileVideo(uuid, tracking, at("2025-02-01T10:00:00.000").addSecs(seconds));
        RecordingsLibraryFixture::write(
            r.localPath, RecordingsLibraryFixture::read(sampleVideo(seconds, source)));
        r.durationSeconds = seconds;
        r.fileSize = QFileInfo(r.localPath).size();
        await(fx_->repository()->insert(r));
        return r;
    }
    // Searches the 1000 most recent rows for the uuid; when none matches it returns a default
    // Recording, whose empty fields make later comparisons fail rather than crash.
    Recording row(const QString& uuid) {
        const auto list = await(fx_->repository()->getRecent(1000));
        for (const Recording& r : *list) {
            if (r.uuid == uuid) {
                return r;
            }
        }
        return {};
    }
    // Each controller reads the same fixed settings. changes counts recordingsChanged calls and
    // notices collects notice texts, each only when a pointer is given; no logger is set.
    std::unique_ptr<CompressionController>
    controller(std::shared_ptr<RecordingRepository> repo,
               std::shared_ptr<VideoCompressionService> s, int* changes = nullptr,
               CompressionSettings settings = quickSettings(), QStringList* notices = nullptr) {
        return std::make_unique<CompressionController>(CompressionControllerDependencies{
            .repository = std::move(repo),
            .service = std::move(s),
            .settings = [settings] { return settings; },
            .recordingsChanged =
                [changes] {
                    if (changes) {
                        ++*changes;
                    }
                },
            .logger = nullptr,
            .notice =
                [notices](QString text) {
                    if (notices) {
                        *notices << text;
                    }
                },
        });
    }
};

// A fresh fixture for every test, so each starts with an empty repository and empty folders.
void TestCompression::init() {
    fx_ = std::make_unique<RecordingsLibraryFixture>();
}

// Destroys the fixture after each test, before the next init builds another.
void TestCompression::cleanup() {
    fx_.reset();
}

// The expected video rates fit 196608 kbit spread over the duration less the audio rate, then
// bounded. Over 60 s, 196608 / 60 = 3276.8 and minus 96 gives 3181. Over 600 s the 231.68 left is
// raised to the floor of 300, and over 1 s it is capped at 50000. maxrate is 1.15 times the rate
// (3181 × 1.15 = 3658.15 gives 3658) and bufsize twice it.
void TestCompression::argumentsFollowTheSettings_data() {
    QTest::addColumn<int>("targetMb");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("removeAudio");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("hardware");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("expected");
    // Fixed leading arguments: no banner, level-tagged info logging, overwrite allowed, the first
    // video stream and any audio stream mapped, then the filter chain after -vf.
    const QString head = QStringLiteral(
        "-hide_banner -loglevel level+info -y -i /r/v.mp4 -map 0:v:0 -map 0:a? -vf ");
    // Progress goes to stdout as key=value lines for parseCompressionProgress, and the output is
    // the copy's path derived from the input's, here /r/v.compressed.mp4.
    const QString tail =
        QStringLiteral(" -movflags +faststart -progress pipe:1 -nostats /r/v.compressed.mp4");
    const QString aac = QStringLiteral(" -c:a aac -b:a 96k");
    // Assembles one expected command. The scale keeps the aspect with an even width (-2) and never
    // enlarges past the input height; encoder, preset, the three rate arguments and the audio part
    // follow.
    auto line = [&](const char* scale, const char* encoder, const char* preset, const char* rates,
                    const QString& audio) {
        return head +
               QStringLiteral("scale=-2:'min(%1,ih)' -c:v %2 -preset %3 %4")
                   .arg(QLatin1String(scale), QLatin1String(encoder), QLatin1String(preset),
                        QLatin1String(rates)) +
               audio + tail;
    };
    // Resolution, hardware and preset are given as the enum values as ints. With resolution 0 the
    // height follows the rate: 3181 kbit/s keeps 1080, 1542 and 819 give 720, and 300 gives 480.
    QTest::newRow("25 MB, 60 s") << 25 << 60 << false << 0 << 0 << 2
                                 << line("1080", "libx264", "medium",
                                         "-b:v 3181k -maxrate 3658k -bufsize 6362k", aac);
    QTest::newRow("25 MB, 120 s") << 25 << 120 << false << 0 << 0 << 2
                                  << line("720", "libx264", "medium",
                                          "-b:v 1542k -maxrate 1773k -bufsize 3084k", aac);
    // Removing audio drops the aac arguments for -an and leaves all 196608 kbit to the picture:
    // 196608 / 240 = 819.2 gives 819, and 819 × 1.15 = 941.85 gives 942.
    QTest::newRow("25 MB, 240 s, no audio")
        << 25 << 240 << true << 0 << 0 << 2
        << line("720", "libx264", "medium", "-b:v 819k -maxrate 942k -bufsize 1638k",
                QStringLiteral(" -an"));
    QTest::newRow("25 MB, 600 s: the floor")
        << 25 << 600 << false << 0 << 0 << 2
        << line("480", "libx264", "medium", "-b:v 300k -maxrate 345k -bufsize 600k", aac);
    QTest::newRow("0 s counts as 1: the ceiling")
        << 25 << 0 << false << 0 << 0 << 2
        << line("1080", "libx264", "medium", "-b:v 50000k -maxrate 57500k -bufsize 100000k", aac);
    // 196608 / 500 = 393.2 minus the 83 kbit/s audio gives 310, and 310 × 1.15 = 356.5 rounds up
    // to 357; the hardware value 1 selects h264_nvenc and preset 0 ultrafast.
    QTest::newRow("maxrate half rounds up, 500 s, 83 kbit/s audio")
        << 25 << 500 << false << 3 << 1 << 0
        << line("480", "h264_nvenc", "ultrafast", "-b:v 310k -maxrate 357k -bufsize 620k",
                QStringLiteral(" -c:a aac -b:a 83k"));
    // Resolution 2 caps the height at 720 even though 3181 kbit/s alone would keep 1080.
    QTest::newRow("p720, intel, fast")
        << 25 << 60 << false << 2 << 2 << 1
        << line("720", "h264_qsv", "fast", "-b:v 3181k -maxrate 3658k -bufsize 6362k", aac);
    // Resolution 1 keeps 1080 at 300 kbit/s, where resolution 0 over the same 600 s gives 480.
    QTest::newRow("p1080, videoToolbox, veryslow")
        << 25 << 600 << false << 1 << 3 << 3
        << line("1080", "h264_videotoolbox", "veryslow", "-b:v 300k -maxrate 345k -bufsize 600k",
                aac);
}

// Builds the settings from the row, plans for the duration and compares the joined argument list
// with the expected command; neither path is touched on disk.
void TestCompression::argumentsFollowTheSettings() {
    QFETCH(int, targetMb);
    QFETCH(int, seconds);
    QFETCH(bool, removeAudio);
    QFETCH(int, resolution);
    QFETCH(int, hardware);
    QFETCH(int, preset);
    QFETCH(QString, expected);
    CompressionSettings s;
    s.targetSizeMb = targetMb;
    s.removeAudio = removeAudio;
    s.resolution = static_cast<CompressionResolution>(resolution);
    s.hardware = static_cast<CompressionHardware>(hardware);
    s.preset = static_cast<CompressionPreset>(preset);
    // No column carries the audio rate, so the single row that needs 83 kbit/s is recognised by
    // its tag.
    if (QByteArray(QTest::currentDataTag()).contains("83 kbit/s")) {
        s.audioBitrateKbps = 83;
    }
    const CompressionPlan plan = planCompression(seconds, s);
    QCOMPARE(
        compressionArguments(QStringLiteral("/r/v.mp4"), compressedCopyPath("/r/v.mp4"), s, plan)
            .join(u' '),
        expected);
}

// The out_time_ms value is divided by seconds × 1,000,000, so 1500000 over 3 s gives 0.5. The
// remaining times fit 1000 × (1 − p) / p ms with the third argument of 1000, as 1000 × 0.5 / 0.5 =
// 1000. No estimate is given at exactly 1%, but one is given just above it: 1000 × 0.99 / 0.01 ≈
// 99000.
void TestCompression::progressLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("isProgress");
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("remainingMs"); // -1: none
    QTest::newRow("half way") << QByteArray("out_time_ms=1500000") << 3 << true << 0.5 << 1000;
    QTest::newRow("not a number") << QByteArray("out_time_ms=N/A") << 3 << true << 0.0 << -1;
    QTest::newRow("negative") << QByteArray("out_time_ms=-40000") << 3 << true << 0.0 << -1;
    QTest::newRow("exactly 1%") << QByteArray("out_time_ms=1000000") << 100 << true << 0.01 << -1;
    QTest::newRow("just above 1%")
        << QByteArray("out_time_ms=1000001") << 100 << true << 0.01000001 << 99000;
    // 9000000 over 3 s would be 3.0; progress is capped at 1.0 with nothing remaining.
    QTest::newRow("beyond the end") << QByteArray("out_time_ms=9000000") << 3 << true << 1.0 << 0;
    // Only the out_time_ms key counts: out_time_us with the same value is not taken as progress at
    // all.
    QTest::newRow("other key") << QByteArray("out_time_us=1500000") << 3 << false << 0.0 << -1;
    // A trailing carriage return is dropped before the number is read, so the line parses as the
    // plain half-way one.
    QTest::newRow("carriage return")
        << QByteArray("out_time_ms=1500000\r") << 3 << true << 0.5 << 1000;
}

// A missing result must match a row marked not progress, and nothing more is checked then;
// progress is compared within 1e-9 because the 1% values are not exact in floating point.
void TestCompression::progressLines() {
    QFETCH(QByteArray, line);
    QFETCH(int, seconds);
    QFETCH(bool, isProgress);
    QFETCH(double, progress);
    QFETCH(int, remainingMs);
    const auto parsed = parseCompressionProgress(line, seconds, 1000);
    QCOMPARE(parsed.has_value(), isProgress);
    if (!parsed) {
        return;
    }
    QVERIFY(qAbs(parsed->progress - progress) < 1e-9);
    QCOMPARE(parsed->remaining ? int(parsed->remaining->count()) : -1, remainingMs);
}

// The source rate caps the planned video rate, and the height follows the capped rate: 6000
// replaces what 13 s alone would ask, and 1000 also drops the height to 720. A source below the
// floor wins (250, with 250 × 1.15 = 287.5 rounding to 288 and height 480), while over 600 s the
// floor of 300 stays below a source of 800.
void TestCompression::videoRateNeverAboveTheSource_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("sourceKbps"); // 0: not known
    QTest::addColumn<int>("videoKbps");
    QTest::addColumn<int>("maxrateKbps");
    QTest::addColumn<int>("heightLimit");
    // 25 MB over 13 s would ask for 15028 kbit/s, far above what the camera stored.
    QTest::newRow("13 s, source not known") << 13 << 0 << 15028 << 17282 << 1080;
    QTest::newRow("13 s, source at 6000") << 13 << 6000 << 6000 << 6900 << 1080;
    QTest::newRow("13 s, source at 1000: a lower height too") << 13 << 1000 << 1000 << 1150 << 720;
    QTest::newRow("13 s, source below the floor") << 13 << 250 << 250 << 288 << 480;
    QTest::newRow("60 s, source above the target's rate") << 60 << 9000 << 3181 << 3658 << 1080;
    QTest::newRow("600 s, the floor below the source") << 600 << 800 << 300 << 345 << 480;
}

// Plans with default settings, passing the source rate only where the row knows one; each row also
// checks that bufsize is twice the planned video rate.
void TestCompression::videoRateNeverAboveTheSource() {
    QFETCH(int, seconds);
    QFETCH(int, sourceKbps);
    QFETCH(int, videoKbps);
    QFETCH(int, maxrateKbps);
    QFETCH(int, heightLimit);
    const CompressionPlan plan =
        planCompression(seconds, CompressionSettings{},
                        sourceKbps > 0 ? std::optional<std::int64_t>(sourceKbps) : std::nullopt);
    QCOMPARE(plan.videoKbps, videoKbps);
    QCOMPARE(plan.maxrateKbps, maxrateKbps);
    QCOMPARE(plan.bufsizeKbps, 2 * videoKbps);
    QCOMPARE(plan.heightLimit, heightLimit);
}

// The video stream's bit_rate is preferred and rounded to kbit/s, 1739916 giving 1740; the
// format's rate is used when the stream has none or an unreadable one. An empty streams list gives
// no rate even though the format has one, as do zero rates and output that is not JSON.
void TestCompression::sourceRateFromTheProbe_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("kbps"); // 0: none
    QTest::newRow("the stream's rate")
        << QByteArray(R"({"streams":[{"bit_rate":"1739916"}],"format":{"bit_rate":"1821172"}})")
        << 1740;
    QTest::newRow("no stream rate: the file's")
        << QByteArray(R"({"streams":[{}],"format":{"bit_rate":"1821172"}})") << 1821;
    QTest::newRow("stream rate not a number")
        << QByteArray(R"({"streams":[{"bit_rate":"N/A"}],"format":{"bit_rate":"900000"}})") << 900;
    QTest::newRow("no video stream")
        << QByteArray(R"({"streams":[],"format":{"bit_rate":"1821172"}})") << 0;
    QTest::newRow("rates of zero")
        << QByteArray(R"({"streams":[{"bit_rate":"0"}],"format":{"bit_rate":"0"}})") << 0;
    QTest::newRow("not JSON") << QByteArray("Invalid data found when processing input") << 0;
}

// A missing rate is compared as 0, matching the 0 the rows use for none.
void TestCompression::sourceRateFromTheProbe() {
    QFETCH(QByteArray, json);
    QFETCH(int, kbps);
    const std::optional<std::int64_t> rate = videoKbpsFromProbe(json);
    QCOMPARE(rate.value_or(0), std::int64_t(kbps));
}

// Runs the real ffprobe on a 2 s lean sample. The whole file's rate in kbit/s is its bytes × 8,
// over 2 s, over 1000; the video stream alone must be above zero and below that, since the tone
// track shares the file.
void TestCompression::realFfmpegReadsTheSourceRate() {
    const Recording r =
        syntheticRecording(QStringLiteral("u1"), QStringLiteral("TH1"), 2, Source::lean);
    const std::optional<std::int64_t> rate =
        await(probeSourceVideoKbps(FfmpegLocator().ffprobePath(), r.localPath));
    QVERIFY(rate);
    // The picture's share of the whole file's rate: above nothing, below the whole.
    const std::int64_t wholeKbps = QFileInfo(r.localPath).size() * 8 / 2 / 1000;
    QVERIFY2(*rate > 0 && *rate < wholeKbps, qPrintable(QString::number(*rate)));
}

// A video already stored lean (a short parcel, a target far above its size) gives a copy no
// smaller than itself, even at its own rate: the copy is removed, the recording stays as it is,
// the shop is told why, and a recording meant for upload goes up with its video.
void TestCompression::copyNotSmallerIsDiscarded_data() {
    // queued asks for upload; hadCopy first gives the recording a three-byte earlier copy marked
    // compressed, so the discarded run is a recompression.
    QTest::addColumn<bool>("queued");
    QTest::addColumn<bool>("hadCopy");
    QTest::newRow("compress") << false << false;
    QTest::newRow("compress before upload") << true << false;
    QTest::newRow("compressed again") << false << true;
}

// The notice must open with one of two Thai prefixes, chosen by whether an earlier copy existed,
// contain the source size as RecordingsFormat::bytes writes it, and end with one of two Thai
// endings; it is posted once, led by the tracking TH1.
void TestCompression::copyNotSmallerIsDiscarded() {
    QFETCH(bool, queued);
    QFETCH(bool, hadCopy);
    Recording r = syntheticRecording(QStringLiteral("u1"), QStringLiteral("TH1"), 2, Source::lean);
    const QString copy = compressedCopyPath(r.localPath);
    if (hadCopy) {
        RecordingsLibraryFixture::write(copy, "old");
        // Marks the row compressed with the three-byte copy, then rereads it so the controller is
        // given the row as stored.
        await(fx_->repository()->updateCompression(
            {CompressionStatusWords::compressed, r.uuid, copy, 3}));
        r = row(r.uuid);
    }
    const QString before = sha256HexOf(r.localPath);
    const std::int64_t sourceBytes = QFileInfo(r.localPath).size();
    // The default target (25 MB) and sound at a higher rate than the video's own.
    CompressionSettings settings;
    settings.preset = CompressionPreset::ultrafast;
    settings.audioBitrateKbps = 320;
    QStringList notices;
    int changes = 0;
    auto c = controller(fx_->repository(), service(FfmpegLocator()), &changes, settings, &notices);
    // The await returns only after the whole batch has finished, so the state, rows and files
    // checked below are final.
    await(c->enqueue({r}, queued ? QueueForUpload::Yes : QueueForUpload::No));

    // A copy that is not smaller resets the job to none with the reason in error; it is not
    // counted as failed.
    const CompressionJobState job = c->state().value(r.uuid);
    QCOMPARE(job.status, CompressionStatusWords::none);
    const QString why = job.error.value_or(QString());
    QVERIFY2(why.startsWith(hadCopy ? QStringLiteral("ไม่ได้บีบอัดใหม่: ไฟล์ที่บีบอัดได้ ")
                                    : QStringLiteral("ไม่ได้บีบอัด: ไฟล์ที่บีบอัดได้ ")),
             qPrintable(why));
    QVERIFY2(
        why.contains(QStringLiteral(" ไม่เล็กกว่าไฟล์ต้นฉบับ ") + RecordingsFormat::bytes(sourceBytes)),
        qPrintable(why));
    QVERIFY2(why.endsWith(hadCopy ? QStringLiteral("จึงใช้ไฟล์บีบอัดเดิมต่อไป")
                                  : QStringLiteral("จึงใช้ไฟล์ต้นฉบับต่อไป")),
             qPrintable(why));
    QCOMPARE(notices, QStringList{QStringLiteral("TH1 ") + why});

    // An earlier copy stays, and the recording with it; without one the recording stays as it was.
    const Recording stored = row(r.uuid);
    QCOMPARE(stored.compressionStatus,
             hadCopy ? CompressionStatusWords::compressed : CompressionStatusWords::none);
    QCOMPARE(stored.compressedPath, hadCopy ? std::optional(copy) : std::nullopt);
    QCOMPARE(stored.compressedSize, hadCopy ? std::optional<std::int64_t>(3) : std::nullopt);
    // The upload request is honoured though no copy was kept: a queued recording goes pending with
    // its own video.
    QCOMPARE(stored.syncStatus, queued ? SyncStatusWords::pending : SyncStatusWords::localOnly);
    QCOMPARE(QFileInfo::exists(copy), hadCopy);
    if (hadCopy) {
        QCOMPARE(RecordingsLibraryFixture::read(copy), QByteArray("old"));
    }
    QVERIFY(!QFileInfo::exists(compressionWorkPath(r.localPath)));
    QCOMPARE(sha256HexOf(r.localPath), before);
    // The "compressing" write and the outcome were both announced.
    QCOMPARE(changes, 2);
    QVERIFY(!c->isBusy());
}

// Runs the real ffmpeg on a 2 s rich sample with the 1 MB target. The result must name the copy
// beside the source, match the size on disk and be below the source. The last progress report must
// be exactly 1.0, the source byte-identical afterwards and the service idle again.
void TestCompression::realFfmpegMakesTheCopy() {
    const Recording r = syntheticRecording(QStringLiteral("u1"), QStringLiteral("TH1"));
    const QString before = sha256HexOf(r.localPath);
    QList<double> seen;
    auto compression = service(FfmpegLocator());
    const CompressionResult result = await(compression->compress(
        r, quickSettings(),
        [&seen](double p, std::optional<std::chrono::milliseconds>) { seen << p; }));
    QCOMPARE(result.path, compressedCopyPath(r.localPath));
    QVERIFY(result.sizeBytes > 0);
    QVERIFY(result.sizeBytes < QFileInfo(r.localPath).size());
    QCOMPARE(result.sizeBytes, QFileInfo(result.path).size());
    QCOMPARE(seen.last(), 1.0);
    QCOMPARE(sha256HexOf(r.localPath), before);
    QVERIFY(!compression->isRunning());
}

// Asks the real ffmpeg for the VideoToolbox encoder, which this run expects to be absent; the
// failure message must name the encoder and no copy may be left.
void TestCompression::unknownEncoderFails() {
    const Recording r = syntheticRecording(QStringLiteral("u1"), QStringLiteral("TH1"), 1);
    CompressionSettings s = quickSettings();
    s.hardware = CompressionHardware::videoToolbox;
    const auto failure = failureOf(service(FfmpegLocator())->compress(r, s, {}));
    QVERIFY(failure);
    QVERIFY2(messageOf(failure).contains(QStringLiteral("videotoolbox"), Qt::CaseInsensitive),
             qPrintable(messageOf(failure)));
    QVERIFY(!QFileInfo::exists(compressedCopyPath(r.localPath)));
}

// Each kind spoils the source in one way: the file deleted, a path in the outside folder, a
// symlink in the recordings folder pointing outside, or the bare path -f, which ffmpeg would read
// as an option. Each must be refused with its message before ffmpeg starts.
void TestCompression::refusedSources_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing" << kCompressionSourceMissingMessage;
    QTest::newRow("outside") << "outside" << kOutsideRecordingsMessage;
    QTest::newRow("a link") << "link" << kNotAVideoFileMessage;
    QTest::newRow("an option-like relative path") << "option" << kOutsideRecordingsMessage;
}

void TestCompression::refusedSources() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    FakeFfmpeg fake(kWritesCopy);
    Recording r =
        fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"), at("2025-02-01T10:00:00.000"));
    const QString elsewhere = fx_->outside() + QStringLiteral("/v.mp4");
    RecordingsLibraryFixture::write(elsewhere, "x");
    if (kind == QStringLiteral("missing")) {
        QFile::remove(r.localPath);
    } else if (kind == QStringLiteral("outside")) {
        r.localPath = elsewhere;
    } else if (kind == QStringLiteral("link")) {
        QFile::remove(r.localPath);
        QFile::link(elsewhere, r.localPath);
    } else {
        r.localPath = QStringLiteral("-f");
    }
    const auto failure = failureOf(service(fake.locator())->compress(r, quickSettings(), {}));
    QVERIFY(failure);
    QCOMPARE(messageOf(failure), message);
    // runsFor counts the shell ffmpeg's runs for one input path; neither the recording's path nor
    // the outside file may have been run at all.
    QCOMPARE(FakeFfmpeg::runsFor(r.localPath) + FakeFfmpeg::runsFor(elsewhere), 0);
}

// Each body fails ffmpeg in one way, paired with the message the service must report. That is the
// last stderr line trimmed, a fixed text when no copy was written, the exit code, the signal, or
// the Thai watchdog text when progress stops. The last row prints to stderr only if the stale work
// file planted by the test survived to the start, so a bare exit code message proves it was
// removed.
void TestCompression::failedRuns_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("exit 1 after a partial copy")
        << QByteArray("printf partial > \"$out\"; echo '  Conversion failed!  ' >&2; exit 1")
        << QStringLiteral("Conversion failed!");
    QTest::newRow("exit 0 without a copy")
        << QByteArray("exit 0") << QStringLiteral("ffmpeg ended without writing the copy");
    QTest::newRow("disk full")
        << QByteArray("printf part > \"$out\"; echo 'No space left on device' >&2; exit 228")
        << QStringLiteral("No space left on device");
    QTest::newRow("crash") << QByteArray("printf part > \"$out\"; kill -SEGV $$")
                           << QStringLiteral("ffmpeg was ended by signal 11");
    // exec replaces the shell with sleep, so no progress line ever comes; the 400 ms stall limit
    // set in the body ends it.
    QTest::newRow("hang: the watchdog ends it")
        << QByteArray("printf part > \"$out\"; exec sleep 30")
        << QStringLiteral("ffmpeg ไม่ตอบสนอง จึงหยุดการบีบอัด");
    QTest::newRow("a stale half-made copy is gone before the start")
        << QByteArray("[ -e \"$out\" ] && echo 'stale copy still there' >&2; exit 3")
        << QStringLiteral("ffmpeg ended with exit code 3");
}

// An earlier copy reading old and a stale work file are planted before each run; the copy must
// still read old afterwards, the work file must be gone and the source still present.
void TestCompression::failedRuns() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeFfmpeg fake(body);
    const Recording r =
        fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"), at("2025-02-01T10:00:00.000"));
    RecordingsLibraryFixture::write(compressedCopyPath(r.localPath), "old");
    RecordingsLibraryFixture::write(compressionWorkPath(r.localPath), "stale");
    const auto failure = failureOf(
        service(fake.locator(), {.progressStallLimit = 400ms})->compress(r, quickSettings(), {}));
    QVERIFY(failure);
    QCOMPARE(messageOf(failure), message);
    // Whatever ffmpeg wrote went under the work name and is gone; the copy's name is untouched.
    QCOMPARE(RecordingsLibraryFixture::read(compressedCopyPath(r.localPath)), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(compressionWorkPath(r.localPath)));
    QVERIFY(QFileInfo::exists(r.localPath));
    // QTRY waits until the children are reaped; the exec'd sleep of the hang row must not outlive
    // its ffmpeg.
    QTRY_COMPARE(childProcesses(QStringLiteral("ffmpeg")).size(), 0);
    QTRY_COMPARE(childProcesses(QStringLiteral("sleep")).size(), 0);
}

void TestCompression::cancelEndsFfmpeg() {
    // Ignores the terminate signal, so only the kill after the grace time ends it.
    FakeFfmpeg fake("trap '' TERM; printf part > \"$out\"\n"
                    "while :; do printf 'out_time_ms=100000\\n'; sleep 0.05; done");
    const Recording r =
        fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"), at("2025-02-01T10:00:00.000"));
    // The 200 ms grace keeps the wait before the kill short, since this body ignores the terminate
    // signal.
    auto compression = service(fake.locator(), {.terminateGrace = 200ms});
    std::exception_ptr failure;
    bool done = false;
    int progressCalls = 0;
    // launch runs the coroutine without blocking and hands its outcome to the second lambda; the
    // counter goes in by pointer so the progress callback still reaches it after the lambda's
    // frame is gone.
    launch(
        [](std::shared_ptr<VideoCompressionService> s, Recording rec, int* calls) -> QCoro::Task<> {
            auto count = [calls](double, std::optional<std::chrono::milliseconds>) { ++*calls; };
            co_await s->compress(rec, quickSettings(), count);
        }(compression, r, &progressCalls),
        [&](std::exception_ptr e) {
            failure = e;
            done = true;
        });
    // Waits for a progress line so the cancel hits a running ffmpeg rather than the preparation
    // before it.
    QTRY_VERIFY(progressCalls > 0);
    QVERIFY(compression->isRunning());
    compression->cancel();
    QTRY_VERIFY(done);
    // A cancelled compress ends in a failure, and neither the copy's name nor the work name is
    // left beside the video.
    QVERIFY(failure);
    QVERIFY(!QFileInfo::exists(compressedCopyPath(r.localPath)));
    QVERIFY(!QFileInfo::exists(compressionWorkPath(r.localPath)));
    QTRY_COMPARE(childProcesses(QStringLiteral("ffmpeg")).size(), 0);
}

// A locator pointing into an empty temporary folder finds no ffmpeg. The run fails with a message
// naming ffmpeg and the row is marked failed. The copy planted under the copy's name beforehand is
// still there, and the controller is idle again.
void TestCompression::missingFfmpegKeepsTheOldCopy() {
    QTemporaryDir empty;
    const FfmpegLocator nowhere(empty.filePath(QStringLiteral("bin")), QStringLiteral("none"));
    const Recording r = fx_->addRecording(QStringLiteral("u1"), QStringLiteral("TH1"),
                                          at("2025-02-01T10:00:00.000"));
    const QString copy = compressedCopyPath(r.localPath);
    RecordingsLibraryFixture::write(copy, "old");
    auto c = controller(fx_->repository(), service(nowhere));
    await(c->enqueue({r}));
    const CompressionJobState job = c->state().value(QStringLiteral("u1"));
    QCOMPARE(job.status, CompressionStatusWords::failed);
    QVERIFY2(job.error.value_or(QString()).contains(QStringLiteral("ffmpeg")),
             qPrintable(job.error.value_or(QString())));
    QCOMPARE(row(QStringLiteral("u1")).compressionStatus, CompressionStatusWords::failed);
    QVERIFY(QFileInfo::exists(copy));
    QVERIFY(!c->isBusy());
}

// The gated root holds the service before it knows its folders; cancel is issued while it waits
// and the gate opened only after. On resuming the service must see the cancel and fail without
// running ffmpeg or writing a copy.
void TestCompression::cancelWhilePreparingStartsNoFfmpeg() {
    FakeFfmpeg fake(kWritesCopy);
    const Recording r =
        fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"), at("2025-02-01T10:00:00.000"));
    Gate gate;
    const QString folder = fx_->root();
    auto compression = std::make_shared<VideoCompressionService>(
        fake.locator(), [&gate, folder] { return gatedRoot(&gate, folder); });
    bool done = false;
    std::exception_ptr failure;
    launch(
        [](std::shared_ptr<VideoCompressionService> s, Recording rec) -> QCoro::Task<> {
            co_await s->compress(rec, quickSettings(), {});
        }(compression, r),
        [&](std::exception_ptr e) {
            failure = e;
            done = true;
        });
    // One waiter on the gate shows the service is parked inside the root source.
    QTRY_COMPARE(gate.waiting(), 1);
    compression->cancel();
    gate.open();
    QTRY_VERIFY(done);
    QVERIFY(failure);
    QCOMPARE(FakeFfmpeg::runsFor(r.localPath), 0);
    QVERIFY(!QFileInfo::exists(compressedCopyPath(r.localPath)));
}

// Two 1 s rich samples compressed with the real ffmpeg and queued for upload: each row must end
// compressed and pending, naming the copy with its true size, and each job must report progress
// 1.0.
void TestCompression::batchCompressesAndQueues() {
    const Recording a = syntheticRecording(QStringLiteral("a"), QStringLiteral("TA"), 1);
    const Recording b = syntheticRecording(QStringLiteral("b"), QStringLiteral("TB"), 1);
    int changes = 0;
    auto c = controller(fx_->repository(), service(FfmpegLocator()), &changes);
    // At least one stateChanged per status write is expected, so four or more for two recordings.
    QSignalSpy published(c.get(), &CompressionController::stateChanged);
    await(c->enqueue({a, b}, QueueForUpload::Yes));
    QVERIFY(!c->isBusy());
    // Each recording's "compressing" write and its outcome.
    QCOMPARE(changes, 4);
    for (const QString& uuid : {QStringLiteral("a"), QStringLiteral("b")}) {
        const Recording stored = row(uuid);
        QCOMPARE(stored.compressionStatus, CompressionStatusWords::compressed);
        QCOMPARE(stored.syncStatus, SyncStatusWords::pending);
        QCOMPARE(stored.compressedPath.value_or(QString()), compressedCopyPath(stored.localPath));
        QCOMPARE(stored.compressedSize.value_or(0), QFileInfo(*stored.compressedPath).size());
        QCOMPARE(c->state().value(uuid).status, CompressionStatusWords::compressed);
        QCOMPARE(c->state().value(uuid).progress, 1.0);
    }
    QVERIFY(published.count() >= 4);
}

// An empty batch returns at once without becoming busy. While the slow recording's endless run
// goes on, a second batch is refused. It starts no ffmpeg, gets no job state and is not queued for
// upload.
void TestCompression::busyAndEmptyRequestsAreDropped() {
    FakeFfmpeg fake(kSlowRuns);
    const Recording slow = fx_->addRecording(QStringLiteral("slow"), QStringLiteral("slow"),
                                             at("2025-02-01T10:00:00.000"));
    const Recording other = fx_->addRecording(QStringLiteral("other"), QStringLiteral("other"),
                                              at("2025-02-01T11:00:00.000"));
    auto c = controller(fx_->repository(), service(fake.locator()));
    await(c->enqueue({}));
    QVERIFY(!c->isBusy());
    bool done = false;
    // done turns true on the busyChanged that leaves the controller idle, which here comes only
    // after the cancel.
    connect(c.get(), &CompressionController::busyChanged, this, [&] { done = !c->isBusy(); });
    // Not awaited, so the slow batch is still running when the next enqueue arrives; the
    // controller is already busy when launch returns.
    launch(c->enqueue({slow}), [](std::exception_ptr) {});
    QVERIFY(c->isBusy());
    QTRY_VERIFY(c->state().value(QStringLiteral("slow")).progress > 0);
    await(c->enqueue({other}, QueueForUpload::Yes));
    QCOMPARE(FakeFfmpeg::runsFor(other.localPath), 0);
    QVERIFY(!c->state().contains(QStringLiteral("other")));
    c->cancel();
    QTRY_VERIFY(done);
    QCOMPARE(row(QStringLiteral("other")).syncStatus, SyncStatusWords::localOnly);
    QCOMPARE(row(QStringLiteral("other")).compressionStatus, CompressionStatusWords::none);
}

// kSlowRuns finishes every input whose path lacks slow, so the first recording completes and only
// slow2 hangs. Cancelling then leaves the second at none with no error and no copy; the third is
// neither started nor given a state.
void TestCompression::cancelDuringTheSecondOfThree() {
    FakeFfmpeg fake(kSlowRuns);
    const Recording first = fx_->addRecording(QStringLiteral("1"), QStringLiteral("fast1"),
                                              at("2025-02-01T10:00:00.000"));
    const Recording second = fx_->addRecording(QStringLiteral("2"), QStringLiteral("slow2"),
                                               at("2025-02-01T11:00:00.000"));
    const Recording third = fx_->addRecording(QStringLiteral("3"), QStringLiteral("fast3"),
                                              at("2025-02-01T12:00:00.000"));
    auto c = controller(fx_->repository(), service(fake.locator()));
    bool done = false;
    launch(c->enqueue({first, second, third}), [](std::exception_ptr) {});
    connect(c.get(), &CompressionController::busyChanged, this, [&] { done = !c->isBusy(); });
    QTRY_VERIFY(c->state().value(QStringLiteral("2")).progress > 0);
    c->cancel();
    QTRY_VERIFY(done);
    QCOMPARE(c->state().value(QStringLiteral("1")).status, CompressionStatusWords::compressed);
    const CompressionJobState cancelled = c->state().value(QStringLiteral("2"));
    QCOMPARE(cancelled.status, CompressionStatusWords::none);
    QVERIFY(!cancelled.error.has_value());
    QVERIFY(!c->state().contains(QStringLiteral("3")));
    QCOMPARE(row(QStringLiteral("1")).compressionStatus, CompressionStatusWords::compressed);
    QCOMPARE(row(QStringLiteral("2")).compressionStatus, CompressionStatusWords::none);
    QCOMPARE(row(QStringLiteral("3")).compressionStatus, CompressionStatusWords::none);
    QVERIFY(!QFileInfo::exists(compressedCopyPath(second.localPath)));
    QCOMPARE(FakeFfmpeg::runsFor(third.localPath), 0);
}

// The scripted repository holds the first compressing write on the gate. A cancel there must keep
// ffmpeg from starting, return the job and row to none and skip the second recording entirely.
void TestCompression::cancelDuringADatabaseWrite() {
    FakeFfmpeg fake(kWritesCopy);
    const Recording first =
        fx_->addRecording(QStringLiteral("1"), QStringLiteral("T1"), at("2025-02-01T10:00:00.000"));
    const Recording second =
        fx_->addRecording(QStringLiteral("2"), QStringLiteral("T2"), at("2025-02-01T11:00:00.000"));
    auto repo = std::make_shared<ScriptedRecordingRepository>(fx_->repository());
    Gate gate;
    // Returning an empty Step leaves every other write alone; only the compressing write waits on
    // the gate first.
    repo->beforeCompressionUpdate =
        [&gate](const CompressionUpdate& u) -> ScriptedRecordingRepository::Step {
        if (u.status != CompressionStatusWords::compressing) {
            return {};
        }
        return [&gate]() { return gate.wait(); };
    };
    auto c = controller(repo, service(fake.locator()));
    bool done = false;
    connect(c.get(), &CompressionController::busyChanged, this, [&] { done = !c->isBusy(); });
    launch(c->enqueue({first, second}), [](std::exception_ptr) {});
    // One waiter means the first recording's compressing write is held, before any ffmpeg run.
    QTRY_COMPARE(gate.waiting(), 1);
    c->cancel();
    gate.open();
    QTRY_VERIFY(done);
    QCOMPARE(FakeFfmpeg::runsFor(first.localPath), 0);
    QCOMPARE(c->state().value(QStringLiteral("1")).status, CompressionStatusWords::none);
    QCOMPARE(row(QStringLiteral("1")).compressionStatus, CompressionStatusWords::none);
    QVERIFY(!c->state().contains(QStringLiteral("2")));
}

// Marking for upload fails after the copy is made and recorded: the compression outcome stands,
// the row stays localOnly and the copy is kept.
void TestCompression::failedQueueMarkKeepsTheCopy() {
    FakeFfmpeg fake(kWritesCopy);
    const Recording r =
        fx_->addRecording(QStringLiteral("1"), QStringLiteral("T1"), at("2025-02-01T10:00:00.000"));
    auto repo = std::make_shared<ScriptedRecordingRepository>(fx_->repository());
    // The throw makes every sync status write fail; co_return is only there to make the lambda a
    // coroutine.
    repo->beforeSyncStatusUpdate = []() -> QCoro::Task<> {
        throw StateError(QStringLiteral("disk I/O error"));
        co_return;
    };
    auto c = controller(repo, service(fake.locator()));
    await(c->enqueue({r}, QueueForUpload::Yes));
    QCOMPARE(c->state().value(QStringLiteral("1")).status, CompressionStatusWords::compressed);
    const Recording stored = row(QStringLiteral("1"));
    QCOMPARE(stored.compressionStatus, CompressionStatusWords::compressed);
    QCOMPARE(stored.syncStatus, SyncStatusWords::localOnly);
    QVERIFY(QFileInfo::exists(compressedCopyPath(r.localPath)));
}

// The compressed outcome's write fails with no earlier copy to fall back on. The new copy is
// removed, job and row become failed with the error prefixed Bad state, and nothing is queued.
void TestCompression::failedCompressedWriteRemovesTheCopy() {
    FakeFfmpeg fake(kWritesCopy);
    const Recording r =
        fx_->addRecording(QStringLiteral("1"), QStringLiteral("T1"), at("2025-02-01T10:00:00.000"));
    auto repo = std::make_shared<ScriptedRecordingRepository>(fx_->repository());
    repo->beforeCompressionUpdate =
        [](const CompressionUpdate& u) -> ScriptedRecordingRepository::Step {
        if (u.status != CompressionStatusWords::compressed) {
            return {};
        }
        return []() -> QCoro::Task<> {
            throw StateError(QStringLiteral("database is locked"));
            co_return;
        };
    };
    auto c = controller(repo, service(fake.locator()));
    await(c->enqueue({r}, QueueForUpload::Yes));
    const CompressionJobState job = c->state().value(QStringLiteral("1"));
    QCOMPARE(job.status, CompressionStatusWords::failed);
    QCOMPARE(job.error.value_or(QString()), QStringLiteral("Bad state: database is locked"));
    QCOMPARE(row(QStringLiteral("1")).compressionStatus, CompressionStatusWords::failed);
    QCOMPARE(row(QStringLiteral("1")).syncStatus, SyncStatusWords::localOnly);
    QVERIFY(!QFileInfo::exists(compressedCopyPath(r.localPath)));
}

// The new copy took the earlier copy's name, which the row names still: a failed write of the new
// size must not remove the only copy there is.
void TestCompression::failedCompressedWriteOverAnEarlierCopyKeepsIt() {
    FakeFfmpeg fake(kWritesCopy);
    const Recording r =
        fx_->addRecording(QStringLiteral("1"), QStringLiteral("T1"), at("2025-02-01T10:00:00.000"));
    const QString copy = compressedCopyPath(r.localPath);
    {
        QFile earlier(copy);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // The row names a seven-byte earlier copy; after the run the file must be the new one (size
    // not 7) while the row still names the copy's path as compressed.
    await(fx_->repository()->updateCompression(
        {CompressionStatusWords::compressed, r.uuid, copy, 7}));
    auto repo = std::make_shared<ScriptedRecordingRepository>(fx_->repository());
    int compressedWrites = 0;
    repo->beforeCompressionUpdate =
        [&compressedWrites](const CompressionUpdate& u) -> ScriptedRecordingRepository::Step {
        // Only the first compressed write fails; the second, which names the replaced copy,
        // passes, so compressedWrites ends at 2.
        if (u.status != CompressionStatusWords::compressed || ++compressedWrites > 1) {
            return {};
        }
        return []() -> QCoro::Task<> {
            throw StateError(QStringLiteral("database is locked"));
            co_return;
        };
    };
    auto c = controller(repo, service(fake.locator()));
    await(c->enqueue({row(QStringLiteral("1"))}));
    QCOMPARE(compressedWrites, 2);
    QVERIFY(QFileInfo(copy).isFile());
    QVERIFY(QFileInfo(copy).size() != 7);
    const Recording after = row(QStringLiteral("1"));
    QCOMPARE(after.compressionStatus, CompressionStatusWords::compressed);
    QCOMPARE(after.compressedPath.value_or(QString()), copy);
}

// The compressing write fails before ffmpeg. The enqueue itself ends in a failure, the first job
// is failed and the second never gets a state, and the controller is idle. Clearing the hook then
// shows the next batch is taken.
void TestCompression::failedCompressingWriteEndsTheBatch() {
    FakeFfmpeg fake(kWritesCopy);
    const Recording first =
        fx_->addRecording(QStringLiteral("1"), QStringLiteral("T1"), at("2025-02-01T10:00:00.000"));
    const Recording second =
        fx_->addRecording(QStringLiteral("2"), QStringLiteral("T2"), at("2025-02-01T11:00:00.000"));
    auto repo = std::make_shared<ScriptedRecordingRepository>(fx_->repository());
    repo->beforeCompressionUpdate =
        [](const CompressionUpdate& u) -> ScriptedRecordingRepository::Step {
        if (u.status != CompressionStatusWords::compressing) {
            return {};
        }
        return []() -> QCoro::Task<> {
            throw StateError(QStringLiteral("disk I/O error"));
            co_return;
        };
    };
    auto c = controller(repo, service(fake.locator()));
    const auto failure = failureOf(c->enqueue({first, second}));
    QVERIFY(failure);
    QVERIFY(!c->isBusy());
    QCOMPARE(c->state().value(QStringLiteral("1")).status, CompressionStatusWords::failed);
    QVERIFY(!c->state().contains(QStringLiteral("2")));
    QCOMPARE(FakeFfmpeg::runsFor(first.localPath), 0);
    // The next batch is taken again.
    repo->beforeCompressionUpdate = {};
    await(c->enqueue({second}));
    QCOMPARE(c->state().value(QStringLiteral("2")).status, CompressionStatusWords::compressed);
}

// Two rows are left compressing as a cut-off run would leave them: one with no earlier copy, one
// naming a five-byte earlier copy. Building the controller alone resets them, the first to none
// and the second back to compressed with that copy.
void TestCompression::interruptedRowsAreReset() {
    const Recording r =
        fx_->addRecording(QStringLiteral("1"), QStringLiteral("T1"), at("2025-02-01T10:00:00.000"));
    await(fx_->repository()->updateCompression(
        {CompressionStatusWords::compressing, r.uuid, {}, {}}));
    const Recording again =
        fx_->addRecording(QStringLiteral("2"), QStringLiteral("T2"), at("2025-02-01T11:00:00.000"));
    const QString earlier = compressedCopyPath(again.localPath);
    await(fx_->repository()->updateCompression(
        {CompressionStatusWords::compressing, again.uuid, earlier, 5}));
    FakeFfmpeg fake(kWritesCopy);
    auto c = controller(fx_->repository(), service(fake.locator()));
    // Statements run in order, so any later read sees the reset.
    QCOMPARE(row(QStringLiteral("1")).compressionStatus, CompressionStatusWords::none);
    // A run over an earlier copy had kept it: the recording is compressed with it again.
    const Recording kept = row(QStringLiteral("2"));
    QCOMPARE(kept.compressionStatus, CompressionStatusWords::compressed);
    QCOMPARE(kept.compressedPath, std::optional(earlier));
    QCOMPARE(kept.compressedSize, std::optional<std::int64_t>(5));
}

// A recording compressed before is compressed again: its earlier copy stays under the copy's name,
// named by the row, until a new copy that is whole, checked and smaller replaces it. A run that
// fails, is cancelled or never starts leaves the earlier copy and the recording compressed with it.
void TestCompression::recompressionKeepsTheEarlierCopy_data() {
    // how picks the way the run ends, jobStatus is the controller's resulting state and replaced
    // tells whether the bytes under the copy's name change; only the real run with a smaller copy
    // replaces them.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("jobStatus");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("ffmpeg missing") << "noFfmpeg" << CompressionStatusWords::failed << false;
    QTest::newRow("cancelled during the first write")
        << "cancelBeforeStart" << CompressionStatusWords::none << false;
    QTest::newRow("video missing") << "noVideo" << CompressionStatusWords::failed << false;
    QTest::newRow("ffmpeg fails") << "ffmpegFails" << CompressionStatusWords::failed << false;
    QTest::newRow("ffmpeg fails (real ffmpeg, encoder missing)")
        << "noEncoder" << CompressionStatusWords::failed << false;
    QTest::newRow("cancelled while ffmpeg runs")
        << "cancelWhileRunning" << CompressionStatusWords::none << false;
    QTest::newRow("new copy smaller (real ffmpeg)")
        << "realRun" << CompressionStatusWords::compressed << true;
}

// The earlier copy is a tiny real video recorded as compressed with its size, and each case
// arranges its failure before a single batch runs. Every case must end with the row compressed,
// naming the copy with its current size, and no work file.
void TestCompression::recompressionKeepsTheEarlierCopy() {
    QFETCH(QString, how);
    QFETCH(QString, jobStatus);
    QFETCH(bool, replaced);
    // The tracking slow1 puts slow in the path, so kSlowRuns hangs on this recording in the
    // cancelWhileRunning case.
    const Recording r = syntheticRecording(QStringLiteral("1"), QStringLiteral("slow1"), 1);
    const QString copy = compressedCopyPath(r.localPath);
    // A small real video as the earlier copy.
    QVERIFY(makeSampleVideo(copy, {.size = {160, 96}, .durationSeconds = 1}).made());
    const std::int64_t earlierBytes = QFileInfo(copy).size();
    const QString earlierSha = sha256HexOf(copy);
    await(fx_->repository()->updateCompression(
        {CompressionStatusWords::compressed, r.uuid, copy, earlierBytes}));
    const Recording compressed = row(r.uuid);

    QTemporaryDir empty;
    const FfmpegLocator nowhere(empty.filePath(QStringLiteral("bin")), QStringLiteral("none"));
    FakeFfmpeg fails("echo 'Invalid data found' >&2\nexit 1\n");
    FakeFfmpeg slow(kSlowRuns);
    auto repo = std::make_shared<ScriptedRecordingRepository>(fx_->repository());
    Gate gate;
    FfmpegLocator locator = FfmpegLocator();
    CompressionSettings settings = quickSettings();
    if (how == QStringLiteral("noFfmpeg")) {
        locator = nowhere;
    } else if (how == QStringLiteral("ffmpegFails")) {
        locator = fails.locator();
    } else if (how == QStringLiteral("cancelWhileRunning")) {
        locator = slow.locator();
    } else if (how == QStringLiteral("noEncoder")) {
        settings.hardware = CompressionHardware::videoToolbox;
    } else if (how == QStringLiteral("noVideo")) {
        QVERIFY(QFile::remove(r.localPath));
    } else if (how == QStringLiteral("cancelBeforeStart")) {
        repo->beforeCompressionUpdate =
            [&gate](const CompressionUpdate& u) -> ScriptedRecordingRepository::Step {
            if (u.status != CompressionStatusWords::compressing) {
                return {};
            }
            return [&gate]() { return gate.wait(); };
        };
    }
    auto c = controller(repo, service(locator), nullptr, settings);
    bool done = false;
    connect(c.get(), &CompressionController::busyChanged, this, [&] { done = !c->isBusy(); });
    launch(c->enqueue({compressed}), [](std::exception_ptr) {});
    if (how == QStringLiteral("cancelBeforeStart")) {
        QTRY_COMPARE(gate.waiting(), 1);
        c->cancel();
        gate.open();
    } else if (how == QStringLiteral("cancelWhileRunning")) {
        QTRY_VERIFY(c->state().value(r.uuid).progress > 0);
        // While ffmpeg writes, the earlier copy is whole under its name and the row names it.
        QVERIFY(QFileInfo::exists(compressionWorkPath(r.localPath)));
        QCOMPARE(sha256HexOf(copy), earlierSha);
        const Recording during = row(r.uuid);
        QCOMPARE(during.compressionStatus, CompressionStatusWords::compressing);
        QCOMPARE(during.compressedPath, std::optional(copy));
        c->cancel();
    }
    // A 60 s limit leaves room for the real ffmpeg in the realRun and noEncoder cases.
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);

    QCOMPARE(c->state().value(r.uuid).status, jobStatus);
    const Recording stored = row(r.uuid);
    QCOMPARE(stored.compressionStatus, CompressionStatusWords::compressed);
    QCOMPARE(stored.compressedPath, std::optional(copy));
    QCOMPARE(stored.compressedSize, std::optional<std::int64_t>(QFileInfo(copy).size()));
    QCOMPARE(sha256HexOf(copy) != earlierSha, replaced);
    QVERIFY(!QFileInfo::exists(compressionWorkPath(r.localPath)));
    if (replaced) {
        // A replacing copy must also be smaller than the source, and ffprobe must find it
        // playable.
        QVERIFY(QFileInfo(copy).size() < QFileInfo(r.localPath).size());
        QCOMPARE(await(checkFinishedVideo(FfmpegLocator().ffprobePath(), copy)),
                 VideoCheck::playable);
    }
}

// The program is killed while ffmpeg writes (ffmpeg goes with it): the next start removes the
// half-made copy before any screen lists the recording, and the recording is as it was before the
// run. Only the program's own names beside a video of the recordings folders are touched.
void TestCompression::killedCompressionLeftoversGoAtTheNextStart_data() {
    // olderVersion writes straight under the copy's name instead of the work name; outside adds a
    // second row whose video lies outside every recordings folder.
    QTest::addColumn<QString>("kind");
    QTest::newRow("first compression") << "first";
    QTest::newRow("compressed again: the earlier copy stays") << "again";
    QTest::newRow("an older version wrote under the copy's name") << "olderVersion";
    QTest::newRow("a video outside the recordings folders") << "outside";
}

// The first three kinds start the real ffmpeg with -re so it reads at playback speed and kill it
// with SIGKILL once the output has bytes. The row is left compressing as the controller writes it,
// and repairInterruptedWork then runs over the fixture's root.
void TestCompression::killedCompressionLeftoversGoAtTheNextStart() {
    QFETCH(QString, kind);
    Recording r = syntheticRecording(QStringLiteral("1"), QStringLiteral("TH1"), 3);
    const QString videoSha = sha256HexOf(r.localPath);
    const QString copy = compressedCopyPath(r.localPath);
    const QString work = compressionWorkPath(r.localPath);
    std::optional<QString> earlier;
    std::optional<std::int64_t> earlierBytes;
    QString earlierSha;
    if (kind == QStringLiteral("again")) {
        QVERIFY(makeSampleVideo(copy, {.size = {160, 96}, .durationSeconds = 1}).made());
        earlier = copy;
        earlierBytes = QFileInfo(copy).size();
        earlierSha = sha256HexOf(copy);
    }
    QString outsideVideo;
    if (kind == QStringLiteral("outside")) {
        // A row that names a video outside every recordings folder, with a file of the work
        // name beside it: not the program's to remove.
        outsideVideo = QDir(fx_->outside()).filePath(QStringLiteral("Vantoro_20250201_100000.mp4"));
        RecordingsLibraryFixture::write(outsideVideo, "video");
        RecordingsLibraryFixture::write(compressionWorkPath(outsideVideo), "not ours");
        RecordingsLibraryFixture::write(compressedCopyPath(outsideVideo), "not ours either");
        Recording other = r;
        other.uuid = QStringLiteral("2");
        other.localPath = outsideVideo;
        await(fx_->repository()->insert(other));
        await(fx_->repository()->updateCompression(
            {CompressionStatusWords::compressing, other.uuid, {}, {}}));
    } else {
        // The real ffmpeg of a compression, read at the video's own pace so that it is still
        // writing when it is killed.
        const QString output = kind == QStringLiteral("olderVersion") ? copy : work;
        const CompressionSettings settings = quickSettings();
        const CompressionPlan plan = planCompression(r.durationSeconds, settings, std::nullopt);
        QStringList arguments = compressionArguments(r.localPath, output, settings, plan);
        // -re must come before -i to govern reading the input, so it is prepended.
        arguments.prepend(QStringLiteral("-re"));
        QProcess ffmpeg;
        ffmpeg.start(FfmpegLocator().ffmpegPath(), arguments);
        QVERIFY(ffmpeg.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 0, 30000);
        QCOMPARE(ffmpeg.state(), QProcess::Running);
        ::kill(pid_t(ffmpeg.processId()), SIGKILL);
        QVERIFY(ffmpeg.waitForFinished());
        QCOMPARE(ffmpeg.exitStatus(), QProcess::CrashExit);
        // The row as the compression wrote it before ffmpeg started.
        await(fx_->repository()->updateCompression(
            {CompressionStatusWords::compressing, r.uuid, earlier, earlierBytes}));
    }

    // Repair is given only the fixture's root as a recordings folder, so files beside the outside
    // video are out of its reach.
    const InterruptedWorkRepair repair =
        await(repairInterruptedWork(fx_->repository(), QStringList{fx_->root()}, nullptr));

    QVERIFY(!QFileInfo::exists(work));
    QCOMPARE(sha256HexOf(r.localPath), videoSha);
    const Recording stored = row(r.uuid);
    if (kind == QStringLiteral("again")) {
        QCOMPARE(sha256HexOf(copy), earlierSha);
        QCOMPARE(stored.compressionStatus, CompressionStatusWords::compressed);
        QCOMPARE(stored.compressedPath, earlier);
        QCOMPARE(stored.compressedSize, earlierBytes);
    } else {
        QVERIFY(!QFileInfo::exists(copy));
        QCOMPARE(stored.compressionStatus, CompressionStatusWords::none);
        QVERIFY(!stored.compressedPath);
    }
    if (kind == QStringLiteral("outside")) {
        // Nothing is removed for the outside row, yet its compressing status is still reset to
        // none.
        QCOMPARE(repair.leftoversRemoved, 0);
        QCOMPARE(RecordingsLibraryFixture::read(compressionWorkPath(outsideVideo)),
                 QByteArray("not ours"));
        QCOMPARE(RecordingsLibraryFixture::read(compressedCopyPath(outsideVideo)),
                 QByteArray("not ours either"));
        QCOMPARE(row(QStringLiteral("2")).compressionStatus, CompressionStatusWords::none);
    } else {
        // Exactly one leftover is removed: the work file, or for olderVersion the half-written
        // file under the copy's name.
        QCOMPARE(repair.leftoversRemoved, 1);
    }
}

// Lines tagged error, fatal or panic are kept with the tag and trailing separators such as " -- "
// stripped, a component prefix such as [mp4 @ 0x1] kept, and the last three joined by newlines.
// Output without any level tag gives its last non-empty line. Tagged output with nothing at error
// level gives an empty cause.
void TestCompression::failureCauses_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("cause");
    QTest::newRow("ffmpeg 5.1 on a full disk: error lines, not the input nor the statistics")
        << QStringLiteral("[info] Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'v.mp4':\n"
                          "[info]   Duration: 00:00:02.00, start: 0.000000, bitrate: 119 kb/s\n"
                          "[info] Stream mapping:\n"
                          "[libx264 @ 0x55bf007f2780] [info] using SAR=1/1\n"
                          "[error] Could not write header for output file #0 (incorrect codec "
                          "parameters ?): No space left on device\n"
                          "[error] Error initializing output stream 0:0 -- \n"
                          "[libx264 @ 0x55bf007f2780] [info] final ratefactor: 21.75\n"
                          "[aac @ 0x55bf008111c0] [warning] 2 frames left in the queue on closing\n"
                          "[info] Conversion failed!\n")
        << QStringLiteral("Could not write header for output file #0 (incorrect codec parameters "
                          "?): No space left on device\nError initializing output stream 0:0");
    QTest::newRow("a muxer's error keeps its context")
        << QStringLiteral("[info] Stream mapping:\n[mp4 @ 0x1] [error] "
                          "av_interleaved_write_frame(): No space left on device\n"
                          "[info] Conversion failed!\n")
        << QStringLiteral("[mp4 @ 0x1] av_interleaved_write_frame(): No space left on device");
    QTest::newRow("the last three error lines")
        << QStringLiteral("[error] one\n[fatal] two\n[info] between\n[error] three\n[panic] four\n")
        << QStringLiteral("two\nthree\nfour");
    QTest::newRow("output without level tags gives its last line")
        << QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'v.mp4':\n"
                          "  Duration: 00:00:02.00\nNo space left on device\n\n")
        << QStringLiteral("No space left on device");
    QTest::newRow("no error logged") << QStringLiteral("[info] Press [q] to stop\n") << QString();
    QTest::newRow("nothing said") << QString() << QString();
}

void TestCompression::failureCauses() {
    QFETCH(QString, output);
    QFETCH(QString, cause);
    QCOMPARE(ffmpegFailureCause(output), cause);
}

// Each body runs as ffmpeg; the test body swaps %REAL% for the real ffmpeg's path and %FOLDER% in
// the expected text for the recording's folder. Both full-disk rows must turn into the same Thai
// full-disk message naming that folder, whichever way the error is printed.
void TestCompression::failedCompressionToldByItsCause_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("hardware");
    QTest::addColumn<QString>("told");
    const QString fullDisk = QStringLiteral("พื้นที่ดิสก์เต็ม: เขียนไฟล์ลงโฟลเดอร์ %FOLDER% ไม่ได้ "
                                            "กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่");
    const int software = static_cast<int>(CompressionHardware::software);
    // The real ffmpeg writes its copy into a device that is always full.
    QTest::newRow("real ffmpeg on a full disk")
        << QByteArray("ln -sf /dev/full \"$out\"; exec %REAL% \"$@\"") << software << fullDisk;
    QTest::newRow("a stand-in: the input banner, then a full disk")
        << QByteArray("echo \"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '$src':\" >&2\n"
                      "echo '  Metadata:' >&2; echo '    major_brand     : isom' >&2\n"
                      "echo '  Duration: 00:00:01.00, start: 0.000000, bitrate: 900 kb/s' >&2\n"
                      "echo 'Stream mapping:' >&2; echo '  Stream #0:0 -> #0:0' >&2\n"
                      "printf part > \"$out\"; echo 'No space left on device' >&2; exit 1")
        << software << fullDisk;
    // Passing the service's own arguments to the real ffmpeg with exec shows its unknown-encoder
    // line is told as it stands.
    QTest::newRow("real ffmpeg without the encoder")
        << QByteArray("exec %REAL% \"$@\"") << static_cast<int>(CompressionHardware::videoToolbox)
        << QStringLiteral("Unknown encoder 'h264_videotoolbox'");
    QTest::newRow("ended by a signal without a word")
        << QByteArray("printf part > \"$out\"; kill -KILL $$") << software
        << QStringLiteral("ffmpeg was ended by signal 9");
    QTest::newRow("exit 0 without a copy")
        << QByteArray("exit 0") << software
        << QStringLiteral("ffmpeg ended without writing the copy");
}

// Runs one batch per row with the real 1 s sample and checks the job's error text, the failed row
// and that no file is left under either name.
void TestCompression::failedCompressionToldByItsCause() {
    QFETCH(QByteArray, body);
    QFETCH(int, hardware);
    QFETCH(QString, told);
    FakeFfmpeg fake(body.replace("%REAL%", FfmpegLocator().ffmpegPath().toUtf8()));
    const Recording r = syntheticRecording(QStringLiteral("u1"), QStringLiteral("TH1"), 1);
    told.replace(QStringLiteral("%FOLDER%"), QFileInfo(r.localPath).absolutePath());
    CompressionSettings settings = quickSettings();
    settings.hardware = static_cast<CompressionHardware>(hardware);
    auto c = controller(fx_->repository(), service(fake.locator()), nullptr, settings);
    await(c->enqueue({r}));
    const CompressionJobState job = c->state().value(r.uuid);
    QCOMPARE(job.status, CompressionStatusWords::failed);
    QCOMPARE(job.error.value_or(QString()), told);
    QCOMPARE(row(r.uuid).compressionStatus, CompressionStatusWords::failed);
    QVERIFY(!QFileInfo(compressionWorkPath(r.localPath)).exists());
    // exists() follows the symlink made by the /dev/full row, so isSymLink checks that the link
    // itself is gone too.
    QVERIFY(!QFileInfo(compressionWorkPath(r.localPath)).isSymLink());
    QVERIFY(!QFileInfo::exists(compressedCopyPath(r.localPath)));
}

void TestCompression::replacedCopyWhoseRowWriteFailedIsToldAsItIs_data() {
    // failedWrites is how many compressed writes fail. With one, the next write naming the new
    // copy passes, and the job ends compressed and queued. With two, the row stays compressing,
    // the job fails with the database error and nothing is queued.
    QTest::addColumn<int>("failedWrites");
    QTest::addColumn<QString>("jobStatus");
    QTest::addColumn<QString>("rowStatus");
    QTest::newRow("the outcome write names the new copy")
        << 1 << CompressionStatusWords::compressed << CompressionStatusWords::compressed;
    QTest::newRow("the outcome write fails too")
        << 2 << CompressionStatusWords::failed << CompressionStatusWords::compressing;
}

// The new copy took the place of the earlier one, which the row names, and the write of its row
// failed: what is told is what the row says.
void TestCompression::replacedCopyWhoseRowWriteFailedIsToldAsItIs() {
    QFETCH(int, failedWrites);
    QFETCH(QString, jobStatus);
    QFETCH(QString, rowStatus);
    FakeFfmpeg fake(kWritesCopy);
    const Recording r =
        fx_->addRecording(QStringLiteral("1"), QStringLiteral("T1"), at("2025-02-01T10:00:00.000"));
    const QString copy = compressedCopyPath(r.localPath);
    RecordingsLibraryFixture::write(copy, "earlier");
    await(fx_->repository()->updateCompression(
        {CompressionStatusWords::compressed, r.uuid, copy, 7}));
    auto repo = std::make_shared<ScriptedRecordingRepository>(fx_->repository());
    int compressedWrites = 0;
    repo->beforeCompressionUpdate =
        [&compressedWrites,
         failedWrites](const CompressionUpdate& u) -> ScriptedRecordingRepository::Step {
        if (u.status != CompressionStatusWords::compressed || ++compressedWrites > failedWrites) {
            return {};
        }
        return []() -> QCoro::Task<> {
            throw StateError(QStringLiteral("database is locked"));
            co_return;
        };
    };
    auto c = controller(repo, service(fake.locator()));
    await(c->enqueue({row(QStringLiteral("1"))}, QueueForUpload::Yes));
    // Both cases make exactly two compressed writes, and the copy's name now holds the bytes
    // kWritesCopy wrote.
    QCOMPARE(compressedWrites, 2);
    QCOMPARE(RecordingsLibraryFixture::read(copy), QByteArray("copy"));
    const CompressionJobState job = c->state().value(QStringLiteral("1"));
    QCOMPARE(job.status, jobStatus);
    const Recording after = row(QStringLiteral("1"));
    QCOMPARE(after.compressionStatus, rowStatus);
    QCOMPARE(after.compressedPath.value_or(QString()), copy);
    if (jobStatus == CompressionStatusWords::compressed) {
        QVERIFY(!job.error.has_value());
        QCOMPARE(after.compressedSize.value_or(0), QFileInfo(copy).size());
        QCOMPARE(after.syncStatus, SyncStatusWords::pending);
    } else {
        QCOMPARE(job.error.value_or(QString()), QStringLiteral("Bad state: database is locked"));
        QCOMPARE(after.syncStatus, SyncStatusWords::localOnly);
    }
}

// A single refused recording is named by its tracking, several are counted, and a batch meant for
// upload also says it was not queued.
void TestCompression::refusedWhileBusyIsTold_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("notice");
    QTest::newRow("one") << 1 << false
                         << QStringLiteral("other1 ไม่ได้บีบอัด: กำลังบีบอัดรายการอื่นอยู่ "
                                           "กรุณารอให้เสร็จแล้วสั่งใหม่อีกครั้ง");
    QTest::newRow("two") << 2 << false
                         << QStringLiteral("ไม่ได้บีบอัด 2 รายการ เพราะกำลังบีบอัดรายการอื่นอยู่ "
                                           "กรุณารอให้เสร็จแล้วสั่งใหม่อีกครั้ง");
    QTest::newRow("one for upload")
        << 1 << true
        << QStringLiteral("other1 ไม่ได้บีบอัดและไม่ได้เพิ่มเข้าคิวอัปโหลด: กำลังบีบอัดรายการอื่นอยู่ "
                          "กรุณารอให้เสร็จแล้วสั่งใหม่อีกครั้ง");
}

// The slow batch keeps the controller busy. One enqueue of the case's rows must give exactly one
// notice, start no ffmpeg, add no state and leave each row localOnly. Cancelling afterwards must
// add no further notice.
void TestCompression::refusedWhileBusyIsTold() {
    QFETCH(int, asked);
    QFETCH(bool, queued);
    QFETCH(QString, notice);
    FakeFfmpeg fake(kSlowRuns);
    const Recording slow = fx_->addRecording(QStringLiteral("slow"), QStringLiteral("slow"),
                                             at("2025-02-01T10:00:00.000"));
    std::vector<Recording> others;
    for (int i = 1; i <= asked; ++i) {
        others.push_back(fx_->addRecording(QStringLiteral("other%1").arg(i),
                                           QStringLiteral("other%1").arg(i),
                                           at("2025-02-01T11:00:00.000").addSecs(i)));
    }
    QStringList notices;
    auto c =
        controller(fx_->repository(), service(fake.locator()), nullptr, quickSettings(), &notices);
    bool done = false;
    connect(c.get(), &CompressionController::busyChanged, this, [&] { done = !c->isBusy(); });
    launch(c->enqueue({slow}), [](std::exception_ptr) {});
    QTRY_VERIFY(c->state().value(QStringLiteral("slow")).progress > 0);
    await(c->enqueue(others, queued ? QueueForUpload::Yes : QueueForUpload::No));
    QCOMPARE(notices, QStringList{notice});
    for (const Recording& other : others) {
        QCOMPARE(FakeFfmpeg::runsFor(other.localPath), 0);
        QVERIFY(!c->state().contains(other.uuid));
        QCOMPARE(row(other.uuid).syncStatus, SyncStatusWords::localOnly);
    }
    c->cancel();
    QTRY_VERIFY(done);
    QCOMPARE(notices.size(), 1);
}

// Runs the tests without a GUI application object; the moc include brings in the meta-object code
// for the Q_OBJECT class declared in this source file.
QTEST_GUILESS_MAIN(TestCompression)
#include "tst_compression.moc"
