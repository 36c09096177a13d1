// Runs the real road of one recording (synthetic camera, scale on a pseudo-terminal, real ffmpeg,
// real SQLite, the program's own start-up on the home it is given) and kills itself with SIGKILL
// at the stage named on its command line, as a crash or a power cut would end the program:
//   recording  two seconds into the recording
//   remux      when the camera's stop starts writing the ordinary copy of its file
//   burn       once the burn-in has written the start of the burned copy
//   filing     when the copy into the recordings folder begins
//   insert     once the video and its metadata are filed, before the database insert
//   complete   never: the road runs to its end
//   compress   once the road has run to its end, when the compression of the stored video begins
//              writing its compressed copy
//   unindexed  never, but the database insert fails (a database that is not open): the video is
//              filed and stays unindexed, as after a failed insert
//   header     once the camera's file has its header, before its first picture
// The stages below record nothing: the program starts on a home that a crash left, and dies in
// the start's own recovery of that crash:
//   recover-burn      once the recovery's burn has written the start of its burned copy
//   recover-filing    when the recovery's copy into the recordings folder begins
//   recover-metadata  once the recovery's video and its metadata are filed
//   recover-record-N  right after the recovery's Nth write of the recording's record
// The test that starts it then runs a new start-up on the same home. Before the kill or the stop
// it prints "fed <ms>": how long the camera recorded, counted from the first picture.
// A kill at a step the program takes itself (filing, insert, recover-filing, recover-metadata,
// recover-record-N) comes on the thread taking the step, so the road is held there. The stages
// that are an ffmpeg's work (remux, burn, recover-burn) are seen by a thread watching for the
// file it writes; from the moment that file is there the road takes no further step. Where the
// burn had already ended when the kill came, it prints "missed its stage" and exits with
// kMissedItsStage instead of dying: that run proves nothing, and the test runs it again.

#include "core/bootstrap/app_bootstrap.h"
#include "core/database/app_database.h"
#include "core/logging/app_logger.h"
#include "core/platform/private_temp.h"
#include "core/providers/app_container.h"
#include "core/storage/file_steps.h"
#include "core/storage/recording_directory.h"
#include "core/storage/recording_storage.h"
#include "features/compression/presentation/compression_controller.h"
#include "features/record/data/recording_journal.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/record/presentation/recording_controller.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "features/scale/data/serial_scale_service.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/process_children.h"
#include "support/pty_serial_port_driver.h"
#include "support/synthetic_camera_host.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString kTracking = QStringLiteral("TH0001234567");

template <class T>
std::shared_ptr<T> borrowed(T& entry) {
    return std::shared_ptr<T>(std::shared_ptr<T>(), &entry);
}

constexpr int kMissedItsStage = 7;

// Whether an ffmpeg of the program may be running at the kill. Where none can, the kill comes at
// once: looking for them takes long enough for the road to pass the stage. Where the stage is an
// ffmpeg's own work, one must still be running at the kill.
enum class Ffmpegs { MayRun, NoneRun, OneRuns };

[[noreturn]] void missedItsStage(const char* why) {
    std::printf("missed its stage: %s\n", why);
    std::fflush(stdout);
    std::_Exit(kMissedItsStage);
}

// Before the kill, its ffmpegs are held where they are, so none can end on its own in between;
// those that had already ended (and were not waited for yet) are told to the test, which would
// otherwise take them for ffmpegs that outlived the program.
[[noreturn]] void die(Ffmpegs ffmpegs) {
    if (ffmpegs == Ffmpegs::NoneRun) {
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
        std::abort();
    }
    // Each one running is stopped, those started meanwhile too, until all are held.
    const auto holdAll = [] {
        bool held = true;
        for (const pid_t pid : childProcesses(QStringLiteral("ffmpeg"))) {
            if (processState(pid) != 'T') {
                ::kill(pid, SIGSTOP);
                held = false;
            }
        }
        return held;
    };
    bool held = holdAll();
    for (int waitedMs = 0; !held && waitedMs < 2000; waitedMs += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held = holdAll();
    }
    if (!held) {
        std::fprintf(stderr, "its ffmpegs could not be held before the kill\n");
        std::_Exit(4);
    }
    const auto tell = [](const char* what, const QList<pid_t>& pids) {
        std::printf("%s:", what);
        for (const pid_t pid : pids) {
            std::printf(" %d", static_cast<int>(pid));
        }
        std::printf("\n");
    };
    const QList<pid_t> running = childProcesses(QStringLiteral("ffmpeg"));
    if (ffmpegs == Ffmpegs::OneRuns && running.isEmpty()) {
        // Held ffmpegs go with the program: none is left stopped.
        missedItsStage("its ffmpeg had ended");
    }
    tell("running at the kill", running);
    tell("ended before the kill", childProcesses(QStringLiteral("ffmpeg"), Zombies::Only));
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

// When a kill comes for a file that appears: at once, or once something has been written to it.
enum class Moment { Created, Written };

// Kills the program when a file whose name ends with `suffix` (and does not end with any of
// `unless`) appears in `folder`, at `moment`.
void killWhenCreated(const QString& folder, const QString& suffix, const QStringList& unless,
                     std::uint32_t events, Moment moment, Ffmpegs ffmpegs) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), events) < 0) {
        std::fprintf(stderr, "cannot watch %s\n", qPrintable(folder));
        std::exit(3);
    }
    std::thread([fd, folder, suffix, unless, moment, ffmpegs] {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0) {
                continue;
            }
            for (char* p = buffer; p < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
                bool excluded = false;
                for (const QString& other : unless) {
                    excluded = excluded || name.endsWith(other);
                }
                if (name.endsWith(suffix) && !excluded) {
                    const QString path = QDir(folder).filePath(name);
                    while (moment == Moment::Written && QFileInfo(path).size() == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    die(ffmpegs);
                }
                p += sizeof(inotify_event) + event->len;
            }
        }
    }).detach();
}

// The program dies right after a step it takes itself, on the thread that took it, when
// `killsHere` says so: the road goes no further than that step.
void killAtFileStep(std::function<bool(FileStep step, const QString& path)> killsHere) {
    watchFileSteps([killsHere = std::move(killsHere)](FileStep step, const QString& path) {
        if (killsHere(step, path)) {
            die(Ffmpegs::NoneRun);
        }
    });
}

// Once a file whose name ends with `suffix` (and with none of `unless`) is in `folder`, each step
// the program takes waits there for the kill: the watcher of that file may be late, never the
// road early. A kill that never comes is a stage missed.
void holdTheRoadOnceWritten(const QString& folder, const QString& suffix,
                            const QStringList& unless) {
    watchFileSteps([folder, suffix, unless](FileStep, const QString&) {
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            bool excluded = false;
            for (const QString& other : unless) {
                excluded = excluded || name.endsWith(other);
            }
            if (name.endsWith(suffix) && !excluded) {
                std::this_thread::sleep_for(std::chrono::minutes(2));
                missedItsStage("the kill never came");
            }
        }
    });
}

// Kills the program in the burn-in ("burn": once its burned copy has bytes, its ffmpeg still
// running), at the copy into the day folder ("filing": its ".partial" made, nothing copied yet)
// or once the video and its metadata are filed ("insert"), whether the stop or the recovery runs
// them.
void killInFiling(const QString& step, const QString& work, const QString& dayFolder) {
    const auto inDayFolder = [dayFolder](const QString& path) {
        return QFileInfo(path).absolutePath() == QFileInfo(dayFolder).absoluteFilePath();
    };
    if (step == u"burn") {
        holdTheRoadOnceWritten(work, QStringLiteral(".overlay.mp4"), {});
        killWhenCreated(work, QStringLiteral(".overlay.mp4"), {}, IN_CREATE, Moment::Written,
                        Ffmpegs::OneRuns);
    } else if (step == u"filing") {
        killAtFileStep([inDayFolder](FileStep step, const QString& path) {
            return step == FileStep::create && path.endsWith(QStringLiteral(".partial")) &&
                   inDayFolder(path);
        });
    } else if (step == u"insert") {
        killAtFileStep([inDayFolder](FileStep step, const QString& path) {
            return step == FileStep::rename && path.endsWith(QStringLiteral(".metadata.json")) &&
                   inDayFolder(path);
        });
    }
}

// Armed once the video and its metadata are filed: the next commit of the database is its row.
std::atomic<bool> rowIsNext{false};

// Told as each statement ends: a write that leaves no transaction open has been committed.
int dieAfterTheRow(unsigned, void*, void* statement, void*) {
    auto* ended = static_cast<sqlite3_stmt*>(statement);
    if (rowIsNext && !sqlite3_stmt_readonly(ended) &&
        sqlite3_get_autocommit(sqlite3_db_handle(ended))) {
        die(Ffmpegs::NoneRun);
    }
    return SQLITE_OK;
}

int watchCommits(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, dieAfterTheRow, nullptr);
    return SQLITE_OK;
}

// Kills the program on the database's thread right after the row of the filed video is
// committed, before anything else (its record's removal) is done: whether the stop or the
// recovery files it.
void killOnceTheRowIsCommitted(const QString& dayFolder) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchCommits));
    watchFileSteps([dayFolder](FileStep step, const QString& path) {
        if (step == FileStep::rename && path.endsWith(QStringLiteral(".metadata.json")) &&
            QFileInfo(path).absolutePath() == QFileInfo(dayFolder).absoluteFilePath()) {
            rowIsNext = true;
        }
    });
}

// Kills the program right after the `count`th record of a recording takes its name.
void killAtRecordWrite(int count) {
    auto seen = std::make_shared<int>(0);
    killAtFileStep([seen, count](FileStep step, const QString& path) {
        const QString name = QFileInfo(path).fileName();
        return step == FileStep::rename && name.startsWith(QStringLiteral("vantoro_record_")) &&
               name.endsWith(QStringLiteral(".json")) && ++*seen == count;
    });
}

// The day folder where a recording of the tracking number finished today is filed.
QString todaysFolder(const QString& root) {
    return QDir(root).filePath(
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy/MM/dd/")) +
        kTracking);
}

// A start on the home a crash left, killed at `stage` of its own recovery.
QCoro::Task<int> recoverUntilKilled(QString stage) {
    const QString work = privateTempDirectory();
    const QString root = co_await ensureRecordingDirectory(QString());
    const QString dayFolder = todaysFolder(root);
    QDir().mkpath(dayFolder);
    if (stage == u"recover-burn" || stage == u"recover-filing" || stage == u"recover-metadata") {
        const QString step = stage.mid(8);
        killInFiling(step == u"metadata" ? QStringLiteral("insert") : step, work, dayFolder);
    } else if (stage.startsWith(u"recover-record-")) {
        killAtRecordWrite(stage.mid(15).toInt());
    } else if (stage == u"recover-committed") {
        killOnceTheRowIsCommitted(dayFolder);
    } else {
        co_return 2;
    }
    BootstrapEnvironment environment;
    environment.logOutput = LogOutput::Silent;
    const AppBootstrapResult started = co_await AppBootstrap::initialize(environment);
    std::printf("recovered: %s\n", qPrintable(started.container->startupNotice()));
    co_return 1; // the kill should have come first
}

QCoro::Task<int> run(QString stage) {
    QStandardPaths::setTestModeEnabled(true);
    if (stage.startsWith(u"recover-")) {
        co_return co_await recoverUntilKilled(stage);
    }
    if (stage == u"committed") {
        // Watched from the database's first connection on.
        killOnceTheRowIsCommitted(
            todaysFolder(QDir::homePath() + QStringLiteral("/Movies/Vantoro")));
    }
    const QString work = privateTempDirectory();
    auto host = std::make_unique<SyntheticCameraHost>(work, QDir::homePath());
    PseudoTerminal pty;

    BootstrapEnvironment environment;
    environment.logOutput = LogOutput::Silent;
    environment.host = &host->services();
    const AppBootstrapResult started = co_await AppBootstrap::initialize(environment);
    AppContainer& container = *started.container;

    SettingsController& settings = container.settingsController();
    const CameraSettingsChange camera{.cameraResolution = CameraResolution::low,
                                      .previewAspectRatio = PreviewAspectRatio::source,
                                      .recordAudio = true,
                                      .showShopNameOverlay = true,
                                      .showStationOverlay = true};
    co_await settings.setCameraSettings(camera);
    const GeneralSettingsChange general{.shopName = QStringLiteral("ร้านทดสอบ"),
                                        .stationName = QStringLiteral("Packing-01")};
    co_await settings.setGeneralSettings(general);
    ScaleSettings scaleSettings = settings.state().scaleSettings;
    scaleSettings.enabled = true;
    scaleSettings.connectionType = ScaleConnectionType::serial;
    scaleSettings.portName = pty.slavePath();
    scaleSettings.decimalPlaces = 3;
    co_await settings.setScaleSettings(scaleSettings);

    auto scale = std::make_shared<ScaleController>(
        std::make_shared<SerialScaleService>(
            std::make_shared<PtySerialPortDriver>(QStringList{pty.slavePath()})),
        [&settings] { return settings.state().scaleSettings; },
        [&pty] { return QStringList{pty.slavePath()}; });
    co_await scale->connect();
    pty.write("ST,GS,+0001.250kg\r\n");

    std::shared_ptr<RecordingRepository> repository = container.recordingRepository();
    if (stage == u"unindexed") {
        repository = std::make_shared<SqliteRecordingRepository>(std::make_shared<AppDatabase>(
            std::make_shared<AppLogger>(LogOutput::Silent), AppDatabase::defaultDatabasePath()));
    }
    RecordingController controller(RecordingControllerDependencies{
        .settings = borrowed(settings),
        .scale = scale,
        .cameraSession = borrowed(container.cameraSessionController()),
        .overlay = borrowed(container.videoOverlayService()),
        .storage = container.recordingStorage(),
        .repository = repository,
        .writeFailureReport = [](const QString&) {},
        .journal = container.recordingJournal(),
    });
    while (container.cameraSessionController().state().isLoading()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }

    const QString root = co_await ensureRecordingDirectory(settings.state().storageFolder);
    const QString dayFolder = todaysFolder(root);
    QDir().mkpath(dayFolder);
    using namespace std::chrono_literals;
    if (stage == u"remux") {
        holdTheRoadOnceWritten(work, QStringLiteral(".mp4"),
                               {QStringLiteral(".recording.mp4"), QStringLiteral(".overlay.mp4")});
        killWhenCreated(work, QStringLiteral(".mp4"),
                        {QStringLiteral(".recording.mp4"), QStringLiteral(".overlay.mp4")},
                        IN_CREATE, Moment::Created, Ffmpegs::MayRun);
    } else if (stage == u"burn" || stage == u"filing" || stage == u"insert") {
        killInFiling(stage, work, dayFolder);
    } else if (stage == u"header") {
        killWhenCreated(work, QStringLiteral(".recording.mp4"), {}, IN_CREATE, Moment::Written,
                        Ffmpegs::MayRun);
    }

    const RecordingStart start{kTracking, QStringLiteral("ORD-1"), false};
    co_await controller.startRecording(start);
    if (controller.state().status != RecordingStatus::recording) {
        std::fprintf(stderr, "the recording did not start\n");
        co_return 2;
    }
    QElapsedTimer fed;
    fed.start();
    std::printf("recording\n");
    std::fflush(stdout);
    co_await QCoro::sleepFor(1s);
    pty.write("ST,GS,+0002.500kg\r\n");
    co_await QCoro::sleepFor(1s);
    if (stage == u"recording") {
        // The kill comes once the recording's record holds the weight now on the scale, as it
        // does within a second of each change.
        const std::shared_ptr<RecordingJournal> journal = container.recordingJournal();
        const auto holdsTheWeight = [&journal] {
            const RecordingJournal::Contents contents = journal->readAll();
            return contents.records.size() == 1 &&
                   contents.records.front().snapshot.currentWeightText == u"2.500 kg";
        };
        QElapsedTimer waited;
        waited.start();
        while (!holdsTheWeight()) {
            if (waited.elapsed() > 10'000) {
                std::fprintf(stderr, "the record never held the weight on the scale\n");
                co_return 5;
            }
            co_await QCoro::sleepFor(20ms);
        }
    }
    std::printf("fed %lld\n", static_cast<long long>(fed.elapsed()));
    std::fflush(stdout);
    if (stage == u"recording") {
        die(Ffmpegs::MayRun);
    }
    co_await controller.stopRecording();
    std::printf("finished: %s\n", qPrintable(recordingStatusName(controller.state().status)));
    if (stage == u"complete") {
        co_return controller.state().status == RecordingStatus::completed ? 0 : 1;
    }
    if (stage == u"compress") {
        const SharedRecordingList stored = co_await repository->getRecent(1);
        if (controller.state().status != RecordingStatus::completed || stored->empty()) {
            co_return 1;
        }
        const Recording recording = stored->front();
        killWhenCreated(QFileInfo(recording.localPath).absolutePath(),
                        QStringLiteral(".compressing.mp4"), {}, IN_CREATE, Moment::Created,
                        Ffmpegs::OneRuns);
        // As the recordings screen does: the row says "compressing" before ffmpeg starts.
        std::vector<Recording> batch{recording};
        auto compressing = container.compressionController().enqueue(std::move(batch));
        co_await std::move(compressing);
        missedItsStage("the compression ended before the kill");
    }
    if (stage == u"unindexed") {
        co_return controller.state().failure == RecordingFailure::databaseError ? 0 : 1;
    }
    co_return 1; // the kill should have come first
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VANTORO_SYNTHETIC_CAMERA", "1");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: %s recording|remux|burn|filing|insert|committed|complete|compress|"
                     "unindexed|header|recover-burn|recover-filing|recover-metadata|"
                     "recover-record-N|recover-committed\n",
                     argv[0]);
        return 2;
    }
    int exitCode = 2;
    auto task = [](QString stage, int* code) -> QCoro::Task<> {
        try {
            *code = co_await run(stage);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
        }
        QCoreApplication::quit();
    }(QString::fromLocal8Bit(argv[1]), &exitCode);
    application.exec();
    return exitCode;
}
