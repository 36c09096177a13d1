// Figures of the camera with the synthetic test-pattern camera:
//   - time from CameraSessionController::activate to the first preview picture;
//   - time from stopVideoRecording to the returned path, for a recording of --seconds (60) at
//     the "high" resolution (720p) with sound;
//   - processor time of the interface thread while the preview is shown, per second of preview.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_camera [--seconds 60] [--runs 5]

#include "app/app_entry.h"
#include "core/logging/app_logger.h"
#include "core/media/ffmpeg_locator.h"
#include "core/providers/app_container.h"
#include "features/record/domain/camera_service.h"
#include "features/record/presentation/camera_preview_item.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/settings/data/settings_repository.h"
#include "support/memory_settings_repository.h"
#include "support/synthetic_camera_host.h"
#include "support/wait_until.h"

#include <vantoro/host_services.h>

#include <QCommandLineParser>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Reads the processor time of the calling thread only, through CLOCK_THREAD_CPUTIME_ID, so time
// spent on other threads is left out of the interface-thread figures.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Takes the list by value, so sorting leaves the caller's list alone. For an even count it returns
// the upper middle value: {3,1,4,2} sorts to {1,2,3,4}, and index 2 gives 3. An empty list gives
// 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Runs the event loop for `ms`, idle in between.
void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Processor time of this thread per second of wall time while the loop runs for `ms`.
double interfaceThreadLoad(int ms) {
    // Divides by the measured wall time rather than by `ms`, so a late timer does not raise the
    // figure. For example, 0.15 s of processor time over 10.0 s gives 0.015, which is printed as
    // 1.50%.
    const double before = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    idleFor(ms);
    return (threadCpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
}

// Drives a coroutine to its end from plain code. It spins the event loop through waitUntil until
// the wrapper has stored the result, with a 600 s limit that leaves room for the recording stop.
// The wrapper task is held in `running` for the whole wait.
template <class T>
T run(QCoro::Task<T> task) {
    std::optional<T> value;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T>* out) -> QCoro::Task<> {
        out->emplace(co_await std::move(inner));
    };
    auto running = wrapper(std::move(task), &value);
    waitUntil([&] { return value.has_value(); }, 600'000);
    return std::move(*value);
}

// Same as the version above, for tasks without a result: the flag is set only after the awaited
// task has finished.
void run(QCoro::Task<> task) {
    bool done = false;
    auto wrapper = [](QCoro::Task<> inner, bool* out) -> QCoro::Task<> {
        co_await std::move(inner);
        *out = true;
    };
    auto running = wrapper(std::move(task), &done);
    waitUntil([&] { return done; }, 600'000);
}

// The root's alias lets main set the preview's textureId on the root object. The objectName
// "preview" is what findChild looks up later.
const QByteArray kPreviewScreen = R"(
import QtQuick
import Vantoro.App
Rectangle {
    width: 960; height: 600; color: "black"
    property alias textureId: preview.textureId
    CameraPreviewItem { id: preview; objectName: "preview"; anchors.fill: parent }
}
)";

} // namespace

int main(int argc, char* argv[]) {
    // Set first, before the application or the container exists.
    qputenv("VANTORO_SYNTHETIC_CAMERA", "1");
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Length of the recording."),
                      QStringLiteral("seconds"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Openings measured."),
                      QStringLiteral("runs"), QStringLiteral("5")});
    // --seconds and --runs default to 60 and 5. A value that is not a number reads as 0 through
    // toInt.
    parser.process(application);
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const int runs = parser.value(QStringLiteral("runs")).toInt();

    QTemporaryDir work;
    SyntheticCameraHost host(work.path(), work.path());

    AppSettings settings;
    settings.cameraResolution = CameraResolution::high;
    settings.recordAudio = true;
    AppContainer container(FixedEntries{
        .appLogger = std::make_shared<AppLogger>(LogOutput::Silent),
        .settingsRepository = std::make_shared<MemorySettingsRepository>(),
        .initialSettings = settings,
    });
    container.setHostServices(&host.services());
    CameraSessionController& session = container.cameraSessionController();
    // The first activation waits until the session state is no longer loading, for at most 20 s.
    waitUntil([&] { return !session.state().isLoading(); }, 20'000);

    // 1. activate to the first preview picture.
    QList<double> firstFrameMs;
    // Each run activates, waits for the first picture on the preview texture, then suspends, so
    // the next run opens again from the suspended state.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run(session.activate());
        const auto preview = container.macOSCameraPreview();
        // With no preview or no registered texture, `texture` is null. The wait then runs its full
        // 20 s, and that time is recorded.
        const auto texture = preview ? host.textures().find(preview->textureId) : nullptr;
        // The opening completes with the first picture already there.
        waitUntil([&] { return texture && texture->frameCount() > 0; }, 20'000);
        // Nanoseconds are turned into fractional milliseconds: 412345678 ns becomes 412.3 ms.
        firstFrameMs.append(double(timer.nsecsElapsed()) / 1e6);
        run(session.suspend());
    }
    std::printf("activate -> first preview picture (720p, %d runs): median %.0f ms, max %.0f ms\n",
                runs, median(firstFrameMs),
                *std::max_element(firstFrameMs.begin(), firstFrameMs.end()));

    // 2. processor time of the interface thread: the pictures arriving, then also drawn.
    run(session.activate());
    const auto texture = host.textures().find(container.macOSCameraPreview()->textureId);
    // The count before and after the 10 s window gives the pictures delivered during it; at 30
    // pictures a second that would be 300.
    quint64 pictures = texture->frameCount();
    const double receiving = interfaceThreadLoad(10'000);
    pictures = texture->frameCount() - pictures;
    std::printf(
        "preview pictures arriving (no screen): %.2f%% of one core for %llu pictures in 10 s\n",
        100.0 * receiving, static_cast<unsigned long long>(pictures));

    QQuickView view;
    // The engine is prepared and given the texture registry before setSource, so the item can look
    // up the textureId it is given.
    prepareQmlEngine(*view.engine());
    setPreviewTextureRegistry(*view.engine(), &host.textures());
    QFile qml(work.filePath(QStringLiteral("Preview.qml")));
    qml.open(QIODevice::WriteOnly);
    qml.write(kPreviewScreen);
    qml.close();
    view.setSource(QUrl::fromLocalFile(qml.fileName()));
    view.show();
    // Goes through the root's textureId alias to the CameraPreviewItem.
    view.rootObject()->setProperty("textureId", container.macOSCameraPreview()->textureId);
    auto* item = view.rootObject()->findChild<CameraPreviewItem*>(QStringLiteral("preview"));
    // Waits until the item holds a picture, so the load is measured while pictures are being
    // drawn.
    waitUntil([&] { return item->hasFrame(); }, 20'000);
    const double showing = interfaceThreadLoad(10'000);
    std::printf(
        "preview shown in a 960x600 item: %.2f%% of one core (platform %s, scene graph %s)\n",
        100.0 * showing, qPrintable(QGuiApplication::platformName()),
        qPrintable(QQuickWindow::sceneGraphBackend()));

    // 3. stop to path.
    run(container.cameraService().startVideoRecording());
    // Keeps the event loop running while recording; 60 seconds gives 60000 ms.
    idleFor(seconds * 1000);
    QElapsedTimer stopTimer;
    stopTimer.start();
    // The timer covers only the stop. The size is printed in units of 10^6 bytes.
    const QString path = run(container.cameraService().stopVideoRecording());
    std::printf("stopVideoRecording -> path for %d s of 720p with sound: %.0f ms (%.1f MB)\n",
                seconds, double(stopTimer.nsecsElapsed()) / 1e6,
                double(QFileInfo(path).size()) / 1e6);
    run(session.suspend());
    return 0;
}
