// The burn-in run against real ffmpeg on short synthetic clips, and against small fake ffmpeg
// programs for the roads where ffmpeg fails.

#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/media/ffmpeg_locator.h"
#include "core/media/video_check.h"
#include "core/platform/private_temp.h"
#include "core/providers/app_container.h"
#include "features/record/data/overlay_fonts.h"
#include "features/record/data/overlay_logo.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/domain/overlay_burn_error.h"
#include "features/record/domain/overlay_text_escaping.h"
#include "support/file_digest.h"
#include "support/sample_video.h"
#include "support/test_support.h"
#include "support/video_probe.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// `exitCode` stays -1 when the program did not end normally.
struct ToolRun {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Waits up to 60 s. A program that crashed reports -1 rather than a meaningless exit code.
ToolRun runTool(const QString& program, const QStringList& arguments,
                const QString& workingDirectory = {}) {
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    process.waitForFinished(60'000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Writes and then sets permissions, so a script can be left runnable or deliberately not. A failed
// `QVERIFY` here returns from this helper only and marks the test failed.
void writeFile(const QString& path, const QByteArray& content,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

// A missing or unreadable file reads as an empty string, which the tests take to mean "no report
// written".
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

const auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Turns a caught failure back into an `OverlayBurnError`. Any other exception is logged and yields
// an error with an empty stage, so the following `QCOMPARE` fails instead of the test throwing.
OverlayBurnError burnFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OverlayBurnError& error) {
        return error;
    } catch (...) {
        qWarning("unexpected failure: %s", qPrintable(errorText(std::current_exception())));
    }
    return OverlayBurnError(QString(), QString(), nullptr);
}

// The platform's faces, each asked once: every burn asks for the same ones, and each question
// starts a program.
class RememberedFonts : public OverlayFontResolver {
public:
    // Only the first request for a font reaches the platform resolver. Later ones read the map.
    QCoro::Task<OverlayFace> face(OverlayFont font) override {
        if (!faces_.contains(font)) {
            faces_[font] = co_await platform_->face(font);
        }
        // The face is copied out of the map before `co_return`.
        const OverlayFace face = faces_.at(font);
        co_return face;
    }

private:
    // Created once per instance. The test shares one instance across all services through
    // `fonts_`.
    std::shared_ptr<OverlayFontResolver> platform_ = platformOverlayFontResolver();
    std::map<OverlayFont, OverlayFace> faces_;
};

} // namespace

class VideoOverlayServiceTest : public QObject {
    Q_OBJECT

private:
    IsolatedHome home_;
    QTemporaryDir root_;
    // The `TMPDIR` value seen at start, put back in `cleanupTestCase`.
    QByteArray savedTmpDir_;
    QString realFfmpeg_;
    QString realFfprobe_;
    QString clip_;       // 2 s, 320x240, with sound
    QString silentClip_; // the same without sound
    QString oddClip_;    // 321x241
    // Warning-level entries the service logger wrote. `init` clears them before each test
    // function.
    QStringList warnings_;
    // Counter numbering the `case-N` folders, so no two tests share a folder.
    int fresh_ = 0;
    // Shared by every service built here, so each face is asked for once per run.
    std::shared_ptr<RememberedFonts> fonts_ = std::make_shared<RememberedFonts>();
    // One flat-coloured clip a size.
    QHash<QString, QString> flatClips_;

    QString privateTemp() const { return privateTempDirectory(); }

    // The burn's work folders in the private temporary folder. Every test expects none left after
    // a burn, whether it succeeded or failed.
    QStringList workFolders() const {
        return QDir(privateTemp())
            .entryList({QStringLiteral("vantoro_timeline_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // A new empty folder under the test root.
    QString freshFolder() {
        const QString path = root_.filePath(QStringLiteral("case-%1").arg(++fresh_));
        QDir().mkpath(path);
        return path;
    }

    // A copy of a clip where the camera would leave it.
    QString cameraFile(const QString& clip) {
        // A successful burn deletes its input, so each test burns its own copy and the source
        // clips stay intact.
        const QString path = freshFolder() + QStringLiteral("/camera.mp4");
        QFile::copy(clip, path);
        return path;
    }

    // A program layout with our own ffmpeg (and ffprobe) scripts: "real" links the real tool, an
    // empty ffmpeg script leaves ffmpeg out, a script starting with "!" is not executable.
    FfmpegLocator fakeTools(const QString& ffmpegScript, const QString& ffprobeScript = {}) {
        // `base/bin` stands for the program folder. The tools go under
        // `base/Resources/ffmpeg/<arch>`, and the locator is handed `bin` and the architecture.
        const QString base = freshFolder();
        QDir().mkpath(base + QStringLiteral("/bin"));
        const QString tools =
            base + QStringLiteral("/Resources/ffmpeg/") + FfmpegLocator::defaultArchitecture();
        QDir().mkpath(tools);
        // An empty script places no file. "real" links the real tool. Anything else becomes a
        // `/bin/sh` script.
        auto place = [&](const QString& name, const QString& script, const QString& real) {
            if (script.isEmpty()) {
                return;
            }
            if (script == u"real") {
                QFile::link(real, tools + u'/' + name);
                return;
            }
            // A leading `!` is stripped and the file is written without the execute bit, so
            // starting it fails.
            const bool runnable = !script.startsWith(u'!');
            writeFile(tools + u'/' + name,
                      (QStringLiteral("#!/bin/sh\n") + script.mid(runnable ? 0 : 1)).toUtf8(),
                      runnable ? kExecutable : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        };
        // ffmpeg is placed first. ffprobe below gets a default script unless a test passes its
        // own.
        place(QStringLiteral("ffmpeg"), ffmpegScript, realFfmpeg_);
        // The clips are 320x240 and two seconds long; a script answers as ffprobe would (the size
        // asked before the burn, streams and duration of the burned copy after it), without its
        // start-up time.
        place(QStringLiteral("ffprobe"),
              ffprobeScript.isEmpty()
                  ? QStringLiteral("case \"$*\" in *json*) echo '{\"streams\": [{\"codec_type\": "
                                   "\"video\"}], \"format\": {\"duration\": \"2.0\"}}';; "
                                   "*) echo 320x240;; esac\n")
                  : ffprobeScript,
              realFfprobe_);
        // The locator finds the tools through `base/bin` and the architecture folder.
        return FfmpegLocator(base + QStringLiteral("/bin"), FfmpegLocator::defaultArchitecture());
    }

    // `none` makes the service's logo lookup find nothing.
    enum class Logo { found, none };

    // With no locator the service uses its default one. A stall limit lets the hung-ffmpeg rows
    // end after 1 s instead of waiting out the script.
    VideoOverlayService service(std::optional<FfmpegLocator> locator = std::nullopt,
                                Logo logo = Logo::found,
                                std::optional<std::chrono::milliseconds> stallLimit = {}) {
        VideoOverlayDependencies dependencies;
        dependencies.locator = std::move(locator);
        dependencies.ffmpegStallLimit = stallLimit;
        dependencies.fonts = fonts_;
        // Replaces the logo lookup with one that always finds nothing. `found` keeps the service's
        // default lookup.
        if (logo == Logo::none) {
            dependencies.logoPath = [] { return std::optional<QString>(); };
        }
        dependencies.logger = std::make_shared<AppLogger>(
            LogOutput::Console, [this](LogLevel level, const QString& entry) {
                if (level == LogLevel::Warning) {
                    warnings_ << entry;
                }
            });
        return VideoOverlayService(std::move(dependencies));
    }

    // Every overlay, including the evidence bar, is on. The weight timeline changes at 1 s, so the
    // tile differs between frames before and after it.
    static EvidenceOverlayRequest fullRequest(const QString& input) {
        EvidenceOverlayRequest request;
        request.inputPath = input;
        request.isReturnedProduct = true;
        request.orderNumber = QStringLiteral("ORD-77");
        request.previewAspectRatioLabel = QStringLiteral("ตามกล้อง");
        request.shopName = QStringLiteral("Vantoro Shop");
        request.overlays.dateTime = request.overlays.evidenceBar = request.overlays.order =
            request.overlays.shopName = request.overlays.station = request.overlays.tracking =
                request.overlays.weight = true;
        request.startedAt = QDateTime(QDate(2025, 3, 5), QTime(8, 0));
        request.stationName = QStringLiteral("Packing-01");
        request.trackingNumber = QStringLiteral("TH0001234567");
        request.currentWeightText = QStringLiteral("1.250 kg");
        request.weightTimeline = {{0us, QStringLiteral("0.000 kg")},
                                  {1'000'000us, QStringLiteral("1.250 kg")}};
        return request;
    }

    // Only the evidence bar is on and no text overlay. On its own this draws nothing, as
    // `nothingToDrawPassesTheFileUnchanged` shows, unless a shape is set.
    static EvidenceOverlayRequest nothingDrawn(const QString& input) {
        EvidenceOverlayRequest request;
        request.inputPath = input;
        request.overlays.evidenceBar = true;
        request.startedAt = QDateTime::currentDateTime();
        request.trackingNumber = QStringLiteral("TH0001234567");
        return request;
    }

    // The picture's size and whether there is sound, from one ffprobe run.
    struct Shape {
        QSize size;
        bool audio = false;
    };

    // One ffprobe run in JSON. The size comes from the first video stream, and `audio` is true if
    // any stream is audio. An unreadable answer gives an empty size.
    Shape shapeOf(const QString& path) {
        const ToolRun run =
            runTool(realFfprobe_,
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("stream=codec_type,width,height"), QStringLiteral("-of"),
                     QStringLiteral("json"), path});
        Shape shape;
        bool sized = false;
        const QJsonArray streams =
            QJsonDocument::fromJson(run.standardOutput)[QStringLiteral("streams")].toArray();
        for (const QJsonValue stream : streams) {
            const QString type = stream[QStringLiteral("codec_type")].toString();
            if (type == u"video" && !sized) {
                shape.size = QSize(stream[QStringLiteral("width")].toInt(),
                                   stream[QStringLiteral("height")].toInt());
                sized = true;
            }
            shape.audio = shape.audio || type == u"audio";
        }
        return shape;
    }

    QSize videoSize(const QString& path) { return shapeOf(path).size; }

    // Each channel is compared separately within the tolerance. This allows for the colour drift
    // of lossy encoding.
    static bool near(QRgb pixel, QRgb expected, int tolerance = 40) {
        return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
               std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
               std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
    }

    // Fails the test with the tool's error output if the clip was not made.
    void makeClip(const QString& path, const SampleVideo& video) {
        const SampleVideoRun run = makeSampleVideo(path, video);
        QVERIFY2(run.made(), run.standardError.constData());
    }

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Canonical paths, so "real" links point at the actual binaries rather than at other
        // links.
        realFfmpeg_ = QFileInfo(FfmpegLocator().ffmpegPath()).canonicalFilePath();
        realFfprobe_ = QFileInfo(FfmpegLocator().ffprobePath()).canonicalFilePath();
        // Work folders go to a temporary folder of this test alone.
        savedTmpDir_ = qgetenv("TMPDIR");
        QDir().mkpath(root_.filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", root_.filePath(QStringLiteral("tmp")).toUtf8());

        // Both clips are 15 fps, 2 s, yuv420p. The sound clip adds a 48 kHz tone, so copying the
        // audio can be checked.
        const SampleVideo silent{
            .framesPerSecond = 15, .durationSeconds = 2, .pixelFormat = QStringLiteral("yuv420p")};
        SampleVideo withSound = silent;
        withSound.sound = SampleVideo::Sound::tone;
        withSound.soundSampleRateHz = 48000;
        clip_ = root_.filePath(QStringLiteral("clip.mp4"));
        makeClip(clip_, withSound);
        silentClip_ = root_.filePath(QStringLiteral("silent.mp4"));
        makeClip(silentClip_, silent);
        oddClip_ = root_.filePath(QStringLiteral("odd.mp4"));
        // 321x241 is kept in yuv444p, since 4:2:0 chroma cannot hold an odd width or height. This
        // lets the burn's own rounding to even sizes be tested.
        makeClip(oddClip_, {.size = {321, 241},
                            .framesPerSecond = 5,
                            .durationSeconds = 2,
                            .picture = QStringLiteral("testsrc"),
                            .pixelFormat = QStringLiteral("yuv444p")});
        // Confirms the clip really kept its odd size before any test relies on it.
        QCOMPARE(videoSize(oddClip_), QSize(321, 241));
    }

    // Restores the environment once every test has run.
    void cleanupTestCase() { qputenv("TMPDIR", savedTmpDir_); }

    void init() { warnings_.clear(); }

    void burnsTheSidebarAndRemovesTheCameraFile() {
        const QString input = cameraFile(clip_);
        const auto overlay = service();
        const QString output = await(overlay.burnEvidenceOverlay(fullRequest(input)));

        // The burned copy is named after the input with `.overlay.mp4` appended.
        QCOMPARE(output, input + QStringLiteral(".overlay.mp4"));
        QVERIFY(QFileInfo(output).size() > 0);
        QVERIFY(!QFileInfo::exists(input));
        QVERIFY(workFolders().isEmpty());
        // After success the case folder holds only the burned copy: no camera file and no report.
        QCOMPARE(QDir(QFileInfo(input).absolutePath()).entryList(QDir::Files),
                 QStringList{QFileInfo(output).fileName()});
        // 320 wide plus the 176-pixel sidebar; the sound is copied.
        const Shape shape = shapeOf(output);
        QCOMPARE(shape.size, QSize(496, 240));
        QVERIFY(shape.audio);

        // Frames at 0.3 s and 0.1 s are both before the 1 s weight change, and 1.5 s is after it.
        const QList<QImage> frames = framesAt(output, {0.3, 1.5, 0.1});
        const QImage& early = frames[0];
        const QImage& late = frames[1];
        QVERIFY(!early.isNull() && !late.isNull());
        // The accent line at the sidebar's right edge, the black sidebar, the yellow status box.
        QVERIFY(near(early.pixel(174, 120), qRgb(0x20, 0xC5, 0xC6)));
        QVERIFY(near(early.pixel(4, 180), qRgb(0, 0, 0), 16));
        QVERIFY(near(early.pixel(150, 112), qRgb(0xF5, 0xC5, 0x42)));
        // The live-weight tile follows the timeline: "0.000 kg" first, "1.250 kg" after 1 s.
        const QRect tile(13, 205, 150, 22);
        QVERIFY(early.copy(tile) != late.copy(tile));
        // Comparing two frames before the change shows the tile is steady, not flickering.
        QCOMPARE(frames[2].copy(tile), early.copy(tile));
    }

    // Each text is drawn by our escaping and, as a reference, from a file with expansion off: both
    // must give the same pixels, and no text may add a filter or an option. One ffmpeg run draws
    // them all, each pair in its own band.
    void hostileTextsAreDrawnLiterally() {
        // Each text is drawn twice on a black 1400-wide canvas in its own pair of 60-pixel bands:
        // escaped text above, a `textfile` reference below. 16 texts give a height of 2 × 60 × 16
        // = 1920.
        const QString work = freshFolder();
        const QStringList texts{QStringLiteral("Bob's"),
                                QStringLiteral("50%"),
                                QStringLiteral("a:b"),
                                QStringLiteral(R"(back\slash)"),
                                QStringLiteral("x,y;z[1]"),
                                QStringLiteral("100%{pts}"),
                                QStringLiteral(R"(%{pts\:hms} %{n})"),
                                QStringLiteral("  padded  "),
                                QStringLiteral("line one\nline two"),
                                QStringLiteral("รับคืนสินค้า"),
                                QStringLiteral("box 📦 ok"),
                                QString(200, u'W'),
                                QStringLiteral(R"('"'\''":%%\\)"),
                                QStringLiteral("a':fontcolor=red:x='9"),
                                QStringLiteral("x',metadata=mode=print:file=") + work +
                                    QStringLiteral("/injected.txt,drawtext=text='y")};
        // Band height, used both for the drawing position and for slicing the output.
        const int band = 60; // two lines of 16-pixel text fit
        const int width = 1400;
        const QString font =
            QStringLiteral("fontfile='/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'");
        QStringList graph{
            QStringLiteral("color=c=black:s=%1x%2").arg(width).arg(2 * band * texts.size())};
        // The reference files are named relative to `work`. The run below uses that folder as its
        // working directory, so they are found.
        for (int i = 0; i < texts.size(); ++i) {
            const QString reference = QStringLiteral("reference%1.txt").arg(i);
            writeFile(work + u'/' + reference, texts[i].toUtf8());
            graph << QStringLiteral("drawtext=%1:text='%2':x=4:y=%3:fontsize=16:fontcolor=white")
                         .arg(font, escapeDrawText(texts[i]), QString::number(2 * band * i + 4))
                  << QStringLiteral("drawtext=%1:textfile=%2:expansion=none:x=4:y=%3:fontsize=16:"
                                    "fontcolor=white")
                         .arg(font, reference, QString::number(2 * band * i + band + 4));
        }
        // One frame in gray pixel format, one byte per pixel, is written to stdout, so the byte
        // offsets below map straight to rows.
        const ToolRun run =
            runTool(realFfmpeg_,
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), graph.join(u','),
                     QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                     QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                     QStringLiteral("pipe:1")},
                    work);
        QVERIFY2(run.exitCode == 0, run.standardError.constData());
        // Empty stderr shows drawtext accepted every text without complaint.
        QVERIFY2(run.standardError.isEmpty(), run.standardError.constData());
        // 1400 × 1920 bytes expected. Anything else means a text changed the graph's size or frame
        // count.
        QCOMPARE(run.standardOutput.size(), width * 2 * band * texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            // Escaped band i starts at row 2 × 60 × i. Its reference starts 60 rows lower.
            const QByteArray drawn = run.standardOutput.mid(width * 2 * band * i, width * band);
            const QByteArray reference =
                run.standardOutput.mid(width * (2 * band * i + band), width * band);
            // Some pixel is not black, so the text was drawn and not dropped.
            QVERIFY2(drawn.count('\0') < drawn.size(), qPrintable(texts[i]));
            QVERIFY2(drawn == reference, qPrintable(texts[i]));
        }
        // Had the `metadata` filter in the text been parsed as a filter, it would have written
        // this file.
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/injected.txt")));
    }

    // The whole burn with hostile texts in every field: it succeeds and creates nothing else.
    void hostileRequestBurnsAndCreatesNothingElse() {
        const QString input = cameraFile(clip_);
        const QString injected = QFileInfo(input).absolutePath() + QStringLiteral("/injected.txt");
        auto request = fullRequest(input);
        // Each field carries a character the filter syntax treats specially: quote, colon,
        // percent, backslash, semicolon, brackets, newline.
        request.orderNumber = QStringLiteral("x',metadata=mode=print:file=") + injected +
                              QStringLiteral(",drawtext=text='y");
        request.shopName = QStringLiteral("Bob's 50% \"best\"");
        request.stationName = QStringLiteral(R"(a:b\c;d[0])");
        request.trackingNumber = QStringLiteral("TH%{n}0001\n2");
        // A weight added at 1.5 s with a colon, a semicolon and a quote, drawn through the command
        // file.
        request.weightTimeline.push_back({1'500'000us, QStringLiteral("2:5;0'0 kg")});
        const auto overlay = service(std::nullopt, Logo::none);
        const QString output = await(overlay.burnEvidenceOverlay(request));
        QVERIFY(QFileInfo(output).size() > 0);
        QVERIFY(!QFileInfo::exists(injected));
        // This report is written only when the dynamic run fails and the static retry is used.
        // Here the first run succeeded.
        QVERIFY(!QFileInfo::exists(input + QStringLiteral(".vantoro-timeline-fallback.txt")));
        QCOMPARE(videoSize(output), QSize(496, 240));
    }

    // The fake ffmpeg refuses any run whose arguments mention `sendcmd` and hands every other run
    // to the real ffmpeg. So the first, dynamic burn fails and the static retry succeeds.
    void staticRetryWithoutTheCommandFile() {
        const QString input = cameraFile(clip_);
        const auto overlay = service(fakeTools(
            QStringLiteral(
                "case \"$*\" in *sendcmd*) echo 'refusing the command file' >&2; exit 1;; "
                "esac\nexec '%1' \"$@\"\n")
                .arg(realFfmpeg_)));
        const QString output = await(overlay.burnEvidenceOverlay(fullRequest(input)));

        QCOMPARE(output, input + QStringLiteral(".overlay.mp4"));
        QVERIFY(!QFileInfo::exists(input));
        QVERIFY(workFolders().isEmpty());
        // The fallback report records the input and the first run's error.
        const QString fallback = readText(input + QStringLiteral(".vantoro-timeline-fallback.txt"));
        QVERIFY(fallback.startsWith(
            QStringLiteral("Dynamic weight timeline failed. Static sidebar retry used.\nInput: ") +
            input + QStringLiteral("\n\nError:\nProcessException: refusing the command file\n")));
        // The ffmpeg report keeps the failed dynamic run, with its exit code and command-file
        // argument.
        const QString report = readText(input + QStringLiteral(".vantoro-ffmpeg-error.txt"));
        QVERIFY(report.contains(QStringLiteral("Exit code: 1\n")));
        QVERIFY(report.contains(QStringLiteral("sendcmd=f='weights.cmd'")));
        // No stage report, because the burn as a whole succeeded.
        QVERIFY(!QFileInfo::exists(input + QStringLiteral(".vantoro-overlay-error.txt")));
        // The live weight stands at the final weight all the way.
        const QRect tile(13, 205, 150, 22);
        const QList<QImage> frames = framesAt(output, {0.2, 1.6});
        // Frames either side of the 1 s change are identical: the static run draws one weight
        // throughout.
        QCOMPARE(frames[0].copy(tile), frames[1].copy(tile));
    }

    // `commandFile` false cuts the timeline to one entry, so only one run is tried and the stage
    // is `ffmpeg-burn-in`. True lets the static retry run and fail too, giving
    // `ffmpeg-static-fallback`.
    void failedRunsKeepTheCameraVideo_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("commandFile");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("exitCodeLine"); // empty: no ffmpeg report

        const QString boom = QStringLiteral("echo boom >&2\nexit 1\n");
        const QString noOutput = QStringLiteral("exit 0\n");
        const QString invalid = QStringLiteral("FFmpeg did not create a valid output file.");
        QTest::newRow("exit 1") << boom << false << "ffmpeg-burn-in"
                                << "boom"
                                << "Exit code: 1";
        QTest::newRow("exit 1 twice") << boom << true << "ffmpeg-static-fallback"
                                      << "boom"
                                      << "Exit code: 1";
        QTest::newRow("exit 0 without output")
            << noOutput << false << "ffmpeg-burn-in" << invalid << "Exit code: 0";
        QTest::newRow("exit 0 without output twice")
            << noOutput << true << "ffmpeg-static-fallback" << invalid << "Exit code: 0";
        // The loop leaves the last argument, the output path, in `$last`. The script then leaves
        // an empty file there and reports success.
        QTest::newRow("exit 0 with an empty output")
            << QStringLiteral("for last; do :; done\n: > \"$last\"\nexit 0\n") << false
            << "ffmpeg-burn-in" << invalid << "Exit code: 0";
        QTest::newRow("partial output, then exit 1")
            << QStringLiteral("for last; do :; done\necho partial > \"$last\"\nexit 1\n") << false
            << "ffmpeg-burn-in" << invalid << "Exit code: 1";
        // Ended by a signal: a failed run (exit code -1) that names the signal.
        QTest::newRow("crash") << QStringLiteral("for last; do :; done\necho partial > "
                                                 "\"$last\"\nkill -SEGV $$\n")
                               << false << "ffmpeg-burn-in"
                               << "FFmpeg was ended by signal 11"
                               << "Exit code: -1";
        // Hung: nothing written for the watchdog's time.
        QTest::newRow("hung") << QStringLiteral("exec sleep 60\n") << false << "ffmpeg-burn-in"
                              << "FFmpeg made no progress and was ended"
                              << "Exit code: -1";
        QTest::newRow("hung twice")
            << QStringLiteral("exec sleep 60\n") << true << "ffmpeg-static-fallback"
            << "FFmpeg made no progress and was ended"
            << "Exit code: -1";
        // The `!` script is written without the execute bit, so ffmpeg cannot be started on either
        // run.
        QTest::newRow("cannot be started")
            << QStringLiteral("!exit 0\n") << true << "ffmpeg-static-fallback"
            << "Cannot start FFmpeg"
            << "Exit code: -1";
        // No ffmpeg is placed. The burn fails before any run, so no ffmpeg report is expected.
        QTest::newRow("missing") << QString() << false << "ffmpeg-burn-in"
                                 << "Bad state: Bundled ffmpeg is missing from Vantoro.app"
                                 << QString();
        QTest::newRow("missing twice")
            << QString() << true << "ffmpeg-static-fallback"
            << "Bad state: Bundled ffmpeg is missing from Vantoro.app" << QString();
    }

    void failedRunsKeepTheCameraVideo() {
        QFETCH(QString, script);
        QFETCH(bool, commandFile);
        QFETCH(QString, stage);
        QFETCH(QString, message);
        QFETCH(QString, exitCodeLine);

        const QString input = cameraFile(clip_);
        const qint64 size = QFileInfo(input).size();
        auto request = fullRequest(input);
        if (!commandFile) {
            // One timeline entry means no weight changes, so no command file and no static retry.
            request.weightTimeline.resize(1);
        }
        // The fake programs end at once unless they hang.
        const auto overlay = service(fakeTools(script), Logo::found, std::chrono::seconds(1));
        const OverlayBurnError error = burnFailure(failureOf(overlay.burnEvidenceOverlay(request)));

        QCOMPARE(error.stage(), stage);
        QCOMPARE(error.cameraVideoPath(), input);
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        QVERIFY(
            error.displayText().endsWith(QStringLiteral("The camera video is kept at: ") + input));
        // The camera file is left exactly as it was, so the recording can be kept without the
        // sidebar.
        QCOMPARE(QFileInfo(input).size(), size);
        QVERIFY(!QFileInfo::exists(input + QStringLiteral(".overlay.mp4")));
        QVERIFY(workFolders().isEmpty());

        const QString stageReport = readText(input + QStringLiteral(".vantoro-overlay-error.txt"));
        QVERIFY(stageReport.startsWith(
            QStringLiteral("Vantoro overlay failure before/around FFmpeg\nStage: ") + stage +
            QStringLiteral("\nInput: ") + input + QStringLiteral("\n\nError:\n")));
        QVERIFY(stageReport.contains(QStringLiteral("\n\nStack trace:\n")));
        // The fallback report exists exactly when a second, static run was tried.
        QCOMPARE(QFileInfo::exists(input + QStringLiteral(".vantoro-timeline-fallback.txt")),
                 commandFile);
        const QString ffmpegReport = readText(input + QStringLiteral(".vantoro-ffmpeg-error.txt"));
        if (exitCodeLine.isEmpty()) {
            QVERIFY(ffmpegReport.isEmpty());
        } else {
            QVERIFY(ffmpegReport.startsWith(QStringLiteral("FFmpeg Burn-In Overlay Failure\n")));
            QVERIFY2(ffmpegReport.contains(u'\n' + exitCodeLine), qPrintable(ffmpegReport));
            // The report lists the arguments in order, starting with the input after `-i`.
            QVERIFY(ffmpegReport.contains(QStringLiteral("\nArguments:\n-hide_banner -loglevel "
                                                         "error -i ") +
                                          input));
            QVERIFY(ffmpegReport.contains(QStringLiteral("\n\nSTDERR:\n")));
            QVERIFY(ffmpegReport.contains(QStringLiteral("\n\nSTDOUT:\n")));
            // The second run's report replaces the first's: the static run has no command file.
            QVERIFY(!ffmpegReport.contains(QStringLiteral("sendcmd")));
        }
    }

    void badInputs_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ffmpegReport");
        // ffprobe cannot tell their size: ffmpeg is never run on them.
        QTest::newRow("empty file")
            << QByteArray() << "The size of the video could not be read" << false;
        QTest::newRow("not a video")
            << QByteArray(4096, 'x') << "The size of the video could not be read" << false;
    }

    void badInputs() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(bool, ffmpegReport);
        const QString input = freshFolder() + QStringLiteral("/camera.mp4");
        writeFile(input, content);
        auto request = fullRequest(input);
        // No timeline, so the command-file path plays no part.
        request.weightTimeline.clear();
        const auto overlay = service();
        const OverlayBurnError error = burnFailure(failureOf(overlay.burnEvidenceOverlay(request)));
        QCOMPARE(error.stage(), QStringLiteral("probe-video"));
        QVERIFY2(errorText(error.cause()).contains(message), qPrintable(errorText(error.cause())));
        // The bad input is kept byte for byte.
        QCOMPARE(QFileInfo(input).size(), content.size());
        QCOMPARE(QFileInfo::exists(input + QStringLiteral(".vantoro-ffmpeg-error.txt")),
                 ffmpegReport);
        QVERIFY(QFileInfo::exists(input + QStringLiteral(".vantoro-overlay-error.txt")));
        QVERIFY(workFolders().isEmpty());
    }

    void missingInputFailsBeforeAnything() {
        const QString input = freshFolder() + QStringLiteral("/gone.mp4");
        const auto overlay = service();
        // Both the full request and the one that draws nothing fail the same way. The existence
        // check comes before the "nothing to draw" shortcut.
        for (const auto& request : {fullRequest(input), nothingDrawn(input)}) {
            const auto failure = failureOf(overlay.burnEvidenceOverlay(request));
            QCOMPARE(errorText(failure),
                     QStringLiteral("FileSystemException: Overlay input video does not exist."));
        }
        // No report or work file is written beside a missing input.
        QVERIFY(QDir(QFileInfo(input).absolutePath()).isEmpty());
    }

    // Both fake tools would create the marker. Its absence shows neither ffmpeg nor ffprobe ran
    // when nothing is to be drawn.
    void nothingToDrawPassesTheFileUnchanged() {
        const QString input = cameraFile(clip_);
        const QString marker = root_.filePath(QStringLiteral("probe-ran"));
        const auto overlay = service(fakeTools(QStringLiteral("touch '%1'\n").arg(marker),
                                               QStringLiteral("touch '%1'\n").arg(marker)));
        // The answer is the input path itself, not a copy.
        QCOMPARE(await(overlay.burnEvidenceOverlay(nothingDrawn(input))), input);
        QVERIFY(!QFileInfo::exists(marker));
        QCOMPARE(QDir(QFileInfo(input).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("camera.mp4")});
    }

    // A 1:1 shape with nothing drawn crops 320x240 to 240x240 without a sidebar. The 321x241
    // picture with no shape burns to 498x242, both even. The odd and silent clips carry no sound.
    void shapes_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<double>("ratio"); // 0: none
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("content");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("audio");
        QTest::newRow("a shape alone still burns")
            << "clip" << 1.0 << "1:1" << false << QSize(240, 240) << true;
        QTest::newRow("odd picture with a shape")
            << "odd" << 16.0 / 9.0 << "16:9" << true << QSize(320, 180) << false;
        QTest::newRow("odd picture without a shape")
            << "odd" << 0.0 << "" << true << QSize(498, 242) << false;
        QTest::newRow("no sound") << "silent" << 0.0 << "" << true << QSize(496, 240) << false;
    }

    void shapes() {
        QFETCH(QString, clip);
        QFETCH(double, ratio);
        QFETCH(QString, label);
        QFETCH(bool, content);
        QFETCH(QSize, size);
        QFETCH(bool, audio);
        const QString input = cameraFile(clip == u"odd"      ? oddClip_
                                         : clip == u"silent" ? silentClip_
                                                             : clip_);
        // `content` chooses between the full sidebar and the request that draws nothing.
        auto request = content ? fullRequest(input) : nothingDrawn(input);
        if (ratio > 0) {
            request.previewAspectRatio = ratio;
        }
        // The label is set even without a ratio, so an empty label with no shape is also covered.
        request.previewAspectRatioLabel = label;
        const auto overlay = service();
        const QString output = await(overlay.burnEvidenceOverlay(request));
        const Shape shape = shapeOf(output);
        QCOMPARE(shape.size, size);
        QCOMPARE(shape.audio, audio);
        QVERIFY(!QFileInfo::exists(input));
    }

    // The longest texts a station meets, burned at the camera's sizes and in a tall shape: on a
    // picture of one flat colour, every pixel right of the sidebar keeps the source's colour, so
    // no text, icon or logo runs onto the evidence.
    void nothingIsDrawnOverThePicture_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("durationSeconds");
        QTest::addColumn<double>("ratio"); // 0: none
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QSize>("burned");
        QTest::addColumn<int>("pictureX"); // where the picture starts in the burned video
        QTest::newRow("320x240") << QSize(320, 240) << 0.2 << 0.0 << "" << true << QSize(496, 240)
                                 << 176;
        QTest::newRow("1280x720") << QSize(1280, 720) << 0.2 << 0.0 << "" << true
                                  << QSize(1486, 720) << 206;
        QTest::newRow("1920x1080")
            << QSize(1920, 1080) << 0.2 << 0.0 << "" << true << QSize(2228, 1080) << 308;
        QTest::newRow("1920x1080 16:9")
            << QSize(1920, 1080) << 0.2 << 16.0 / 9.0 << "16:9" << true << QSize(1920, 1080) << 220;
        QTest::newRow("1920x1080 9:16")
            << QSize(1920, 1080) << 0.2 << 9.0 / 16.0 << "9:16" << true << QSize(594, 1056) << 96;
        QTest::newRow("1920x1080 9:16 without the bar")
            << QSize(1920, 1080) << 0.2 << 9.0 / 16.0 << "9:16" << false << QSize(594, 1056) << 96;
        QTest::newRow("3840x2160")
            << QSize(3840, 2160) << 0.2 << 0.0 << "" << true << QSize(4454, 2160) << 614;
    }

    void nothingIsDrawnOverThePicture() {
        QFETCH(QSize, size);
        QFETCH(double, durationSeconds);
        QFETCH(double, ratio);
        QFETCH(QString, label);
        QFETCH(bool, bar);
        QFETCH(QSize, burned);
        QFETCH(int, pictureX);
        // Rows of one size burn copies of one clip.
        const QString key =
            QStringLiteral("%1x%2 %3 s").arg(size.width()).arg(size.height()).arg(durationSeconds);
        if (!flatClips_.contains(key)) {
            const QString path = freshFolder() + QStringLiteral("/flat.mp4");
            // A flat fill of one colour, so any drawn pixel beyond the sidebar stands out from it.
            makeClip(path, {.size = size,
                            .framesPerSecond = 10,
                            .durationSeconds = durationSeconds,
                            .pixelFormat = QStringLiteral("yuv420p"),
                            .videoFilter =
                                QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=0x3A6EA5:t=fill")});
            flatClips_.insert(key, path);
        }
        const QString source = flatClips_.value(key);

        auto request = fullRequest(cameraFile(source));
        // The same longest texts as the sidebar fitting test.
        request.shopName = QStringLiteral("Shop Name Very Long Station Test 1234567");
        request.stationName = QStringLiteral("สถานีแพ็คสินค้าชั้นสองอาคารบีโซนตะวันออก");
        request.trackingNumber = QStringLiteral("TH12345678901234567890123456WX");
        request.orderNumber = QStringLiteral("ORD-2025-03-05-WWWWWWWWWW-MMMMMMMMMMM");
        request.overlays.evidenceBar = bar;
        if (ratio > 0) {
            request.previewAspectRatio = ratio;
            request.previewAspectRatioLabel = label;
        }
        // The weight jumps to the widest value at 50 ms, so the frame at 0.1 s shows "9999.999
        // kg".
        request.weightTimeline = {{0us, QStringLiteral("0.000 kg")},
                                  {50'000us, QStringLiteral("9999.999 kg")}};
        const auto overlay = service();
        const QString output = await(overlay.burnEvidenceOverlay(request));
        // The source's first picture gives its colour as decoded; the burned picture's size is
        // the video's.
        const QList<QImage> frames = framesOf({{source, 0}, {output, durationSeconds - 0.1}});
        const QImage& sourceFrame = frames[0];
        QVERIFY(!sourceFrame.isNull());
        // The reference colour is read from the decoded source. This takes in the colour shift of
        // the yuv420p round trip.
        const QRgb colour = sourceFrame.pixel(size.width() / 2, size.height() / 2);
        const QImage& frame = frames[1];
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.size(), burned);
        // When this variable is set, each row's frame is saved under its data tag, with spaces as
        // `-` and colons as `x`, for viewing.
        if (const QByteArray folder = qgetenv("VANTORO_TEST_FRAMES_DIR"); !folder.isEmpty()) {
            frame.save(QString::fromLocal8Bit(folder) + u'/' +
                       QString::fromLatin1(QTest::currentDataTag())
                           .replace(u' ', u'-')
                           .replace(u':', u'x') +
                       QStringLiteral(".png"));
        }
        // The encoder blurs the sidebar's edge into the next two columns.
        const int from = pictureX + (bar ? 2 : 0);
        // Read through the lines: a 4K frame has millions of pixels to look at.
        const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
        int changed = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = from; x < pixels.width(); ++x) {
                if (!near(line[x], colour, 24)) {
                    // Only the first changed pixel's position is kept, for the failure message.
                    if (changed++ == 0) {
                        first = QPoint(x, y);
                    }
                }
            }
        }
        QVERIFY2(changed == 0, qPrintable(QStringLiteral("%1 pixels changed, the first at %2,%3")
                                              .arg(changed)
                                              .arg(first.x())
                                              .arg(first.y())));
        // Something was drawn in the sidebar itself.
        int drawn = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            // Counts near-white pixels left of the sidebar's edge. At least one shows the
            // sidebar's texts were drawn at all.
            for (int x = 0; x < pictureX - 2; ++x) {
                drawn += near(line[x], qRgb(255, 255, 255), 30) ? 1 : 0;
            }
        }
        QVERIFY(drawn > 0);
    }

    // A size that ffprobe cannot tell is never guessed (a guess crops the picture or draws the
    // sidebar over it): the burn fails before ffmpeg runs, and the camera's file stays whole for
    // the failed-burn road, which files it without the sidebar.
    void sizeFfprobeCannotTellFailsTheBurn_data() {
        // Each row makes ffprobe fail or answer something that is not a size. The fake ffmpeg only
        // creates a marker.
        QTest::addColumn<QString>("ffprobe");
        QTest::newRow("ends with 1, saying nothing") << QStringLiteral("exit 1\n");
        QTest::newRow("ends with 1, saying why")
            << QStringLiteral("echo 'Invalid data found when processing input' >&2\nexit 1\n");
        QTest::newRow("answers nonsense") << QStringLiteral("echo 'garbage'\n");
    }

    void sizeFfprobeCannotTellFailsTheBurn() {
        QFETCH(QString, ffprobe);
        const QString input = cameraFile(clip_);
        // The hash taken before the burn must match after it: the camera file is not touched.
        const QString before = sha256HexOf(input);
        const QString marker = root_.filePath(QStringLiteral("ffmpeg-ran"));
        const auto overlay =
            service(fakeTools(QStringLiteral("touch '%1'\n").arg(marker), ffprobe));
        const auto failure = failureOf(overlay.burnEvidenceOverlay(fullRequest(input)));
        QVERIFY(failure);
        QCOMPARE(burnFailure(failure).stage(), QStringLiteral("probe-video"));
        // ffmpeg never ran, because the size was needed first.
        QVERIFY(!QFileInfo::exists(marker));
        QCOMPARE(sha256HexOf(input), before);
        QVERIFY(!QFileInfo::exists(input + QStringLiteral(".overlay.mp4")));
        QVERIFY(workFolders().isEmpty());
    }

    // The burned copy exists: a camera file that cannot be deleted is only a warning.
    void cameraFileThatCannotBeDeleted() {
        const QString input = cameraFile(clip_);
        // The script runs the real ffmpeg. It then swaps `$5`, the input path after `-hide_banner
        // -loglevel error -i`, for a non-empty folder, so deleting the camera file fails.
        const auto overlay = service(fakeTools(
            QStringLiteral(
                "'%1' \"$@\" || exit $?\nrm -f \"$5\" && mkdir \"$5\" && touch \"$5/x\"\n")
                .arg(realFfmpeg_)));
        const QString output = await(overlay.burnEvidenceOverlay(fullRequest(input)));
        QCOMPARE(output, input + QStringLiteral(".overlay.mp4"));
        QVERIFY(QFileInfo(output).size() > 0);
        // Exactly one warning, naming the input. The burn still returns the copy.
        QCOMPARE(warnings_.size(), 1);
        QVERIFY(warnings_.first().contains(input));
        QVERIFY(workFolders().isEmpty());
    }

    // A burned copy that ffprobe finds broken is no copy: the camera's file stays and the burn
    // fails, so that the recording goes down the failed-burn road with its video.
    void brokenBurnKeepsTheCameraFile() {
        const QString input = cameraFile(clip_);
        // The fake ffmpeg writes bytes that are not a video to the output path. The real ffprobe
        // reads the camera file's size fine, then finds the burned copy broken.
        const auto overlay = service(
            fakeTools(QStringLiteral("for last; do :; done\nprintf 'not a video' > \"$last\"\n"),
                      QStringLiteral("real")));
        const auto failure = failureOf(overlay.burnEvidenceOverlay(fullRequest(input)));
        QVERIFY(failure);
        // The stage names the check of the burned copy, not the burn itself.
        QCOMPARE(burnFailure(failure).stage(), QStringLiteral("check-burned-video"));
        QVERIFY(QFileInfo(input).size() > 0);
        QVERIFY(!QFileInfo::exists(input + QStringLiteral(".overlay.mp4")));
        QVERIFY(workFolders().isEmpty());
    }

    // A burned copy that ffprobe cannot check (it fails without a word) is given as it is with
    // the camera's file kept; or, when the caller asks, the burn fails and both stay for the
    // caller to hold.
    void uncheckedBurnKeepsBothFiles_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("given") << false;
        QTest::newRow("fails when asked") << true;
    }

    void uncheckedBurnKeepsBothFiles() {
        QFETCH(bool, fails);
        const QString input = cameraFile(clip_);
        // The real ffmpeg burns. ffprobe answers the size but exits 1 silently on the JSON check
        // of the burned copy.
        const auto overlay = service(
            fakeTools(QStringLiteral("real"),
                      QStringLiteral("case \"$*\" in *json*) exit 1;; *) echo 320x240;; esac\n")));
        EvidenceOverlayRequest request = fullRequest(input);
        // `given` hands back the unchecked copy. `fails` throws `VideoNotCheckedError` that names
        // it.
        request.uncheckedBurn = fails ? UncheckedBurn::fails : UncheckedBurn::given;
        const QString burned = input + QStringLiteral(".overlay.mp4");
        if (fails) {
            const auto failure = failureOf(overlay.burnEvidenceOverlay(request));
            QVERIFY_THROWS_EXCEPTION(VideoNotCheckedError, std::rethrow_exception(failure));
            try {
                std::rethrow_exception(failure);
            } catch (const VideoNotCheckedError& error) {
                QCOMPARE(error.videoPath(), burned);
            }
        } else {
            QCOMPARE(await(overlay.burnEvidenceOverlay(request)), burned);
        }
        // In both cases the camera file and the burned copy are left on disk.
        QVERIFY(QFileInfo(input).size() > 0);
        QVERIFY(QFileInfo(burned).size() > 0);
        QVERIFY(workFolders().isEmpty());
    }

    // Every drawn value with Thai letters is drawn in a face that has them: the same sidebar drawn
    // with the Latin face in the Thai face's place (what gives empty boxes) looks different.
    void thaiValuesAreDrawnInTheThaiFace_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("shop") << QStringLiteral("shop");
        QTest::newRow("station") << QStringLiteral("station");
        QTest::newRow("order") << QStringLiteral("order");
        QTest::newRow("tracking") << QStringLiteral("tracking");
    }

    void thaiValuesAreDrawnInTheThaiFace() {
        QFETCH(QString, field);
        // Asks the platform for bold wherever thai is wanted. Thai text then drawn in it differs
        // from the real Thai face.
        class LatinForThai : public OverlayFontResolver {
        public:
            QCoro::Task<OverlayFace> face(OverlayFont font) override {
                co_return co_await real_.face(font == OverlayFont::thai ? OverlayFont::bold : font);
            }

        private:
            FontconfigOverlayFontResolver real_;
        };
        // Unless the Thai face is a real file, both burns could draw the same and the comparison
        // would show nothing.
        const QString thaiFace =
            await(FontconfigOverlayFontResolver().face(OverlayFont::thai)).filterArgument;
        QVERIFY2(thaiFace.startsWith(QStringLiteral("fontfile=")), qPrintable(thaiFace));

        // Each burn takes its own camera copy and no logo. The returned-product flag is off.
        auto burn = [&](std::shared_ptr<OverlayFontResolver> fonts) {
            auto request = fullRequest(cameraFile(clip_));
            request.isReturnedProduct = false;
            const QString thai = QStringLiteral("ร้านสมใจ");
            if (field == u"shop") {
                request.shopName = thai;
            } else if (field == u"station") {
                request.stationName = thai;
            } else if (field == u"tracking") {
                request.trackingNumber = thai;
            } else {
                request.orderNumber = thai;
            }
            VideoOverlayDependencies dependencies;
            dependencies.fonts = std::move(fonts);
            dependencies.logoPath = [] { return std::optional<QString>(); };
            return await(VideoOverlayService(std::move(dependencies)).burnEvidenceOverlay(request));
        };
        const QString thaiBurn = burn(platformOverlayFontResolver());
        const QString boxesBurn = burn(std::make_shared<LatinForThai>());
        const QList<QImage> frames = framesOf({{thaiBurn, 0.3}, {boxesBurn, 0.3}});
        // Only the 176×240 sidebar area of each frame is compared.
        const QImage thai = frames[0].copy(0, 0, 176, 240);
        const QImage boxes = frames[1].copy(0, 0, 176, 240);
        QVERIFY(!thai.isNull() && !boxes.isNull());
        QVERIFY(thai != boxes);
    }

    // A `*` makes every path exist, so the first candidate for each font is taken. The other rows
    // list only some paths, so the resolver moves past the missing ones. An empty list gives the
    // fallback argument.
    void macFonts_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("font");
        QTest::addColumn<QString>("argument");
        QTest::newRow("first regular")
            << QStringList{QStringLiteral("*")} << int(OverlayFont::regular)
            << "fontfile='/System/Library/Fonts/Supplemental/Arial.ttf'";
        QTest::newRow("first bold")
            << QStringList{QStringLiteral("*")} << int(OverlayFont::bold)
            << "fontfile='/System/Library/Fonts/Supplemental/Arial Bold.ttf'";
        QTest::newRow("first symbol")
            << QStringList{QStringLiteral("*")} << int(OverlayFont::symbol)
            << "fontfile='/System/Library/Fonts/Apple Symbols.ttf'";
        QTest::newRow("first thai") << QStringList{QStringLiteral("*")} << int(OverlayFont::thai)
                                    << "fontfile='/System/Library/Fonts/Supplemental/Thonburi.ttc'";
        QTest::newRow("second bold")
            << QStringList{QStringLiteral("/System/Library/Fonts/Helvetica.ttc"),
                           QStringLiteral("/Library/Fonts/Arial Bold.ttf")}
            << int(OverlayFont::bold) << "fontfile='/System/Library/Fonts/Helvetica.ttc'";
        QTest::newRow("last thai")
            << QStringList{QStringLiteral("/System/Library/Fonts/Helvetica.ttc")}
            << int(OverlayFont::thai) << "fontfile='/System/Library/Fonts/Helvetica.ttc'";
        QTest::newRow("second symbol")
            << QStringList{QStringLiteral("/System/Library/Fonts/SFNS.ttf")}
            << int(OverlayFont::symbol) << "fontfile='/System/Library/Fonts/SFNS.ttf'";
        QTest::newRow("none") << QStringList{} << int(OverlayFont::regular) << "font='Sans'";
    }

    void macFonts() {
        QFETCH(QStringList, existing);
        QFETCH(int, font);
        QFETCH(QString, argument);
        // The resolver is given a file-existence check instead of looking at the disk.
        MacOverlayFontResolver resolver([existing](const QString& path) {
            return existing.contains(QStringLiteral("*")) || existing.contains(path);
        });
        const OverlayFace face = await(resolver.face(static_cast<OverlayFont>(font)));
        QCOMPARE(face.filterArgument, argument);
        // The file measured is the one the filter is given.
        QCOMPARE(face.file.isEmpty(), argument == kFallbackFontArgument);
        QVERIFY(argument.contains(face.file));
    }

    // Asks the real fontconfig. The symbol face resolves to the same argument as regular.
    void fontconfigFonts() {
        FontconfigOverlayFontResolver resolver;
        const QString regular = await(resolver.face(OverlayFont::regular)).filterArgument;
        QVERIFY2(regular.startsWith(QStringLiteral("fontfile='")) &&
                     regular.endsWith(QStringLiteral("/DejaVuSans.ttf'")),
                 qPrintable(regular));
        const OverlayFace bold = await(resolver.face(OverlayFont::bold));
        QVERIFY(bold.filterArgument.endsWith(QStringLiteral("/DejaVuSans-Bold.ttf'")));
        QVERIFY(bold.file.endsWith(QStringLiteral("/DejaVuSans-Bold.ttf")));
        QCOMPARE(await(resolver.face(OverlayFont::symbol)).filterArgument, regular);
        const QString thai = await(resolver.face(OverlayFont::thai)).filterArgument;
        QVERIFY2(thai.endsWith(QStringLiteral("/Loma.ttf'")) ||
                     thai.endsWith(QStringLiteral("/NotoSansThai-Regular.ttf'")),
                 qPrintable(thai));

        // A best match of another family is not taken; a missing program gives the fallback.
        const QString fake = freshFolder() + QStringLiteral("/fc-match");
        writeFile(
            fake,
            "#!/bin/sh\nprintf 'Other Sans\\n/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'\n",
            kExecutable);
        QCOMPARE(await(FontconfigOverlayFontResolver(fake).face(OverlayFont::thai)), OverlayFace{});
        // A program that cannot be run also yields an empty face.
        QCOMPARE(await(FontconfigOverlayFontResolver(QStringLiteral("/nonexistent/fc-match"))
                           .face(OverlayFont::regular)),
                 OverlayFace{});
    }

    // With no logo anywhere, the lookup returns nothing. The working folder's logo is found next.
    // Once the program folder has one too, that one is preferred.
    void logoLookup() {
        const QString program = freshFolder();
        const QString working = freshFolder();
        QCOMPARE(resolveOverlayLogoPath(program, working), std::nullopt);
        QDir().mkpath(working + QStringLiteral("/assets/branding"));
        writeFile(working + u'/' + kOverlayLogoRelativePath, "png");
        QCOMPARE(resolveOverlayLogoPath(program, working),
                 std::optional<QString>(working + u'/' + kOverlayLogoRelativePath));
        QDir().mkpath(program + QStringLiteral("/assets/branding"));
        writeFile(program + u'/' + kOverlayLogoRelativePath, "png");
        QCOMPARE(resolveOverlayLogoPath(program, working),
                 std::optional<QString>(program + u'/' + kOverlayLogoRelativePath));
        // The build puts the pictures beside the program.
        QVERIFY(resolveOverlayLogoPath().has_value());
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() +
                                  QStringLiteral("/assets/branding/vantoro_logo.png")));
    }

    void containerEntry() {
        AppContainer container(FixedEntries{});
        // The container gives the same service instance on each call.
        QCOMPARE(&container.videoOverlayService(), &container.videoOverlayService());
    }
};

QTEST_GUILESS_MAIN(VideoOverlayServiceTest)
#include "tst_video_overlay_service.moc"
