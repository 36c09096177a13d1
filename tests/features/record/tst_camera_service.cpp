/*
 * Tests the camera service against a scripted host that answers on two method channels, one for
 * media permission and one for capture. Each test gets a fresh host and service from init. It then
 * edits the host's statuses or canned replies, drives the service, and checks the recorded calls
 * and arguments against what the service should have sent. The permission handler records "method
 * target" strings and turns an undecided device into requestAnswer on request. The capture handler
 * records each method and its arguments, tracks whether the camera is open, and replies from
 * captureReplies, answering notImplemented for a method with no entry.
 */
#include "core/channels/method_channel.h"
#include "core/permissions/media_permission_service.h"
#include "core/platform/private_temp.h"
#include "features/record/data/macos_camera_service.h"
#include "features/record/domain/camera_service_error.h"
#include "support/camera_error_code.h"
#include "support/test_support.h"

#include <vantoro/host_services.h>

#include <QTemporaryDir>
#include <QtTest>

using vantoro::MethodReply;

namespace {

// The host's side, scripted: the consent of each device and the capture channel's answers.
struct ScriptedHost {
    // Both handlers are registered on this registry in the constructor; the service under test is
    // handed a pointer to it, so every call the service makes lands here.
    vantoro::MethodChannelRegistry channels;
    // Consent per device as the permission handler reports it; both start authorized, so a test
    // only overrides the device it is about.
    QHash<QString, QString> status{{QStringLiteral("camera"), QStringLiteral("authorized")},
                                   {QStringLiteral("microphone"), QStringLiteral("authorized")}};
    // What a request turns an undecided device into.
    QString requestAnswer = QStringLiteral("authorized");
    // Each permission call as "method target", e.g. "status camera", in call order.
    QStringList permissionCalls;
    // Capture method names and their arguments are appended together, so the same index pairs a
    // name with its arguments.
    QStringList captureCalls;
    QList<QVariant> captureArguments;
    // Canned reply per capture method; a test overwrites an entry before driving the service to
    // change what the host answers.
    QHash<QString, MethodReply> captureReplies;
    // Whether the host regards the camera as closed: open clears it, close sets it, isClosed
    // reports it, and a test can set it by hand to mimic a camera the host closed by itself.
    bool closed = true;

    ScriptedHost() {
        channels.setHandler(
            QString::fromLatin1(kMediaPermissionChannelName),
            [this](const QString& method, const QVariant& arguments, vantoro::ReplyCallback reply) {
                const QString target = arguments.toMap().value(QStringLiteral("target")).toString();
                permissionCalls << method + u' ' + target;
                // Only an undecided device changes on request; a denied or restricted one keeps
                // its status, so a request never overturns an earlier answer.
                if (method == QLatin1String("request") &&
                    status.value(target) == QLatin1String("notDetermined")) {
                    status[target] = requestAnswer;
                }
                // Replies with the status after any request, so for notDetermined with
                // requestAnswer "denied" the request call itself replies "denied".
                reply(MethodReply::success(status.value(target)));
            });
        // Defaults let a plain initialize, record and close succeed: an empty device list, texture
        // 5 with a 1280 by 720 preview, and empty successes.
        captureReplies.insert(QStringLiteral("listDevices"), MethodReply::success(QVariantList{}));
        captureReplies.insert(
            QStringLiteral("open"),
            MethodReply::success(QVariantMap{{QStringLiteral("textureId"), 5},
                                             {QStringLiteral("previewWidth"), 1280.0},
                                             {QStringLiteral("previewHeight"), 720.0}}));
        captureReplies.insert(QStringLiteral("startRecording"), MethodReply::success());
        captureReplies.insert(QStringLiteral("close"), MethodReply::success());
        channels.setHandler(
            QString::fromLatin1(kCameraChannelName),
            [this](const QString& method, const QVariant& arguments, vantoro::ReplyCallback reply) {
                captureCalls << method;
                captureArguments << arguments;
                // isClosed is answered from the tracked flag rather than from captureReplies, but
                // is still recorded in captureCalls.
                if (method == QLatin1String("isClosed")) {
                    reply(MethodReply::success(closed));
                    return;
                }
                if (method == QLatin1String("open")) {
                    closed = false;
                }
                if (method == QLatin1String("close")) {
                    closed = true;
                }
                // A method without a canned reply, such as watchRecording unless a test inserts
                // one, answers notImplemented.
                reply(captureReplies.value(method, MethodReply::notImplemented()));
            });
    }
};

} // namespace

class TestCameraService : public QObject {
    Q_OBJECT

private:
    // Declared before camera_, so it is destroyed after the service that points into its registry.
    std::unique_ptr<ScriptedHost> host_;
    std::unique_ptr<MacOSCameraService> camera_;

    MacOSCameraService& camera() { return *camera_; }

private slots:
    // QtTest runs this before each test function and each data row, so no host state or service
    // state carries over between rows.
    void init() {
        host_ = std::make_unique<ScriptedHost>();
        // The permission service and the camera channel share the host's registry, so both consent
        // checks and capture calls reach the scripted handlers.
        camera_ = std::make_unique<MacOSCameraService>(
            std::make_shared<const MediaPermissionService>(&host_->channels),
            MethodChannel(&host_->channels, QString::fromLatin1(kCameraChannelName)));
    }

    // Columns: the camera's starting status, what a request turns it into, the expected error code
    // ("" for success), and the permission calls expected in order.
    void permissionStep_data() {
        QTest::addColumn<QString>("cameraStatus");
        QTest::addColumn<QString>("requestAnswer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("authorized") << "authorized"
                                    << ""
                                    << "" << QStringList{"status camera"};
        QTest::newRow("undecided, allowed") << "notDetermined"
                                            << "authorized"
                                            << "" << QStringList{"status camera", "request camera"};
        QTest::newRow("undecided, refused")
            << "notDetermined"
            << "denied"
            << "CameraAccessDenied" << QStringList{"status camera", "request camera"};
        QTest::newRow("denied") << "denied"
                                << ""
                                << "CameraAccessDenied" << QStringList{"status camera"};
        QTest::newRow("restricted") << "restricted"
                                    << ""
                                    << "CameraAccessDenied" << QStringList{"status camera"};
        // A status differing only in case is not recognised; it is treated as a refusal and no
        // request is made.
        QTest::newRow("unknown reply") << "Authorized"
                                       << ""
                                       << "CameraAccessDenied" << QStringList{"status camera"};
    }

    void permissionStep() {
        QFETCH(QString, cameraStatus);
        QFETCH(QString, requestAnswer);
        QFETCH(QString, code);
        QFETCH(QStringList, asked);
        host_->status[QStringLiteral("camera")] = cameraStatus;
        host_->requestAnswer = requestAnswer;
        // discoverDevices checks camera consent before listing, so it exercises the whole
        // permission step; success maps to an empty code.
        QCOMPARE(cameraErrorCodeOf(failureOf(camera().discoverDevices())), code);
        QCOMPARE(host_->permissionCalls, asked);
        // Devices are listed only once consent is granted; a refusal stops before the capture
        // channel is touched.
        QCOMPARE(host_->captureCalls, code.isEmpty() ? QStringList{"listDevices"} : QStringList{});
    }

    void microphoneIsAskedOnlyWithSound_data() {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("microphone");
        QTest::addColumn<QString>("code");
        QTest::newRow("sound, allowed") << true << "authorized"
                                        << "";
        QTest::newRow("sound, refused") << true << "denied"
                                        << "AudioAccessDenied";
        // Without sound the microphone is never consulted, so even a denied microphone does not
        // fail the opening.
        QTest::newRow("no sound") << false << "denied"
                                  << "";
    }

    void microphoneIsAskedOnlyWithSound() {
        QFETCH(bool, audio);
        QFETCH(QString, microphone);
        QFETCH(QString, code);
        host_->status[QStringLiteral("microphone")] = microphone;
        QCOMPARE(cameraErrorCodeOf(failureOf(
                     camera().initialize(QStringLiteral("cam"), {CameraResolution::max, audio}))),
                 code);
        // The microphone status is asked exactly when audio is on.
        QCOMPARE(host_->permissionCalls.contains(QStringLiteral("status microphone")), audio);
        // On refusal the service keeps no preview and never sent open.
        if (!code.isEmpty()) {
            QVERIFY(!camera().preview());
            QVERIFY(!host_->captureCalls.contains(QStringLiteral("open")));
            return;
        }
        // The last captured arguments are open's, since a first initialize on a fresh host sends
        // only open.
        const QVariantMap open = host_->captureArguments.last().toMap();
        // The full open request: device id, resolution by name, the audio flag, and fixed format,
        // codec, quality and mirroring values.
        QCOMPARE(open, (QVariantMap{{"deviceId", "cam"},
                                    {"mode", "video"},
                                    {"resolution", "max"},
                                    {"enableAudio", audio},
                                    {"fileFormat", "mp4"},
                                    {"audioCodec", "aac"},
                                    {"audioQuality", "high"},
                                    {"mirrored", false}}));
        await(camera().startVideoRecording());
        // Looked up by index because watchRecording follows startRecording, so the last entry is
        // not the one whose arguments are checked.
        const qsizetype started = host_->captureCalls.lastIndexOf(QStringLiteral("startRecording"));
        QVERIFY(started >= 0);
        QCOMPARE(host_->captureArguments[started].toMap(), (QVariantMap{{"enableAudio", audio}}));
        // The recording is watched from its start.
        QCOMPARE(host_->captureCalls.last(), QStringLiteral("watchRecording"));
    }

    // The host's answer that the recording ended on its own reaches the listener; an answer that
    // it was stopped does not.
    void recordingThatEndsOnItsOwnIsTold_data() {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<bool>("told");
        // A full interruption answer; every field is compared below with the interruption the
        // listener receives.
        QTest::newRow("disk full") << QVariantMap{{"interrupted", true},
                                                  {"cause", "diskFull"},
                                                  {"lastWrittenAt", qint64(1'700'000'000'000)},
                                                  {"folder", "/work"},
                                                  {"detail", "no space"}}
                                   << true;
        // interrupted false means the recording was stopped, which the listener must not hear
        // about.
        QTest::newRow("stopped") << QVariantMap{{"interrupted", false}} << false;
    }

    void recordingThatEndsOnItsOwnIsTold() {
        QFETCH(QVariantMap, answer);
        QFETCH(bool, told);
        // Inserted before recording starts, since watchRecording is sent as part of starting.
        host_->captureReplies.insert(QStringLiteral("watchRecording"),
                                     MethodReply::success(answer));
        std::optional<CameraInterruption> interruption;
        camera().setInterruptionListener(
            [&interruption](const CameraInterruption& i) { interruption = i; });
        await(camera().initialize(QStringLiteral("cam"), CameraConfiguration{}));
        await(camera().startVideoRecording());
        if (told) {
            QTRY_VERIFY(interruption.has_value());
        } else {
            // The fake host answers at once; its answer is taken within a few turns of the event
            // loop, which the told row shows is enough.
            QTest::qWait(50);
            QVERIFY(!interruption.has_value());
        }
        if (told) {
            QCOMPARE(interruption->cause, CameraInterruptionCause::diskFull);
            // lastWrittenAt arrives as milliseconds since the epoch and must round-trip to the
            // same number through the date-time.
            QCOMPARE(interruption->lastWrittenAt.toMSecsSinceEpoch(), qint64(1'700'000'000'000));
            QCOMPARE(interruption->folder, std::optional<QString>(QStringLiteral("/work")));
            QCOMPARE(interruption->detail, QStringLiteral("no space"));
        }
    }

    void devicesAreNamed() {
        // Three devices: a padded name, a name of only spaces, and no name at all.
        host_->captureReplies.insert(QStringLiteral("listDevices"),
                                     MethodReply::success(QVariantList{
                                         QVariantMap{{"id", "usb-1"}, {"name", "  Logi Cam  "}},
                                         QVariantMap{{"id", "usb-2"}, {"name", "   "}},
                                         QVariantMap{{"id", "usb-3"}},
                                     }));
        const QList<CameraDevice> devices = await(camera().discoverDevices());
        // Names are trimmed, and a blank or missing name falls back to the device id.
        QCOMPARE(devices, (QList<CameraDevice>{
                              {"usb-1", "Logi Cam"}, {"usb-2", "usb-2"}, {"usb-3", "usb-3"}}));
        // Listing asks the host for video devices only.
        QCOMPARE(host_->captureArguments.last().toMap(), (QVariantMap{{"deviceType", "video"}}));
    }

    // aspectRatio is the preview's width over height, 16/9 when the reply has no size; integer
    // sizes work like doubles, e.g. 640 and 480 give 4/3.
    void openingNeedsATexture_data() {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("aspectRatio");
        QTest::newRow("texture and size")
            << QVariant(QVariantMap{
                   {"textureId", 5}, {"previewWidth", 1280.0}, {"previewHeight", 720.0}})
            << "" << 1280.0 / 720.0;
        QTest::newRow("no size") << QVariant(QVariantMap{{"textureId", 5}}) << "" << 16.0 / 9.0;
        QTest::newRow("four by three")
            << QVariant(
                   QVariantMap{{"textureId", 5}, {"previewWidth", 640}, {"previewHeight", 480}})
            << "" << 4.0 / 3.0;
        // A reply without textureId, with no payload, or with the id as text fails opening: the
        // texture must be a number.
        QTest::newRow("no texture") << QVariant(QVariantMap{{"previewWidth", 1280.0}})
                                    << "CameraInitializationFailed" << 0.0;
        QTest::newRow("no reply") << QVariant() << "CameraInitializationFailed" << 0.0;
        QTest::newRow("texture as text")
            << QVariant(QVariantMap{{"textureId", "5"}}) << "CameraInitializationFailed" << 0.0;
    }

    void openingNeedsATexture() {
        QFETCH(QVariant, reply);
        QFETCH(QString, code);
        QFETCH(double, aspectRatio);
        host_->captureReplies.insert(QStringLiteral("open"), MethodReply::success(reply));
        QCOMPARE(cameraErrorCodeOf(failureOf(camera().initialize(QStringLiteral("cam"), {}))),
                 code);
        if (code.isEmpty()) {
            QVERIFY(camera().preview());
            QCOMPARE(camera().preview()->textureId, 5);
            QCOMPARE(camera().preview()->aspectRatio(), aspectRatio);
        } else {
            QVERIFY(!camera().preview());
            // A failed opening leaves the service uninitialized, so recording is refused
            // afterwards.
            QCOMPARE(cameraErrorCodeOf(failureOf(camera().startVideoRecording())),
                     QStringLiteral("CameraNotInitialized"));
        }
    }

    void captureErrorsReachTheCallerUnchanged() {
        host_->captureReplies.insert(
            QStringLiteral("open"),
            MethodReply::error(QStringLiteral("CameraOpenFailed"), QStringLiteral("busy")));
        // A host error keeps its own code, prefixed with "channel:", instead of being mapped to a
        // service error.
        QCOMPARE(cameraErrorCodeOf(failureOf(camera().initialize(QStringLiteral("cam"), {}))),
                 QStringLiteral("channel:CameraOpenFailed"));
    }

    void initializeClosesTheOpenCameraFirst() {
        await(camera().initialize(QStringLiteral("cam"), {}));
        await(camera().initialize(QStringLiteral("cam"), {}));
        // The second initialize asks isClosed and closes before opening again; the first asks
        // nothing, since nothing was open.
        QCOMPARE(host_->captureCalls, (QStringList{"open", "isClosed", "close", "open"}));
    }

    void recordingNeedsAnOpenCamera() {
        QCOMPARE(cameraErrorCodeOf(failureOf(camera().startVideoRecording())),
                 QStringLiteral("CameraNotInitialized"));
        QCOMPARE(cameraErrorCodeOf(failureOf(camera().stopVideoRecording())),
                 QStringLiteral("CameraNotInitialized"));
        // Both are refused by the service itself, without a single capture call.
        QVERIFY(host_->captureCalls.isEmpty());
    }

    void stopReply_data() {
        QTest::addColumn<QString>("file"); // "" none, "empty", "full"
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // "path", "bytes" or an error code
        // A file with content wins over any bytes; an empty or missing file falls back to the
        // bytes; with neither the stop fails with FileWriteError.
        QTest::newRow("file") << "full" << QByteArray() << "path";
        QTest::newRow("file and bytes") << "full" << QByteArray("xyz") << "path";
        QTest::newRow("empty file, bytes") << "empty" << QByteArray("video bytes") << "bytes";
        QTest::newRow("missing file, bytes") << "missing" << QByteArray("video bytes") << "bytes";
        QTest::newRow("empty file only") << "empty" << QByteArray() << "FileWriteError";
        QTest::newRow("nothing") << "" << QByteArray() << "FileWriteError";
    }

    void stopReply() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QString path;
        if (!file.isEmpty()) {
            path = dir.filePath(QStringLiteral("recorded.mp4"));
            // A "missing" row gives the reply a path to a file that is never created.
            if (file != QLatin1String("missing")) {
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                if (file == QLatin1String("full")) {
                    out.write("full video");
                }
            }
        }
        QVariantMap reply;
        if (!path.isEmpty()) {
            reply.insert(QStringLiteral("path"), path);
        }
        if (!bytes.isEmpty()) {
            reply.insert(QStringLiteral("bytes"), bytes);
        }
        host_->captureReplies.insert(QStringLiteral("stopRecording"), MethodReply::success(reply));
        await(camera().initialize(QStringLiteral("cam"), {}));

        // Error rows expect a failure whose code is the expected column.
        if (expected != QLatin1String("path") && expected != QLatin1String("bytes")) {
            QCOMPARE(cameraErrorCodeOf(failureOf(camera().stopVideoRecording())), expected);
            return;
        }
        const QString result = await(camera().stopVideoRecording());
        if (expected == QLatin1String("path")) {
            QCOMPARE(result, path);
            return;
        }
        // Bytes are written to a new file in the private temporary directory, named
        // vantoro_camera_ plus sixteen digits and .mp4.
        QCOMPARE(QFileInfo(result).absolutePath(),
                 QFileInfo(privateTempDirectory()).absoluteFilePath());
        QVERIFY(QFileInfo(result).fileName().contains(
            QRegularExpression(QStringLiteral("^vantoro_camera_\\d{16}\\.mp4$"))));
        QFile written(result);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), bytes);
        // Removed by hand because the file lives outside the QTemporaryDir, which only cleans up
        // its own contents.
        written.remove();
    }

    void disposeForgetsFirstAndNeverFails() {
        // With nothing open, dispose sends nothing, not even isClosed.
        await(camera().dispose()); // nothing open: the host is not asked
        QVERIFY(host_->captureCalls.isEmpty());

        await(camera().initialize(QStringLiteral("cam"), {}));
        host_->closed = true; // the host closed it already (the camera went away)
        await(camera().dispose());
        // When the host reports the camera closed already, dispose sends no close.
        QCOMPARE(host_->captureCalls, (QStringList{"open", "isClosed"}));

        await(camera().initialize(QStringLiteral("cam"), {}));
        host_->captureReplies.insert(
            QStringLiteral("close"),
            MethodReply::error(QStringLiteral("CameraError"), QStringLiteral("stuck")));
        // A failing close is not passed to the caller; the service still forgets the camera, so it
        // has no preview and refuses to stop a recording.
        QVERIFY(!failureOf(camera().dispose()));
        QVERIFY(!camera().preview());
        QCOMPARE(cameraErrorCodeOf(failureOf(camera().stopVideoRecording())),
                 QStringLiteral("CameraNotInitialized"));
    }
};

QTEST_GUILESS_MAIN(TestCameraService)
#include "tst_camera_service.moc"
