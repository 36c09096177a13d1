// Figures of the program as a packer meets it, with the test-pattern camera in a real window:
//   - start-up to the sign-in screen shown (from the start-up view's creation to the first frame
//     with the sign-in panel; the program's own loading of the library comes on top);
//   - sign-in to the record screen shown with the scanner's field focused;
//   - first scan to the first live picture of the camera on the record screen;
//   - processor time of the interface thread while recording at 720p with the preview shown.
// Each step also gives the processor time it cost, which a loaded machine does not stretch. The
// window is made as the program makes it, with the renderer the program chooses.
// Run under an X server: xvfb-run -a -s "-screen 0 1280x800x24" build/bin/bench_shell [--seconds
// 10]

#include "app/app_context.h"
#include "app/app_entry.h"
#include "core/bootstrap/app_bootstrap.h"
#include "core/providers/app_container.h"
#include "features/auth/data/user_repository.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/record/presentation/camera_preview_item.h"
#include "features/record/presentation/recording_controller.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/synthetic_camera_host.h"
#include "support/wait_until.h"
#include "window/scene_graph_choice.h"

#include <vantoro/host_services.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <ctime>
#include <optional>

namespace {

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSeconds() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Processor time of the interface thread and of the whole process (its other threads included,
// not the camera's ffmpeg), in milliseconds since `since`. On a loaded machine the wall time of
// a step grows with the wait for a processor; these show the work the step itself costs.
struct CpuMark {
    double thread = threadCpuSeconds();
    double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);

    QString since(const CpuMark& start) const {
        return QStringLiteral("interface thread %1 ms, process %2 ms")
            .arg(qRound((thread - start.thread) * 1000))
            .arg(qRound((process - start.process) * 1000));
    }
};

// Runs the event loop for `ms`, idle in between; gives the interface thread's processor time per
// second of wall time.
double loadOver(int ms) {
    const double before = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (threadCpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
}

// Waits for the next frame the window shows.
void waitForFrame(QQuickWindow& window) {
    bool swapped = false;
    auto connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    window.update();
    waitUntil([&] { return swapped; }, 5'000);
    QObject::disconnect(connection);
}

QQuickItem* find(QQuickItem* item, const QString& name) {
    if (!item) {
        return nullptr;
    }
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (auto* found = find(child, name)) {
            return found;
        }
    }
    return nullptr;
}

void typeText(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(window, char(c.toLatin1()));
    }
}

template <class T>
std::optional<T> run(QCoro::Task<T> task) {
    std::optional<T> value;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T>* out,
                      bool* finished) -> QCoro::Task<> {
        try {
            out->emplace(co_await std::move(inner));
        } catch (...) {
        }
        *finished = true;
    };
    auto running = wrapper(std::move(task), &value, &done);
    waitUntil([&] { return done; }, 60'000);
    return value;
}

void run(QCoro::Task<> task) {
    bool done = false;
    auto wrapper = [](QCoro::Task<> inner, bool* finished) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
        }
        *finished = true;
    };
    auto running = wrapper(std::move(task), &done);
    waitUntil([&] { return done; }, 60'000);
}

} // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    qputenv("VANTORO_SYNTHETIC_CAMERA", "1");
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Seconds of recording measured."),
                      QStringLiteral("seconds"), QStringLiteral("10")});
    parser.process(application);
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();

    // The window is made as the program makes it.
    vantoro::chooseSceneGraphRenderer();
    QTemporaryDir work;
    SyntheticCameraHost host(work.path(), work.path());
    QQuickView view;
    view.resize(1280, 800);
    host.services().window = &view;
    setPreviewTextureRegistry(*view.engine(), &host.textures());
    auto environment = std::make_shared<BootstrapEnvironment>();
    environment->logOutput = LogOutput::Silent;
    environment->host = &host.services();

    // Start-up to the sign-in screen.
    QElapsedTimer clock;
    clock.start();
    const CpuMark startCpu;
    showBootstrap(view, environment);
    view.show();
    if (!waitUntil(
            [&] {
                auto* panel = find(view.contentItem(), QStringLiteral("login.panel"));
                return panel && panel->isVisible();
            },
            60'000)) {
        std::fprintf(stderr, "no sign-in screen\n");
        return 1;
    }
    waitForFrame(view);
    const qint64 startMs = clock.elapsed();
    const QString startWork = CpuMark().since(startCpu);

    std::shared_ptr<AppContainer> container = appContainerOf(view.engine());
    auto users = container->userRepository();
    QList<UserAccount> accounts = run(users->loadUsers()).value_or(QList<UserAccount>{});
    UserAccount packer = users->createUser(allAppPermissions());
    packer.username = QStringLiteral("bench");
    packer.passwordHash = users->hashPassword(QStringLiteral("bench-77"), packer.passwordSalt);
    accounts.append(packer);
    run(users->saveUsers(accounts));
    CameraSettingsChange change;
    change.cameraResolution = CameraResolution::high;
    run(container->settingsController().setCameraSettings(change));

    // Sign-in to the record screen, the scanner's field focused.
    find(view.contentItem(), QStringLiteral("login.username"))->forceActiveFocus();
    typeText(&view, QStringLiteral("bench"));
    find(view.contentItem(), QStringLiteral("login.password"))->forceActiveFocus();
    typeText(&view, QStringLiteral("bench-77"));
    clock.restart();
    const CpuMark signInCpu;
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil(
            [&] {
                auto* tracking = find(view.contentItem(), QStringLiteral("record.tracking"));
                return tracking && tracking->hasActiveFocus();
            },
            60'000)) {
        std::fprintf(stderr, "no record screen\n");
        return 1;
    }
    waitForFrame(view);
    const qint64 signInMs = clock.elapsed();
    const QString signInWork = CpuMark().since(signInCpu);

    // The interface thread on the idle record screen (the clock moves, the camera is closed).
    const double idleLoad = loadOver(3000);

    // First scan to the first live picture.
    typeText(&view, QStringLiteral("TH0001234567"));
    clock.restart();
    const CpuMark scanCpu;
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil(
            [&] {
                auto* preview = find(view.contentItem(), QStringLiteral("record.preview"));
                return preview && preview->isVisible() && preview->property("hasFrame").toBool();
            },
            60'000)) {
        std::fprintf(stderr, "no live picture\n");
        return 1;
    }
    waitForFrame(view);
    const qint64 pictureMs = clock.elapsed();
    const QString pictureWork = CpuMark().since(scanCpu);
    auto& recording = container->recordingController();
    waitUntil([&] { return recording.state().status == RecordingStatus::recording; }, 60'000);

    // The interface thread while recording with the preview shown.
    auto* preview = find(view.contentItem(), QStringLiteral("record.preview"));
    const qint64 framesBefore = preview->property("frameCount").toLongLong();
    QElapsedTimer wall;
    wall.start();
    const double load = loadOver(seconds * 1000);
    const qint64 frames = preview->property("frameCount").toLongLong() - framesBefore;
    // Read now: the stop and the saving below must not count as time the pictures came in.
    const qint64 windowMs = wall.elapsed();
    const QSize size = preview->property("sourceSize").toSize();

    typeText(&view, QStringLiteral("TH0001234567"));
    QTest::keyClick(&view, Qt::Key_Return);
    waitUntil(
        [&] {
            return recording.state().status == RecordingStatus::completed ||
                   recording.state().status == RecordingStatus::error;
        },
        300'000);

    std::printf("start-up to sign-in screen shown: %lld ms (%s)\n", startMs, qPrintable(startWork));
    std::printf("sign-in to record screen shown:    %lld ms (%s)\n", signInMs,
                qPrintable(signInWork));
    std::printf("first scan to live picture:        %lld ms (%s)\n", pictureMs,
                qPrintable(pictureWork));
    std::printf("interface thread, idle record screen: %.1f %% of a core\n", idleLoad * 100.0);
    std::printf("interface thread while recording:  %.1f %% of a core (%d s, preview %dx%d, %.1f "
                "pictures/s)\n",
                load * 100.0, seconds, size.width(), size.height(),
                double(frames) / (double(windowMs) / 1000.0));
    const bool software = view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    std::printf("scene graph: %s\n", software ? "software" : "through a graphics interface");
    std::printf("recording stored: %s\n",
                recording.state().status == RecordingStatus::completed ? "yes" : "no");
    return 0;
}
