// The camera from the session down to ffmpeg: the library's camera service and session over the
// host's channels, with the host's capture service running the synthetic test-pattern camera.

#include "app/app_entry.h"
#include "core/logging/app_logger.h"
#include "core/media/ffmpeg_locator.h"
#include "core/providers/app_container.h"
#include "features/record/presentation/camera_preview_item.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/memory_settings_repository.h"
#include "support/process_children.h"
#include "support/synthetic_camera_host.h"
#include "support/test_support.h"
#include "support/video_probe.h"

#include <vantoro/host_services.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Where pictures of the screens go: VANTORO_TEST_ARTIFACTS when set, else a temporary folder.
QString artifactPath(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("VANTORO_TEST_ARTIFACTS")
                               ? qEnvironmentVariable("VANTORO_TEST_ARTIFACTS")
                               : QDir::tempPath();
    // Creates the folder and any missing parents, so the save that follows has somewhere to write;
    // a failure here is not checked and only shows as that save returning false.
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// The two aliases let the test set the preview item's textureId and fillMode from C++ as
// properties of the root object.
const QByteArray kPreviewScreen = R"(
import QtQuick
import Vantoro.App

Rectangle {
    width: 480
    height: 300
    color: "#202020"
    property alias textureId: preview.textureId
    property alias fillMode: preview.fillMode

    CameraPreviewItem {
        id: preview
        objectName: "preview"
        anchors.fill: parent
        anchors.margins: 10
    }
}
)";

} // namespace

// Each test gets a fresh container over a synthetic camera host in its own temporary folder; init
// builds them and cleanup takes them down in reverse order.
class TestCameraCapture : public QObject {
    Q_OBJECT

private:
    IsolatedHome home_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<SyntheticCameraHost> host_;
    std::unique_ptr<AppContainer> container_;

private slots:
    void init() {
        qputenv("VANTORO_SYNTHETIC_CAMERA", "1");
        work_ = std::make_unique<QTemporaryDir>();
        // The host uses the work folder for both of its paths.
        host_ = std::make_unique<SyntheticCameraHost>(work_->path(), work_->path());

        // Low resolution is what gives the 320 by 240 source and the 4:3 aspect the tests compare
        // against.
        AppSettings settings;
        settings.cameraResolution = CameraResolution::low;
        settings.recordAudio = true;
        // The settings live in memory, and the same values are passed as the starting state, so
        // the tests read and write no settings on disk.
        container_ = std::make_unique<AppContainer>(FixedEntries{
            .appLogger = std::make_shared<AppLogger>(LogOutput::Silent),
            .settingsRepository = std::make_shared<MemorySettingsRepository>(settings),
            .initialSettings = settings,
        });
        // The container keeps only a pointer into the host, so host_ must outlive container_.
        container_->setHostServices(&host_->services());
    }

    void cleanup() {
        // The container goes first because it points into the host. The capture is then closed,
        // and the test waits until no ffmpeg child is left, so the next test starts with none
        // running.
        container_.reset();
        host_->closeCapture();
        QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
        host_.reset();
        work_.reset();
    }

    void sessionRecordsThroughTheHost() {
        CameraSessionController& session = container_->cameraSessionController();
        // The session loads asynchronously, so QTRY polls until loading has finished.
        QTRY_VERIFY(!session.state().isLoading());
        QVERIFY(session.state().data);
        const QString synthetic = QString::fromLatin1(vantoro::kSyntheticCameraId);
        QCOMPARE(session.state().data->selectedDeviceId, std::optional<QString>(synthetic));
        QCOMPARE(container_->settingsController().state().cameraDeviceId, synthetic);
        QVERIFY(!container_->macOSCameraPreview());

        // The hold is taken before activation and kept through the recording; it is passed to the
        // suspend below and only then released.
        CameraSessionHold hold = await(session.holdForRecording());
        await(session.activate());
        QVERIFY(session.state().isActive());
        const auto preview = container_->macOSCameraPreview();
        QVERIFY(preview);
        QCOMPARE(preview->aspectRatio(), 4.0 / 3.0);
        QVERIFY(host_->textures().find(preview->textureId));

        await(container_->cameraService().startVideoRecording());
        // Others wait while the recording holds the camera.
        bool suspended = false;
        auto suspending = [](CameraSessionController* controller, bool* done) -> QCoro::Task<> {
            co_await controller->suspend();
            *done = true;
        };
        // The task is kept in `other` so its suspend goes on waiting while the recording holds the
        // camera; `suspended` turns true only once that suspend returns.
        auto other = suspending(&session, &suspended);
        // A second of pictures goes into the recording (15 previews a second come from them).
        const auto texture = host_->textures().find(preview->textureId);
        const quint64 before = texture->frameCount();
        // Fifteen more previews come to about one second of recording; the 20 second limit leaves
        // room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(texture->frameCount() >= before + 15, 20'000);
        QVERIFY(!suspended);
        QVERIFY(host_->capture().isRecording());
        // Audio is on in the settings, so the stopped file must hold an AAC stream alongside the
        // H.264 video.
        const QString path = await(container_->cameraService().stopVideoRecording());
        QCOMPARE(probeVideo(path).streams,
                 (QStringList{QStringLiteral("video:h264"), QStringLiteral("audio:aac")}));

        await(session.suspend(hold));
        hold.release();
        // Releasing the hold is what lets the waiting suspend finish.
        QTRY_VERIFY(suspended);
        QVERIFY(!session.state().isActive());
        QTRY_VERIFY(host_->capture().isClosed());
        QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
        QVERIFY(!host_->textures().find(preview->textureId));
    }

    void previewItemShowsTheOpenCamera() {
        CameraSessionController& session = container_->cameraSessionController();
        await(session.activate());
        const auto preview = container_->macOSCameraPreview();
        QVERIFY(preview);

        QTemporaryDir qmlDir;
        const QString qmlPath = qmlDir.filePath(QStringLiteral("PreviewScreen.qml"));
        QFile qml(qmlPath);
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write(kPreviewScreen);
        qml.close();

        QQuickView view;
        prepareQmlEngine(*view.engine());
        // The texture registry is given to the engine before the screen loads, so the item can
        // find the host's textures by id.
        setPreviewTextureRegistry(*view.engine(), &host_->textures());
        view.setSource(QUrl::fromLocalFile(qmlPath));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* item = view.rootObject()->findChild<CameraPreviewItem*>(QStringLiteral("preview"));
        QVERIFY(item);
        // No textureId is set yet, so the item has nothing to show.
        QVERIFY(!item->hasFrame());

        view.rootObject()->setProperty("textureId", preview->textureId);
        QTRY_VERIFY(item->hasFrame());
        QCOMPARE(item->sourceSize(), QSize(320, 240));
        // Live: new pictures keep coming.
        const qint64 seen = item->frameCount();
        QTRY_VERIFY(item->frameCount() > seen + 5);

        const QImage shot = view.grabWindow();
        QVERIFY(shot.save(artifactPath(QStringLiteral("camera_preview.png"))));
        // Fitted 4:3 into the wider item: bars left and right, the picture in the middle.
        QCOMPARE(shot.pixelColor(20, 150), QColor(QStringLiteral("#202020")));
        // The item fills 460 by 280 inside the 10 pixel margins; a fitted 4:3 picture is about 373
        // wide and centred, leaving bars of about 43 pixels. x=20 falls in the left bar and x=240
        // in the picture.
        QVERIFY(shot.pixelColor(240, 150) != QColor(QStringLiteral("#202020")));

        // Crop fills the whole item, so x=20 now shows the picture and no longer the background.
        view.rootObject()->setProperty("fillMode",
                                       int(CameraPreviewItem::FillMode::PreserveAspectCrop));
        QTRY_VERIFY(view.grabWindow().pixelColor(20, 150) != QColor(QStringLiteral("#202020")));
        view.grabWindow().save(artifactPath(QStringLiteral("camera_preview_cropped.png")));

        // Closed: the item lets go of the last picture.
        await(session.suspend());
        // Suspending closes the camera, and the item then drops its last picture.
        QTRY_VERIFY(!item->hasFrame());
    }
};

// QTEST_MAIN creates the application object; the moc include is needed because the class with
// Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestCameraCapture)
#include "tst_camera_capture.moc"
