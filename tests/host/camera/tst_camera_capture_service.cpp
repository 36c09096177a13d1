/*
 * Tests the camera capture service end to end against a synthetic test-pattern camera and a real
 * or scripted ffmpeg: device listing, opening with a live preview texture, recording to a checked
 * MP4, and closing. Each test gets a fresh temporary work folder, texture registry and service
 * from init(), and cleanup() tears them down in that order reversed and waits until no ffmpeg
 * child remains. Several tests swap in a shell script as ffmpeg to make it fail, hang or wait at a
 * gate. Others rebuild the service with shorter limits to provoke stalls, or drive it through the
 * method channel, as the app does, instead of calling it directly.
 */
#include "camera/camera_capture_channel.h"
#include "camera/camera_capture_service.h"
#include "camera/capture_process.h"
#include "camera/ppm_stream_parser.h"
#include "core/errors/app_error.h"
#include "core/media/ffmpeg_locator.h"
#include "core/storage/file_steps.h"
#include "support/process_children.h"
#include "support/running_task.h"
#include "support/test_support.h"
#include "support/video_probe.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace vantoro;

namespace {

// The top-level boxes of an MP4 file, in order.
QStringList topLevelBoxes(const QString& path) {
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly)) {
        return boxes;
    }
    while (!file.atEnd()) {
        // Each box starts with an 8-byte header: a 4-byte big-endian size that counts the header
        // itself, then a 4-byte type such as moov or mdat.
        const QByteArray header = file.read(8);
        if (header.size() < 8) {
            break;
        }
        // Big-endian: header bytes 00 00 00 20 give a size of 32, so the next box starts 32 bytes
        // after this one began.
        quint64 size = (quint32(uchar(header[0])) << 24) | (quint32(uchar(header[1])) << 16) |
                       (quint32(uchar(header[2])) << 8) | quint32(uchar(header[3]));
        boxes.append(QString::fromLatin1(header.mid(4, 4)));
        // A size of 1 means the real size follows as a 64-bit big-endian number in the next 8
        // bytes.
        if (size == 1) {
            const QByteArray large = file.read(8);
            size = 0;
            for (char byte : large) {
                size = (size << 8) | uchar(byte);
            }
        }
        // Jumps to where the next box should start; a size below 8 (0 means the box runs to the
        // end of the file) or a failed seek ends the walk with the boxes found so far.
        if (size < 8 || !file.seek(file.pos() - 8 - (size == 1 ? 8 : 0) + qint64(size))) {
            break;
        }
    }
    return boxes;
}

MethodReply call(MethodChannelRegistry& channels, const QString& method,
                 const QVariant& arguments = {}) {
    // The reply arrives through the callback, possibly later on the event loop, so it is caught in
    // an optional and waited for.
    std::optional<MethodReply> reply;
    channels.invoke(QString::fromLatin1(kCameraChannel), method, arguments,
                    [&reply](MethodReply r) { reply = std::move(r); });
    // qWaitFor keeps processing events while it waits, which lets the service's asynchronous work
    // finish; after 30 s a made-up TEST error stands in so the comparison fails instead of
    // hanging.
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, 30'000)) {
        return MethodReply::error(QStringLiteral("TEST"), QStringLiteral("no reply"));
    }
    return *reply;
}

// A well-formed open call as the channel accepts it; the malformed-call rows each change or remove
// one key from this map so that key alone is what is refused.
QVariantMap openArguments(const QString& deviceId, bool audio = false) {
    return {{QStringLiteral("deviceId"), deviceId},
            {QStringLiteral("mode"), QStringLiteral("video")},
            {QStringLiteral("resolution"), QStringLiteral("low")},
            {QStringLiteral("enableAudio"), audio},
            {QStringLiteral("fileFormat"), QStringLiteral("mp4")},
            {QStringLiteral("audioCodec"), QStringLiteral("aac")},
            {QStringLiteral("audioQuality"), QStringLiteral("high")},
            {QStringLiteral("mirrored"), false}};
}

// Turns a failure into the code a test compares: an empty string when there was no failure, the
// ChannelError's code, or "other" for any other exception.
QString errorCodeOf(std::exception_ptr failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const ChannelError& error) {
        return error.code();
    } catch (...) {
        return QStringLiteral("other");
    }
    return {};
}

const QString kSynthetic = QString::fromLatin1(kSyntheticCameraId);

// Starts a call and keeps the code it fails with ("" when it succeeds).
template <class T>
std::shared_ptr<std::optional<QString>> startCall(QCoro::Task<T> call) {
    // The returned optional stays empty while the call is pending and then holds errorCodeOf of
    // its outcome, letting a test start several calls without awaiting them.
    return runAloneNoting<T>(std::move(call), errorCodeOf);
}

} // namespace

// Each private slot below is run as a test, with init() before and cleanup() after, so no test
// sees another's service, files or textures.
class TestCameraCaptureService : public QObject {
    Q_OBJECT

private:
    // A new temporary folder per test; it is both the service's work folder and where fake ffmpeg
    // scripts are written.
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<TextureRegistry> textures_;
    // Built on *textures_, so it must be destroyed before the registry; cleanup() resets it first.
    std::unique_ptr<CameraCaptureService> service_;

    CameraCaptureService& service() { return *service_; }
    // Only plain files, sorted by name, so comparisons against expected file lists do not depend
    // on directory order.
    QStringList workFiles() const { return QDir(work_->path()).entryList(QDir::Files, QDir::Name); }

private slots:
    // The same options init() uses, for tests that rebuild the service with one setting changed.
    CameraCaptureService::Options options() const {
        CameraCaptureService::Options options;
        const FfmpegLocator locator;
        options.ffmpegPath = locator.ffmpegPath();
        options.ffprobePath = locator.ffprobePath();
        options.workDirectory = work_->path();
        // No real cameras: the tests see only the test pattern.
        options.deviceDirectory = work_->path() + QStringLiteral("/no-devices");
        return options;
    }

    void init() {
        // Set before every test because syntheticCameraIsListedOnlyWhenEnabled turns it off;
        // without this the following tests would find no camera.
        qputenv("VANTORO_SYNTHETIC_CAMERA", "1");
        work_ = std::make_unique<QTemporaryDir>();
        textures_ = std::make_unique<TextureRegistry>();
        CameraCaptureService::Options options;
        const FfmpegLocator locator;
        options.ffmpegPath = locator.ffmpegPath();
        options.ffprobePath = locator.ffprobePath();
        options.workDirectory = work_->path();
        // No real cameras: the tests see only the test pattern.
        options.deviceDirectory = work_->path() + QStringLiteral("/no-devices");
        service_ = std::make_unique<CameraCaptureService>(*textures_, options);
    }

    void cleanup() {
        // Destroying the service ends its ffmpeg processes; the check below then waits until they
        // have gone, so no test inherits another's child process.
        service_.reset();
        // Its processes are killed at once and reaped without anyone waiting for them.
        QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
        textures_.reset();
        work_.reset();
    }

    void ppmStreamIsCutIntoPictures_data() {
        QTest::addColumn<int>("chunkSize");
        // Feeding one byte at a time forces the parser to keep partial headers and partial pixel
        // rows between calls.
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("odd chunks") << 7;
        // The first header "P6\n5 3\n255\n" is 11 bytes, so a 12-byte chunk ends one pixel byte
        // past it.
        QTest::newRow("header split from pixels") << 12;
        // The whole stream is 79 bytes (11 + 45 + 11 + 12), so this row feeds it in a single call.
        QTest::newRow("whole stream at once") << 1'000'000;
    }

    void ppmStreamIsCutIntoPictures() {
        QFETCH(int, chunkSize);
        QImage first(5, 3, QImage::Format_RGB888);
        first.fill(QColor(10, 20, 30));
        QImage second(2, 2, QImage::Format_RGB888);
        second.fill(QColor(200, 100, 50));
        QByteArray stream;
        for (const QImage& image : {first, second}) {
            stream += QStringLiteral("P6\n%1 %2\n255\n")
                          .arg(image.width())
                          .arg(image.height())
                          .toLatin1();
            // QImage pads each scan line to a multiple of 4 bytes (5 RGB pixels take 15 bytes,
            // padded to 16), so only width * 3 bytes per line are copied to get a packed PPM.
            for (int y = 0; y < image.height(); ++y) {
                stream.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                              image.width() * 3);
            }
        }
        PpmStreamParser parser;
        QList<QImage> frames;
        // The last chunk is cut short to what remains, so reads never go past the end of the
        // stream.
        for (qsizetype at = 0; at < stream.size(); at += chunkSize) {
            // feed must accept every chunk of a valid stream and hand over each picture only once
            // it has all of that picture's pixel bytes.
            QVERIFY(parser.feed(stream.constData() + at,
                                std::min<qsizetype>(chunkSize, stream.size() - at),
                                [&frames](QImage frame) { frames.append(frame); }));
        }
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0], first);
        QCOMPARE(frames[1], second);
    }

    void malformedPpmStreamStops_data() {
        QTest::addColumn<QByteArray>("stream");
        // Each row is a header the parser must refuse: a wrong magic, a maximum sample value
        // needing two bytes per sample, a zero dimension, an oversized width, and a header that
        // never ends.
        QTest::newRow("not a PPM") << QByteArray("GIF89a......");
        QTest::newRow("16-bit samples") << QByteArray("P6\n2 2\n65535\n");
        QTest::newRow("zero width") << QByteArray("P6\n0 2\n255\n");
        QTest::newRow("huge picture") << QByteArray("P6\n99999 2\n255\n");
        QTest::newRow("endless header") << QByteArray("P6 ") + QByteArray(200, ' ');
    }

    void malformedPpmStreamStops() {
        QFETCH(QByteArray, stream);
        PpmStreamParser parser;
        int frames = 0;
        // feed returns false on a malformed stream, and no picture may come out of it.
        QVERIFY(!parser.feed(stream.constData(), stream.size(), [&frames](QImage) { ++frames; }));
        QCOMPARE(frames, 0);
    }

    void frameSizeChoice_data() {
        QTest::addColumn<QList<QSize>>("supported");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QSize>("expected");
        // The list is not in size order, so the expected answers hold only if the choice compares
        // sizes rather than taking positions.
        const QList<QSize> webcam{{640, 480}, {1280, 720}, {1920, 1080}, {320, 240}};
        QTest::newRow("supported as asked") << webcam << "high" << QSize(1280, 720);
        QTest::newRow("max is the largest") << webcam << "max" << QSize(1920, 1080);
        QTest::newRow("4K falls back to the largest below")
            << webcam << "ultraHigh" << QSize(1920, 1080);
        QTest::newRow("nothing fits: the smallest")
            << QList<QSize>{{800, 600}} << "low" << QSize(800, 600);
        // With no supported sizes known, the requested size itself is used; "medium" asks for
        // 640x480.
        QTest::newRow("no list: as asked") << QList<QSize>{} << "medium" << QSize(640, 480);
    }

    void frameSizeChoice() {
        QFETCH(QList<QSize>, supported);
        QFETCH(QString, resolution);
        QFETCH(QSize, expected);
        const ResolutionRequest request = resolutionRequest(resolution);
        // Every name used here must be a known resolution, or the size comparison would test
        // nothing.
        QVERIFY(request.known);
        QCOMPARE(chooseFrameSize(supported, request.size), expected);
    }

    void syntheticCameraIsListedOnlyWhenEnabled() {
        // The device folder does not exist, so the synthetic camera is the only device.
        QList<CaptureDevice> devices = await(service().listVideoDevices());
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].id, kSynthetic);
        // The flag is read again on each listing, so turning it off here takes effect without
        // rebuilding the service.
        qputenv("VANTORO_SYNTHETIC_CAMERA", "0");
        devices = await(service().listVideoDevices());
        QVERIFY(devices.isEmpty());
        // Once no longer listed, it cannot be opened either.
        QCOMPARE(errorCodeOf(failureOf(
                     service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off))),
                 QStringLiteral("UnknownCamera"));
    }

    void onlyListedCamerasAreOpened_data() {
        QTest::addColumn<QString>("deviceId");
        QTest::newRow("never listed") << QStringLiteral("/dev/video0");
        QTest::newRow("a filter graph") << QStringLiteral("testsrc2=size=64x64");
        QTest::newRow("a file") << QStringLiteral("file:/etc/passwd");
        QTest::newRow("listed id with more") << kSynthetic + QStringLiteral(",movie=/etc/passwd");
    }

    void onlyListedCamerasAreOpened() {
        QFETCH(QString, deviceId);
        // Listing comes first because only ids from the latest listing can be opened; every id in
        // the rows is still refused.
        await(service().listVideoDevices());
        QCOMPARE(errorCodeOf(
                     failureOf(service().open(deviceId, QStringLiteral("low"), AudioCapture::Off))),
                 QStringLiteral("UnknownCamera"));
        // A refused id must leave the service closed and must not start any ffmpeg.
        QVERIFY(service().isClosed());
        QVERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
    }

    void cameraThatFailsToOpenIsClosedAgain() {
        // An ffmpeg that cannot read the camera (busy, unplugged) ends before its first picture.
        const QString fake = work_->filePath(QStringLiteral("failing-ffmpeg"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\necho 'Cannot open video device: Device or resource busy' >&2\nexit 1\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        CameraCaptureService::Options options;
        options.ffmpegPath = fake;
        options.ffprobePath = FfmpegLocator().ffprobePath();
        options.workDirectory = work_->path();
        // The device folder here is the work folder, which holds nothing but the script.
        options.deviceDirectory = work_->path();
        CameraCaptureService failing(*textures_, options);
        await(failing.listVideoDevices());
        try {
            await(failing.open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
            QFAIL("the opening must fail");
        } catch (const ChannelError& error) {
            // The failure carries the ffmpeg log's last words, so the user can see why the camera
            // did not open.
            QCOMPARE(error.code(), QStringLiteral("CameraOpenFailed"));
            QVERIFY2(error.message().contains(QStringLiteral("Device or resource busy")),
                     qPrintable(error.message()));
        }
        QVERIFY(failing.isClosed());
        QVERIFY(!textures_->find(1));
        // Its log went with it.
        QCOMPARE(workFiles(), QStringList{QStringLiteral("failing-ffmpeg")});
    }

    void recordingNeedsAnOpenCameraAndAStart() {
        // Before any open, both recording calls fail as CameraNotOpen.
        QCOMPARE(errorCodeOf(failureOf(service().startRecording(AudioCapture::Off))),
                 QStringLiteral("CameraNotOpen"));
        QCOMPARE(errorCodeOf(failureOf(service().stopRecording())),
                 QStringLiteral("CameraNotOpen"));
        await(service().listVideoDevices());
        await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
        // With a camera open but no recording, stopping fails differently, and the camera stays
        // open.
        QCOMPARE(errorCodeOf(failureOf(service().stopRecording())), QStringLiteral("NotRecording"));
        QVERIFY(!service().isClosed());
    }

    void openShowsLivePreview() {
        await(service().listVideoDevices());
        const CaptureOpened opened =
            await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::On));
        // Open hands back a registered texture id; its preview size for "low" is 320x240 here.
        QVERIFY(opened.textureId > 0);
        QCOMPARE(opened.previewSize, QSizeF(320, 240));
        const auto texture = textures_->find(opened.textureId);
        QVERIFY(texture);
        const quint64 before = texture->frameCount();
        // Three new pictures within 5 s show the preview keeps updating rather than showing one
        // frame.
        QTRY_VERIFY_WITH_TIMEOUT(texture->frameCount() >= before + 3, 5000);
        QCOMPARE(texture->frame().size(), QSize(320, 240));
        // Preview alone runs a single ffmpeg.
        QCOMPARE(childProcesses(QStringLiteral("ffmpeg")).size(), 1);

        // close answers false when there was a camera to close and true when the service was
        // already closed, as the two calls here show.
        QCOMPARE(await(service().close()), false);
        QVERIFY(service().isClosed());
        QVERIFY(!textures_->find(opened.textureId));
        // The texture object outlives its unregistering, since this test still holds it, and close
        // clears its picture.
        QVERIFY(texture->frame().isNull());
        QVERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
        QCOMPARE(await(service().close()), true);
    }

    void recordingGivesCheckedMp4_data() {
        QTest::addColumn<bool>("audio");
        QTest::newRow("with sound") << true;
        QTest::newRow("without sound") << false;
    }

    void recordingGivesCheckedMp4() {
        QFETCH(bool, audio);
        const AudioCapture capture = audio ? AudioCapture::On : AudioCapture::Off;
        await(service().listVideoDevices());
        const CaptureOpened opened =
            await(service().open(kSynthetic, QStringLiteral("low"), capture));
        const auto texture = textures_->find(opened.textureId);
        await(service().startRecording(capture));
        QVERIFY(service().isRecording());
        // A second start while recording fails, leaving the running recording untouched.
        QCOMPARE(errorCodeOf(failureOf(service().startRecording(capture))),
                 QStringLiteral("AlreadyRecording"));
        // The preview goes on while recording, on the same texture, 15 pictures a second from the
        // pictures that are recorded: 30 more mean at least two seconds went into the recording.
        const quint64 before = texture->frameCount();
        // At 15 preview pictures a second, 30 new ones take at least two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(texture->frameCount() >= before + 30, 20'000);
        const QString path = await(service().stopRecording());

        QVERIFY(QFileInfo(path).isFile());
        // The finished video is written inside the work folder.
        QVERIFY(path.startsWith(work_->path()));
        const VideoProbe result = probeVideo(path);
        QVERIFY(result.ok);
        // Streams are listed as kind:codec; audio is expected only when it was asked for.
        QStringList expected{QStringLiteral("video:h264")};
        if (audio) {
            expected.append(QStringLiteral("audio:aac"));
        }
        QCOMPARE(result.streams, expected);
        // Slightly under the two seconds waited for, to leave room for the encoder starting up.
        QVERIFY2(result.durationSeconds > 1.9, qPrintable(QString::number(result.durationSeconds)));
        // An ordinary MP4 with its index first, not the fragmented file of the capture.
        const QStringList boxes = topLevelBoxes(path);
        // moov must be found and come before mdat, so a player can read the index before the media
        // data.
        QVERIFY2(boxes.indexOf(QStringLiteral("moov")) >= 0 &&
                     boxes.indexOf(QStringLiteral("moov")) < boxes.indexOf(QStringLiteral("mdat")),
                 qPrintable(boxes.join(u',')));
        // No moof box means the fragments of the capture were joined into an ordinary file.
        QVERIFY(!boxes.contains(QStringLiteral("moof")));
        QVERIFY(decodesCleanly(path));
        // Only the finished video is left behind.
        QCOMPARE(workFiles().filter(QStringLiteral(".mp4")),
                 QStringList{QFileInfo(path).fileName()});

        // The camera stays open with its preview after the stop.
        QVERIFY(!service().isClosed());
        const quint64 afterStop = texture->frameCount();
        // The preview keeps producing pictures after the stop.
        QTRY_VERIFY_WITH_TIMEOUT(texture->frameCount() > afterStop, 5000);
    }

    void killedCaptureStillGivesPlayableVideo() {
        await(service().listVideoDevices());
        const CaptureOpened opened =
            await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::On));
        const auto texture = textures_->find(opened.textureId);
        await(service().startRecording(AudioCapture::On));
        // The preview pictures come from the same pictures as the recording, 15 a second: once
        // 30 more have arrived, at least two seconds went into the encoder.
        const quint64 started = texture->frameCount();
        QTRY_VERIFY_WITH_TIMEOUT(texture->frameCount() >= started + 30, 20'000);
        // For example 32 pictures at 15 a second give about 2.13 s recorded.
        const double recordedSeconds = double(texture->frameCount() - started) / 15.0;
        // Exactly one ffmpeg does both preview and recording, so this is the one to kill.
        const QList<pid_t> capture = childProcesses(QStringLiteral("ffmpeg"));
        QCOMPARE(capture.size(), 1);
        // As a crash or an unplugged camera would end it: no chance to write out anything.
        ::kill(capture[0], SIGKILL);
        QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());

        // Stopping after the capture died still yields a file path.
        const QString path = await(service().stopRecording());
        const VideoProbe result = probeVideo(path);
        QVERIFY(result.ok);
        QVERIFY(result.streams.contains(QStringLiteral("video:h264")));
        // The crash lost at most the last second.
        QVERIFY2(result.durationSeconds >= recordedSeconds - 1.0,
                 qPrintable(QStringLiteral("%1 s of %2 s kept")
                                .arg(result.durationSeconds)
                                .arg(recordedSeconds)));
        // The kept and recorded durations are printed so the loss can be watched across runs.
        qInfo("A crash while recording kept %.2f s of at least %.2f s", result.durationSeconds,
              recordedSeconds);
        QVERIFY(decodesCleanly(path));
    }

    // A capture that dies (killed, crashed, camera unplugged) or freezes (its file stops growing)
    // ends the recording on its own: whoever watches is told at once, through the channel too,
    // and the stop still gives what was recorded.
    void recordingThatEndsOnItsOwnIsTold_data() {
        // The signal sent to the running capture: SIGKILL ends it, SIGSTOP freezes it without
        // ending it.
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("cause");
        // How long the watcher may wait after the signal before the test fails.
        QTest::addColumn<int>("toldWithinMs");
        // Its cause is always said: a killed ffmpeg writes nothing to its log.
        QTest::addColumn<QString>("detail");
        // A killed ffmpeg is reported within 2 s, with its signal as the detail.
        QTest::newRow("capture killed") << int(SIGKILL) << QStringLiteral("captureEnded") << 2000
                                        << QStringLiteral("^ffmpeg was ended by signal 9$");
        // One second without growth, checked four times a second.
        QTest::newRow("capture frozen")
            << int(SIGSTOP) << QStringLiteral("captureStalled") << 3000
            << QStringLiteral("^The recording file has not grown for \\d+ ms$");
    }

    void recordingThatEndsOnItsOwnIsTold() {
        QFETCH(int, signal);
        QFETCH(QString, cause);
        QFETCH(int, toldWithinMs);
        QFETCH(QString, detail);
        // The service from init() goes first, so only the rebuilt one below runs an ffmpeg.
        service_.reset();
        CameraCaptureService::Options frozenSoon = options();
        // A 1 s stall limit makes a frozen capture reported within the test's time; the stop
        // deadline is shortened to match.
        frozenSoon.recordingStallLimit = std::chrono::milliseconds(1000);
        frozenSoon.stopDeadline = std::chrono::milliseconds(1000);
        service_ = std::make_unique<CameraCaptureService>(*textures_, frozenSoon);
        MethodChannelRegistry channels;
        // Registering the camera channel lets the test call watchRecording as the app would.
        registerCameraChannel(channels, service());

        await(service().listVideoDevices());
        const CaptureOpened opened =
            await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
        const auto texture = textures_->find(opened.textureId);
        // Taken before the recording starts, so lastWrittenAt must fall after it.
        const QDateTime startedAt = QDateTime::currentDateTime();
        await(service().startRecording(AudioCapture::Off));
        // A second of pictures before the watch, and the healthy stretch below, leave more than
        // the second that the stop must keep.
        const quint64 started = texture->frameCount();
        // 15 pictures at 15 a second is one second of recording before the watch starts.
        QTRY_VERIFY_WITH_TIMEOUT(texture->frameCount() >= started + 15, 20'000);

        std::optional<MethodReply> watched;
        // The reply to watchRecording is held back until the recording ends; it is caught in an
        // optional so the test can see when it comes.
        channels.invoke(QString::fromLatin1(kCameraChannel), QStringLiteral("watchRecording"), {},
                        [&watched](MethodReply reply) { watched = std::move(reply); });
        // A healthy recording is not reported: longer than the stall limit passes while the
        // camera keeps delivering pictures.
        QElapsedTimer healthy;
        healthy.start();
        const quint64 watchedFrom = texture->frameCount();
        // Over 1500 ms passes, more than the 1000 ms stall limit, while pictures keep coming; a
        // stall check that fired on a healthy recording would answer the watch here.
        QTRY_VERIFY_WITH_TIMEOUT(healthy.elapsed() > 1500 && texture->frameCount() > watchedFrom,
                                 20'000);
        QVERIFY(!watched);

        const QList<pid_t> capture = childProcesses(QStringLiteral("ffmpeg"));
        QCOMPARE(capture.size(), 1);
        ::kill(capture[0], signal);
        const QDateTime faultAt = QDateTime::currentDateTime();
        QTRY_VERIFY_WITH_TIMEOUT(watched.has_value(), toldWithinMs);
        QCOMPARE(watched->kind, MethodReply::Kind::Success);
        const QVariantMap end = watched->value.toMap();
        // The end reports interruption, the cause from the row and a detail matched against the
        // row's pattern.
        QCOMPARE(end.value(QStringLiteral("interrupted")), QVariant(true));
        QCOMPARE(end.value(QStringLiteral("cause")).toString(), cause);
        QVERIFY2(QRegularExpression(detail)
                     .match(end.value(QStringLiteral("detail")).toString())
                     .hasMatch(),
                 qPrintable(end.value(QStringLiteral("detail")).toString()));
        // The folder is given as an absolute path, where the user can find what was recorded.
        QCOMPARE(end.value(QStringLiteral("folder")).toString(),
                 QFileInfo(work_->path()).absoluteFilePath());
        const QDateTime lastWritten =
            QDateTime::fromMSecsSinceEpoch(end.value(QStringLiteral("lastWrittenAt")).toLongLong());
        QVERIFY(lastWritten > startedAt);
        // The last write must come before the fault, with 500 ms allowed for the check and clock
        // rounding.
        QVERIFY(lastWritten <= faultAt.addMSecs(500));
        // An interrupted recording is reported but stays recording until stopped.
        QVERIFY(service().isRecording());

        // Told again to a late watcher; the stop keeps what was written.
        bool toldAgain = false;
        // A watcher added after the end is told at once, within this call, since toldAgain is
        // checked on the next line.
        service().watchRecording(
            [&toldAgain](const RecordingEnd& again) { toldAgain = again.interrupted; });
        QVERIFY(toldAgain);
        const QString path = await(service().stopRecording());
        const VideoProbe result = probeVideo(path);
        QVERIFY(result.ok);
        QVERIFY(result.streams.contains(QStringLiteral("video:h264")));
        // At least the one second recorded before the watch must survive in the stopped file.
        QVERIFY2(result.durationSeconds >= 1.0,
                 qPrintable(QString::number(result.durationSeconds)));

        // Without a recording the answer comes at once: not interrupted.
        watched.reset();
        channels.invoke(QString::fromLatin1(kCameraChannel), QStringLiteral("watchRecording"), {},
                        [&watched](MethodReply reply) { watched = std::move(reply); });
        QVERIFY(watched.has_value());
        QCOMPARE(watched->value.toMap().value(QStringLiteral("interrupted")), QVariant(false));
    }

    // Why a camera's ffmpeg ended, as its failure is told: the last lines of its log in whole
    // characters, or how it ended when it wrote nothing.
    void captureEndSaysWhy_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("summary");

        const QString thaiLine = QStringLiteral("กรุณาเลือกโฟลเดอร์ใหม่");
        // A short stderr line in a non-Latin script must come back unchanged as the summary.
        QTest::newRow("a short Thai line")
            << QStringLiteral("echo '%1' >&2; exit 1").arg(thaiLine) << thaiLine;
        // The log's last 2048 bytes are read: the cut falls inside a character, which is left out.
        QTest::newRow("one long Thai line cut")
            << QStringLiteral("printf x >&2; i=0; while [ $i -lt 700 ]; do printf 'ม' >&2; "
                              "i=$((i+1)); done; echo >&2; exit 1")
            << QString(682, QChar(0x0E21));
        // With an empty log, the summary falls back to the program name and its exit code.
        QTest::newRow("nothing said, an exit code")
            << QStringLiteral("exit 3") << QStringLiteral("sh ended with exit code 3");
        // Killed without output, the summary names the signal instead.
        QTest::newRow("nothing said, killed")
            << QStringLiteral("kill -9 $$") << QStringLiteral("sh was ended by signal 9");
    }

    void captureEndSaysWhy() {
        QFETCH(QString, script);
        QFETCH(QString, summary);

        QTemporaryDir folder;
        // /bin/sh stands in for ffmpeg; the script decides what the log holds and how the process
        // ends.
        CaptureProcess process(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                               folder.filePath(QStringLiteral("capture.log")));
        QVERIFY(process.start());
        // The log is read through its own handle: a program killed now leaves no log behind.
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("capture.log"))));
        // The summary is only read after the process has ended.
        QTRY_VERIFY_WITH_TIMEOUT(process.hasEnded(), 20'000);
        QCOMPARE(process.errorSummary(), summary);
    }

    // The camera's logs keep no name in the work folder, neither while it records nor after.
    void recordingLeavesNoLogInTheWorkFolder() {
        await(service().listVideoDevices());
        const CaptureOpened opened =
            await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
        const auto texture = textures_->find(opened.textureId);
        await(service().startRecording(AudioCapture::Off));
        const quint64 started = texture->frameCount();
        QTRY_VERIFY_WITH_TIMEOUT(texture->frameCount() >= started + 10, 20'000);
        QCOMPARE(childProcesses(QStringLiteral("ffmpeg")).size(), 1);
        // While recording, no .log file is visible in the work folder.
        QVERIFY2(workFiles().filter(QStringLiteral(".log")).isEmpty(),
                 qPrintable(workFiles().join(u' ')));
        const QString path = await(service().stopRecording());
        QVERIFY(QFileInfo(path).size() > 0);
        await(service().close());
        const QStringList left = workFiles();
        QVERIFY2(left.filter(QStringLiteral(".log")).isEmpty(), qPrintable(left.join(u' ')));
        // Every file left after closing has content; an empty leftover fails with its name shown.
        for (const QString& name : left) {
            QVERIFY2(QFileInfo(work_->filePath(name)).size() > 0, qPrintable(name));
        }
    }

    // While it records, the camera's file is put on the disk at every interval (its name with
    // the first), off the window's thread; at the stop the ordinary copy and its name are on the
    // disk before the file it replaces goes.
    void recordingIsPutOnTheDiskAsItGoes() {
        CameraCaptureService::Options often = options();
        // A 200 ms flush interval makes several flushes happen within a short recording.
        often.recordingFlushInterval = std::chrono::milliseconds(200);
        service_ = std::make_unique<CameraCaptureService>(*textures_, often);
        QMutex mutex;
        QStringList steps;
        QThread* const window = QThread::currentThread();
        bool offTheWindow = true;
        // File steps may be reported from worker threads, so the list is guarded by a mutex.
        watchFileSteps([&](FileStep step, const QString& path) {
            const QMutexLocker locker(&mutex);
            // The table is indexed by the step's numeric value.
            static const char* const names[] = {"create", "write",       "flush",       "rename",
                                                "remove", "make folder", "flush folder"};
            steps << QString::fromLatin1(names[static_cast<int>(step)]) +
                         (step == FileStep::flushFolder ? QString()
                                                        : u' ' + QFileInfo(path).fileName());
            // A flush of the live recording file on the thread that runs this test means the
            // flushing was done on the window's thread.
            if (step == FileStep::flush && path.endsWith(QStringLiteral(".recording.mp4")) &&
                QThread::currentThread() == window) {
                offTheWindow = false;
            }
        });
        // Returns a copy taken under the lock, so the list is never read while a worker appends to
        // it.
        const auto taken = [&] {
            const QMutexLocker locker(&mutex);
            return steps;
        };
        await(service().listVideoDevices());
        await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
        await(service().startRecording(AudioCapture::Off));
        // Three flushes of the live file show the interval flushing has run more than once.
        QTRY_VERIFY_WITH_TIMEOUT(
            taken().filter(QRegularExpression(QStringLiteral("^flush .*\\.recording\\.mp4$")))
                    .size() >= 3,
            20'000);
        const QString path = await(service().stopRecording());
        // Clearing the watcher stops further steps before the list is read; the callback refers to
        // locals of this test.
        watchFileSteps({});
        QStringList all = taken();
        // The live file's name is taken from the first step mentioning a .recording.mp4 file; the
        // text after the space is its path.
        const QString live =
            QFileInfo(all.filter(QStringLiteral(".recording.mp4")).first().section(u' ', 1))
                .fileName();
        // The camera's file is seen coming before anything is written into it.
        const qsizetype created = all.indexOf(QStringLiteral("create ") + live);
        QVERIFY2(created >= 0 && created < all.indexOf(QStringLiteral("flush ") + live),
                 qPrintable(all.join(u'\n')));
        // What follows is about the video; the capture's logs come and go beside it.
        all.removeIf([](const QString& step) {
            return step.startsWith(QStringLiteral("create ")) ||
                   step.endsWith(QStringLiteral(".log"));
        });
        QCOMPARE(all.first(), QStringLiteral("flush ") + live);
        // The folder is flushed right after the first flush of the live file, putting its name on
        // the disk too.
        QCOMPARE(all.at(1), QStringLiteral("flush folder"));
        QVERIFY(offTheWindow);
        const QString finished = QFileInfo(path).fileName();
        // The stop ends with the finished file flushed, then its folder, and only then the live
        // file removed.
        QCOMPARE(all.mid(all.size() - 3),
                 (QStringList{QStringLiteral("flush ") + finished, QStringLiteral("flush folder"),
                              QStringLiteral("remove ") + live}));
        QVERIFY(!QFileInfo::exists(work_->filePath(live)));
    }

    // A recording stopped on request is told as not interrupted.
    void stoppedRecordingIsToldAsNotInterrupted() {
        await(service().listVideoDevices());
        await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
        await(service().startRecording(AudioCapture::Off));
        std::optional<RecordingEnd> told;
        service().watchRecording([&told](const RecordingEnd& end) { told = end; });
        // Registering a watcher while recording does not call it yet.
        QVERIFY(!told);
        await(service().stopRecording());
        QVERIFY(told.has_value());
        // A stop on request counts as not interrupted.
        QVERIFY(!told->interrupted);
    }

    // Calls that wait when the service goes away (an opening for its first picture, the others
    // for their turn) fail as closed instead of waiting for ever; its ffmpeg goes with it.
    void serviceGoneFailsEveryWaitingCall() {
        await(service().listVideoDevices());
        // The opening waits for its first picture, and the other calls wait their turn behind it.
        const auto opening =
            startCall(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
        const auto recording = startCall(service().startRecording(AudioCapture::Off));
        const auto closing = startCall(service().close());
        const auto listing = startCall(service().listVideoDevices());
        QVERIFY(!opening->has_value());
        // The opening's ffmpeg is running while every call is still pending.
        QCOMPARE(childProcesses(QStringLiteral("ffmpeg")).size(), 1);

        QElapsedTimer clock;
        clock.start();
        // Destroying the service must wake every pending call; the time it held this thread is
        // printed.
        service_.reset();
        qInfo("Taking the camera service down held the caller %lld ms", clock.elapsed());
        for (const auto& call : {opening, recording, closing, listing}) {
            QTRY_VERIFY(call->has_value());
            // Each pending call fails as CameraClosed, not with some other error.
            QCOMPARE(**call, QStringLiteral("CameraClosed"));
        }
        QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
    }

    // Opening, recording and closing the camera never hold the interface thread: the longest
    // pause of a 5 ms heartbeat is reported.
    // Every ffmpeg run is held at a gate before it starts. While one is held, the step that
    // started it has not ended and the interface thread's event loop keeps turning: a step that
    // waited for its ffmpeg on this thread would instead come back only once the run had given up
    // waiting at the gate.
    void cameraWorkNeverFreezesTheInterface() {
        const QString gates = work_->filePath(QStringLiteral("gates"));
        QVERIFY(QDir().mkpath(gates));
        const QString opened = gates + QStringLiteral("/open");
        const QString gaveUp = gates + QStringLiteral("/gave-up");
        const QString fake = work_->filePath(QStringLiteral("ffmpeg"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The fake ffmpeg marks itself as held, waits up to about 30 s (300 × 0.1 s) for the open
        // gate, touching gave-up if it never comes, then removes its mark and runs the real ffmpeg
        // with the same arguments.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "touch '%1/held.'$$\n"
                                    "n=0\n"
                                    "while [ ! -e '%2' ]; do\n"
                                    "  n=$((n+1)); [ $n -gt 300 ] && { touch '%3'; break; }\n"
                                    "  sleep 0.1\n"
                                    "done\n"
                                    "rm -f '%1/held.'$$\n"
                                    "exec '%4' \"$@\"\n")
                         .arg(gates, opened, gaveUp, FfmpegLocator().ffmpegPath())
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
        CameraCaptureService::Options options = this->options();
        options.ffmpegPath = fake;
        service_ = std::make_unique<CameraCaptureService>(*textures_, options);
        // True while some fake ffmpeg is waiting at the gate.
        const auto held = [&gates] {
            return !QDir(gates).entryList({QStringLiteral("held.*")}, QDir::Files).isEmpty();
        };
        int beats = 0;
        QTimer heartbeat;
        // A 5 ms timer counts how often the event loop runs.
        heartbeat.setInterval(5);
        connect(&heartbeat, &QTimer::timeout, this, [&beats] { ++beats; });
        heartbeat.start();
        // Waits until a run is held, sees the heartbeat tick three times while it is, then opens
        // the gate and expects the step to succeed without its run having given up.
        const auto holdAndRelease = [&](std::shared_ptr<std::optional<QString>> code) {
            QTRY_VERIFY(held());
            const int beatsBefore = beats;
            // Heartbeats while held prove this thread's event loop keeps turning while the step is
            // pending.
            QTRY_VERIFY(beats >= beatsBefore + 3);
            QVERIFY(held());
            QVERIFY(!code->has_value());
            QFile gate(opened);
            QVERIFY(gate.open(QIODevice::WriteOnly));
            gate.close();
            QTRY_VERIFY_WITH_TIMEOUT(code->has_value(), 30'000);
            // An empty code means the step succeeded.
            QCOMPARE(code->value(), QString());
            QVERIFY(!QFileInfo::exists(gaveUp));
        };

        await(service().listVideoDevices());
        holdAndRelease(
            startCall(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::On)));
        // A failed check inside the lambda returns only from the lambda, so the test stops here
        // itself.
        if (QTest::currentTestFailed()) {
            return;
        }
        // The gate is shut again so the next step's ffmpeg is held too.
        QVERIFY(QFile::remove(opened));
        holdAndRelease(startCall(service().startRecording(AudioCapture::On)));
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QFile::remove(opened));
        // Stopping runs ffmpeg again to produce the finished file, and that run is held the same
        // way.
        holdAndRelease(startCall(service().stopRecording()));
        if (QTest::currentTestFailed()) {
            return;
        }
        await(service().close());
        heartbeat.stop();
        QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
    }

    // A remux at the stop that hangs is ended by its watchdog, and the stop gives the camera's
    // own fragmented file, which plays as it is: the stop never waits for ever.
    void hungRemuxKeepsTheCameraFile() {
        const QString fake = work_->filePath(QStringLiteral("ffmpeg"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Any call with +faststart among its arguments just sleeps for a minute; every other call
        // runs the real ffmpeg.
        script.write(QStringLiteral("#!/bin/sh\ncase \" $* \" in *\" +faststart \"*) exec sleep "
                                    "60;; esac\nexec '%1' \"$@\"\n")
                         .arg(FfmpegLocator().ffmpegPath())
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
        CameraCaptureService::Options options;
        options.ffmpegPath = fake;
        options.ffprobePath = FfmpegLocator().ffprobePath();
        options.workDirectory = work_->path();
        options.deviceDirectory = work_->path() + QStringLiteral("/no-devices");
        // A 500 ms remux stall limit ends the sleeping remux long before it would finish.
        options.remuxStallLimit = std::chrono::milliseconds(500);
        service_ = std::make_unique<CameraCaptureService>(*textures_, options);

        await(service().listVideoDevices());
        const CaptureOpened opened =
            await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
        const auto texture = textures_->find(opened.textureId);
        await(service().startRecording(AudioCapture::Off));
        const quint64 started = texture->frameCount();
        QTRY_VERIFY_WITH_TIMEOUT(texture->frameCount() >= started + 30, 20'000);
        // Well within the program's own stall limit: only this service's limit can end it so soon.
        static_assert(kFfmpegStallLimit >= std::chrono::seconds(30));
        // The 20 s limit fails the test if the stop waits on the sleeping remux.
        const QString path = await(service().stopRecording(), std::chrono::seconds(20));

        // When the remux is given up, the stop hands back the capture's own file.
        QVERIFY2(path.endsWith(QStringLiteral(".recording.mp4")), qPrintable(path));
        const VideoProbe result = probeVideo(path);
        QVERIFY(result.ok);
        QVERIFY2(result.durationSeconds > 1.5, qPrintable(QString::number(result.durationSeconds)));
        // The hung remux is gone, and so is its unfinished copy.
        QTRY_VERIFY(childProcesses(QStringLiteral("sleep")).isEmpty());
        // Only the capture's file is left; the remux's partial copy has been removed.
        QCOMPARE(workFiles().filter(QStringLiteral(".mp4")),
                 QStringList{QFileInfo(path).fileName()});
    }

    void closeWhileRecordingLeavesNoProcess() {
        await(service().listVideoDevices());
        await(service().open(kSynthetic, QStringLiteral("low"), AudioCapture::Off));
        await(service().startRecording(AudioCapture::Off));
        // Closing during a recording ends its ffmpeg before returning.
        QCOMPARE(await(service().close()), false);
        QVERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
        // After the close there is nothing to stop.
        QCOMPARE(errorCodeOf(failureOf(service().stopRecording())),
                 QStringLiteral("CameraNotOpen"));
    }

    void channelRefusesMalformedCalls_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        // Each variant below changes one key of a valid open call: audio flag missing, mirrored,
        // another format, an unknown resolution, or a number as the device id.
        QVariantMap noAudioFlag = openArguments(kSynthetic);
        noAudioFlag.remove(QStringLiteral("enableAudio"));
        QVariantMap mirrored = openArguments(kSynthetic);
        mirrored.insert(QStringLiteral("mirrored"), true);
        QVariantMap otherFormat = openArguments(kSynthetic);
        otherFormat.insert(QStringLiteral("fileFormat"), QStringLiteral("mov"));
        QVariantMap otherResolution = openArguments(kSynthetic);
        otherResolution.insert(QStringLiteral("resolution"), QStringLiteral("huge"));
        QVariantMap numericId = openArguments(kSynthetic);
        numericId.insert(QStringLiteral("deviceId"), 0);
        // listDevices needs a map naming video devices; no arguments or an audio type is refused.
        QTest::newRow("list without arguments") << "listDevices" << QVariant();
        QTest::newRow("list of audio devices")
            << "listDevices"
            << QVariant(QVariantMap{{QStringLiteral("deviceType"), QStringLiteral("audio")}});
        QTest::newRow("open without a map") << "open" << QVariant(QStringLiteral("x"));
        QTest::newRow("open without the audio flag") << "open" << QVariant(noAudioFlag);
        QTest::newRow("open mirrored") << "open" << QVariant(mirrored);
        QTest::newRow("open for another format") << "open" << QVariant(otherFormat);
        QTest::newRow("open at an unknown resolution") << "open" << QVariant(otherResolution);
        QTest::newRow("open a number") << "open" << QVariant(numericId);
        QTest::newRow("start without the audio flag")
            << "startRecording" << QVariant(QVariantMap{});
    }

    void channelRefusesMalformedCalls() {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        MethodChannelRegistry channels;
        registerCameraChannel(channels, service());
        // The synthetic camera is listed first, so a refused open is about its arguments, not an
        // unlisted id.
        call(channels, QStringLiteral("listDevices"),
             QVariantMap{{QStringLiteral("deviceType"), QStringLiteral("video")}});
        const MethodReply reply = call(channels, method, arguments);
        QCOMPARE(reply.kind, MethodReply::Kind::Error);
        QCOMPARE(reply.errorCode, QStringLiteral("INVALID_ARGUMENTS"));
        // A refused call must not open the camera.
        QVERIFY(service().isClosed());
    }

    void channelCarriesTheWholeRound() {
        MethodChannelRegistry channels;
        registerCameraChannel(channels, service());
        MethodReply reply =
            call(channels, QStringLiteral("listDevices"),
                 QVariantMap{{QStringLiteral("deviceType"), QStringLiteral("video")}});
        QCOMPARE(reply.kind, MethodReply::Kind::Success);
        // The first device is the synthetic camera with a non-empty name.
        const QVariantMap device = reply.value.toList().value(0).toMap();
        QCOMPARE(device.value(QStringLiteral("id")).toString(), kSynthetic);
        QVERIFY(!device.value(QStringLiteral("name")).toString().isEmpty());

        QCOMPARE(call(channels, QStringLiteral("isClosed")).value, QVariant(true));
        reply = call(channels, QStringLiteral("open"), openArguments(kSynthetic));
        QCOMPARE(reply.kind, MethodReply::Kind::Success);
        const QVariantMap opened = reply.value.toMap();
        QVERIFY(opened.value(QStringLiteral("textureId")).toLongLong() > 0);
        // Preview width and height arrive as doubles through the channel.
        QCOMPARE(opened.value(QStringLiteral("previewWidth")).toDouble(), 320.0);
        QCOMPARE(opened.value(QStringLiteral("previewHeight")).toDouble(), 240.0);
        QCOMPARE(call(channels, QStringLiteral("isClosed")).value, QVariant(false));

        reply = call(channels, QStringLiteral("stopRecording"));
        QCOMPARE(reply.kind, MethodReply::Kind::Error);
        QCOMPARE(reply.errorCode, QStringLiteral("NotRecording"));
        // Methods the channel does not handle answer NotImplemented rather than an error.
        QCOMPARE(call(channels, QStringLiteral("zoom"), QVariantMap{}).kind,
                 MethodReply::Kind::NotImplemented);

        QCOMPARE(call(channels, QStringLiteral("close")).kind, MethodReply::Kind::Success);
        QCOMPARE(call(channels, QStringLiteral("isClosed")).value, QVariant(true));
    }
};

// Runs the tests with a non-GUI Qt application, since the preview is checked through the texture
// registry, not drawn.
QTEST_GUILESS_MAIN(TestCameraCaptureService)
#include "tst_camera_capture_service.moc"
