// Figures of the stop road of the recording controller with the synthetic camera at 720p with
// sound, real ffmpeg and a real SQLite file: from stopRecording to completed, split into
//   - camera finalisation (stop and close, up to the status saving),
//   - burn-in (the rest before filing),
//   - filing (copy, SHA-256, metadata; measured again on a copy of the stored video),
//   - insert (the database row).
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_recording_stop [--seconds 10,60]

#include "core/database/app_database.h"
#include "core/logging/app_logger.h"
#include "core/media/ffmpeg_locator.h"
#include "core/providers/app_container.h"
#include "core/storage/recording_storage.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/record/presentation/recording_controller.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "features/scale/data/serial_scale_service.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/memory_settings_repository.h"
#include "support/synthetic_camera_host.h"
#include "support/wait_until.h"

#include <vantoro/host_services.h>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Awaits the wrapped task and then sets *done, whether the task finished or threw. Swallowing the
// exception keeps the flag reachable, so a failing step ends the wait at once and main sees the
// outcome only through the controller's state.
QCoro::Task<> track(QCoro::Task<> inner, bool* done) {
    try {
        co_await std::move(inner);
    } catch (...) {
    }
    *done = true;
}

// Spins the event loop through waitUntil until the wrapper sets the flag, for at most 600 000 ms
// (ten minutes). The wrapper task is held in running for the whole wait.
void run(QCoro::Task<> task) {
    bool done = false;
    auto running = track(std::move(task), &done);
    waitUntil([&] { return done; }, 600'000);
}

template <class T>
std::shared_ptr<T> borrowed(T& entry) {
    // Uses the aliasing constructor with an empty owner: the pointer points at entry but owns
    // nothing, so nothing is deleted through it. The container is declared before the controller
    // and so is destroyed after it, which keeps the borrowed entries alive while the controller
    // uses them.
    return std::shared_ptr<T>(std::shared_ptr<T>(), &entry);
}

// Passes every call on and notes when the insert began and ended.
class TimedRepository : public SqliteRecordingRepository {
public:
    using SqliteRecordingRepository::SqliteRecordingRepository;
    // Read on every insert, so main must set it before any recording is stopped; main does this
    // right after creating the repository.
    QElapsedTimer* clock = nullptr;
    qint64 insertStartedMs = 0;
    qint64 insertEndedMs = 0;

    // Stamps the insert's start and end on main's clock, so they can be subtracted from stopMs and
    // savingMs. Each insert overwrites both values, so after a round they belong to that round's
    // recording.
    QCoro::Task<> insert(Recording recording) override {
        insertStartedMs = clock->elapsed();
        co_await SqliteRecordingRepository::insert(std::move(recording));
        insertEndedMs = clock->elapsed();
    }
};

} // namespace

int main(int argc, char* argv[]) {
    // Set before the application and the container are built, so whatever reads it while they
    // start sees the synthetic camera.
    qputenv("VANTORO_SYNTHETIC_CAMERA", "1");
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"),
                      QStringLiteral("Recording lengths, comma-separated."), QStringLiteral("list"),
                      QStringLiteral("10,60")});
    parser.process(application);

    QTemporaryDir work;
    const QString root = QDir(work.path()).filePath(QStringLiteral("recordings"));
    SyntheticCameraHost host(work.path(), work.path());

    AppSettings settings;
    settings.storageFolder = root;
    settings.cameraResolution = CameraResolution::high;
    settings.previewAspectRatio = PreviewAspectRatio::source;
    settings.recordAudio = true;
    auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
    auto database = std::make_shared<AppDatabase>(
        logger, QDir(work.path()).filePath(QStringLiteral("recordings.db")));
    // Awaited before the container and the repository are given the database.
    run(database->initialize());
    AppContainer container(FixedEntries{
        .appLogger = logger,
        .appDatabase = database,
        .settingsRepository = std::make_shared<MemorySettingsRepository>(settings),
        .initialSettings = settings,
    });
    container.setHostServices(&host.services());

    QElapsedTimer clock;
    // Every timestamp (savingMs, stopMs, the insert times) is read from this one clock, so their
    // differences are comparable.
    clock.start();
    auto repository = std::make_shared<TimedRepository>(database);
    repository->clock = &clock;
    auto storage = std::make_shared<RecordingStorage>(logger);
    RecordingController controller(RecordingControllerDependencies{
        .settings = borrowed(container.settingsController()),
        .scale = borrowed(container.scaleController()),
        .cameraSession = borrowed(container.cameraSessionController()),
        .overlay = borrowed(container.videoOverlayService()),
        .storage = storage,
        .repository = repository,
    });
    qint64 savingMs = 0;
    // Keeps the moment the status last became saving; each round overwrites it, so the figures use
    // the current round.
    QObject::connect(&controller, &StateNotifierBase::stateChanged, [&] {
        if (controller.state().status == RecordingStatus::saving) {
            savingMs = clock.elapsed();
        }
    });
    // Lets the camera session finish loading before the first startRecording.
    waitUntil([&] { return !container.cameraSessionController().state().isLoading(); }, 600'000);

    std::printf("length  stop->completed  camera  burn-in  filing  insert  (ms)\n");
    int number = 0;
    for (const QString& text : parser.value(QStringLiteral("seconds")).split(u',')) {
        const int seconds = text.toInt();
        // Six-digit zero-padded decimal count, so the first round uses BENCH000001.
        const QString tracking = QStringLiteral("BENCH%1").arg(++number, 6, 10, QLatin1Char('0'));
        run(controller.startRecording({tracking, QStringLiteral("ORD-1"), false}));
        if (controller.state().status != RecordingStatus::recording) {
            std::fprintf(stderr, "the recording did not start\n");
            return 1;
        }
        // The predicate is never true, so this just runs the event loop for the recording length
        // while the camera records; for example, 10 seconds gives 10 000 ms.
        waitUntil([] { return false; }, seconds * 1000);
        const qint64 stopMs = clock.elapsed();
        run(controller.stopRecording());
        const qint64 completedMs = clock.elapsed();
        if (controller.state().status != RecordingStatus::completed) {
            std::fprintf(stderr, "the recording was not stored\n");
            return 1;
        }

        // Filing once more, on a copy of the stored video of the same size.
        const QString copy = QDir(work.path()).filePath(QStringLiteral("again.mp4"));
        QFile::copy(*controller.state().outputPath, copy);
        RecordingFinalizeRequest again;
        again.temporaryPath = copy;
        again.storageFolder = QDir(work.path()).filePath(QStringLiteral("again"));
        again.trackingNumber = tracking;
        again.startedAt = QDateTime::currentDateTime();
        again.finishedAt = again.startedAt;
        QElapsedTimer filing;
        filing.start();
        bool filed = false;
        // The lambda takes its inputs as parameters, not captures, so they are copied into the
        // coroutine frame and stay valid while it is suspended.
        auto fileAgain = [](std::shared_ptr<RecordingStorage> storage,
                            RecordingFinalizeRequest request, bool* done) -> QCoro::Task<> {
            co_await storage->finalize(std::move(request));
            *done = true;
        };
        auto running = fileAgain(storage, again, &filed);
        waitUntil([&] { return filed; }, 600'000);
        const qint64 filingMs = filing.elapsed();

        // Camera finalisation: from the stop call to the saving status.
        const qint64 cameraMs = savingMs - stopMs;
        const qint64 insertMs = repository->insertEndedMs - repository->insertStartedMs;
        // Burn-in is what remains between saving and the insert once the filing time, measured on
        // the copy, is taken off. For example, saving at 12 000, insert at 15 500 and filing 900
        // gives 2 600 ms.
        const qint64 burnMs = repository->insertStartedMs - savingMs - filingMs;
        // The qint64 values are cast to long long to match %lld.
        std::printf("%4d s  %15lld  %6lld  %7lld  %6lld  %6lld\n", seconds,
                    static_cast<long long>(completedMs - stopMs), static_cast<long long>(cameraMs),
                    static_cast<long long>(burnMs), static_cast<long long>(filingMs),
                    static_cast<long long>(insertMs));
        std::fflush(stdout);
    }
    return 0;
}
