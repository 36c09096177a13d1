// The whole road of one recording with nothing attached: the synthetic camera through the host's
// capture service, the scale on a pseudo-terminal, real ffmpeg, a real SQLite file and a temporary
// recordings folder. From the scanned tracking number to the burned, filed and indexed video.

#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "core/logging/app_logger.h"
#include "core/media/ffmpeg_locator.h"
#include "core/media/video_check.h"
#include "core/platform/private_temp.h"
#include "core/providers/app_container.h"
#include "core/storage/file_transfer.h"
#include "core/storage/recording_storage.h"
#include "features/record/data/recording_journal.h"
#include "features/record/data/recording_recovery.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/record/presentation/record_screen_texts.h"
#include "features/record/presentation/recording_controller.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "features/scale/data/serial_scale_service.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/commit_telling_repository.h"
#include "support/ffprobe_stand_in.h"
#include "support/file_digest.h"
#include "support/file_tree.h"
#include "support/memory_settings_repository.h"
#include "support/power_cut_disk.h"
#include "support/process_children.h"
#include "support/pty_serial_port_driver.h"
#include "support/running_task.h"
#include "support/sample_video.h"
#include "support/synthetic_camera_host.h"
#include "support/test_support.h"
#include "support/video_probe.h"

#include <vantoro/host_services.h>

#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The container keeps its entries; the controller under test only borrows them.
template <class T>
std::shared_ptr<T> borrowed(T& entry) {
    return std::shared_ptr<T>(std::shared_ptr<T>(), &entry);
}

QJsonObject probe(const QString& path) {
    return probeVideo(path).json;
}

QByteArray scaleLine(double kilograms) {
    return QStringLiteral("ST,GS,+%1kg\r\n").arg(kilograms, 9, 'f', 3, QLatin1Char('0')).toLatin1();
}

// What the watch of the camera's first write saw.
struct HeaderKill {
    std::atomic<bool> done{false};
    QString path;
    bool headerOnly = false;
};

// Once a camera file in `folder` is first written to and the recording has begun, holds the
// capture's ffmpeg where it is and kills it when that file holds only its header; lets it go on
// otherwise.
std::thread killCaptureOnFirstWrite(const QString& folder, HeaderKill* watch,
                                    const std::atomic<bool>* recording) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_MODIFY);
    return std::thread([fd, folder, watch, recording] {
        alignas(inotify_event) char buffer[4096];
        QElapsedTimer waited;
        waited.start();
        while (!watch->done && waited.elapsed() < 30'000) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            for (char* p = buffer; length > 0 && p < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + event->len;
                const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
                if (!name.endsWith(QStringLiteral(".recording.mp4")) || watch->done) {
                    continue;
                }
                const QString path = QDir(folder).filePath(name);
                for (const pid_t pid : childProcesses(QStringLiteral("ffmpeg"))) {
                    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
                    if (!cmdline.open(QIODevice::ReadOnly) ||
                        !cmdline.readAll().contains(name.toUtf8())) {
                        continue;
                    }
                    QElapsedTimer begun;
                    begun.start();
                    while (!*recording && begun.elapsed() < 5'000) {
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                    ::kill(pid, SIGSTOP);
                    watch->path = path;
                    watch->headerOnly = holdsNoPicture(path);
                    if (watch->headerOnly) {
                        ::kill(pid, SIGKILL);
                    }
                    ::kill(pid, SIGCONT);
                    watch->done = true;
                }
            }
        }
        ::close(fd);
        watch->done = true;
    });
}

} // namespace

class TestRecordingRoad : public QObject {
    Q_OBJECT

private:
    IsolatedHome home_;
    // Videos made once for the whole run.
    QTemporaryDir samples_;
    QByteArray savedTmpDir_;
    std::unique_ptr<QTemporaryDir> work_;
    QString root_;
    QString captureFolder_;
    std::unique_ptr<SyntheticCameraHost> host_;
    std::unique_ptr<AppContainer> container_;
    std::unique_ptr<PseudoTerminal> pty_;
    std::shared_ptr<ScaleController> scale_;
    std::shared_ptr<AppDatabase> database_;
    std::shared_ptr<SqliteRecordingRepository> repository_;
    // Told of each row the road commits.
    std::function<void(const Recording&)> committed_;
    std::unique_ptr<RecordingController> controller_;
    QStringList reports_;
    int storedCalls_ = 0;
    // SHA-256 of every temporary file at the moment the stop reached saving: the camera's file
    // is one of them.
    QStringList temporarySha256s_;
    // How the filing copies a video; the real copy when empty.
    RecordingStorage::CopyFile copyVideo_;
    // Each recording's record for a failed stop, beside the camera's files as in the program;
    // none keeps no records.
    bool keepRecords_ = false;
    // How often the controller tries its held recordings again.
    std::chrono::milliseconds heldRetry_{60'000};
    // How many times the controller tried to file a held recording.
    int heldAttempts_ = 0;
    // What the controller told of its held recordings once they were settled.
    HeldFilingReport settled_;
    // The records and the filing the controller was built with, for a start-up's recovery.
    std::shared_ptr<RecordingJournal> journal_;
    RecordingRecoveryDependencies filing_;

    AppSettings settings() const {
        AppSettings settings;
        settings.storageFolder = root_;
        settings.shopName = QStringLiteral("Vantoro Shop");
        settings.stationName = QStringLiteral("Packing-01");
        settings.cameraResolution = CameraResolution::low;
        settings.previewAspectRatio = PreviewAspectRatio::source;
        settings.recordAudio = true;
        settings.showShopNameOverlay = true;
        settings.showStationOverlay = true;
        settings.scaleSettings.enabled = true;
        settings.scaleSettings.connectionType = ScaleConnectionType::serial;
        settings.scaleSettings.portName = pty_->slavePath();
        settings.scaleSettings.decimalPlaces = 3;
        return settings;
    }

    enum class Database { initialized, closed };

    void build(const AppSettings& settings, Database database = Database::initialized,
               std::optional<FfmpegLocator> locator = {}) {
        auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
        database_ = std::make_shared<AppDatabase>(
            logger, work_->filePath(QStringLiteral("database/recordings.db")));
        if (database == Database::initialized) {
            await(database_->initialize());
        }
        container_ = std::make_unique<AppContainer>(FixedEntries{
            .appLogger = logger,
            .appDatabase = database_,
            .settingsRepository = std::make_shared<MemorySettingsRepository>(settings),
            .initialSettings = settings,
        });
        container_->setHostServices(&host_->services());

        scale_ = std::make_shared<ScaleController>(
            std::make_shared<SerialScaleService>(
                std::make_shared<PtySerialPortDriver>(QStringList{pty_->slavePath()})),
            [this] { return container_->settingsController().state().scaleSettings; },
            [this] { return QStringList{pty_->slavePath()}; });

        auto repository = std::make_shared<CommitTellingRepository>(database_);
        repository->committed = [this](const Recording& row) {
            if (committed_) {
                committed_(row);
            }
        };
        repository_ = repository;

        std::shared_ptr<VideoOverlayService> overlay;
        if (locator) {
            VideoOverlayDependencies dependencies;
            dependencies.locator = locator;
            dependencies.logger = logger;
            overlay = std::make_shared<VideoOverlayService>(std::move(dependencies));
        } else {
            overlay = borrowed(container_->videoOverlayService());
        }

        const auto storage =
            std::make_shared<RecordingStorage>(logger, RecordingStorage::RemoveFile(), copyVideo_);
        const auto journal =
            keepRecords_ ? std::make_shared<RecordingJournal>(captureFolder_) : nullptr;
        RecordingRecoveryDependencies filing;
        filing.journal = journal;
        filing.overlay = overlay;
        filing.storage = storage;
        filing.repository = repository_;
        filing.logger = logger;
        if (locator) {
            filing.locator = *locator;
        }
        RecordingControllerDependencies dependencies{
            .settings = borrowed(container_->settingsController()),
            .scale = scale_,
            .cameraSession = borrowed(container_->cameraSessionController()),
            .overlay = overlay,
            .storage = storage,
            .repository = repository_,
            .recordingStored = [this] { ++storedCalls_; },
            .writeFailureReport = [this](const QString& report) { reports_ << report; },
            .journal = journal,
            .heldRetryInterval = heldRetry_,
            .heldSettled = [this](const HeldFilingReport& report) { settled_ = report; },
        };
        journal_ = journal;
        filing_ = filing;
        filing_.storageFolder = settings.storageFolder;
        if (journal) {
            // As in the program: the recordings folder of the moment.
            dependencies.fileHeldRecording = [this, filing](JournalRecord record,
                                                            std::int64_t heldAtMicros) {
                ++heldAttempts_;
                RecordingRecoveryDependencies now = filing;
                now.storageFolder = container_->settingsController().state().storageFolder;
                return fileHeldRecording(std::move(now), std::move(record), heldAtMicros);
            };
        }
        controller_ = std::make_unique<RecordingController>(std::move(dependencies));
        connect(controller_.get(), &StateNotifierBase::stateChanged, this, [this] {
            if (controller_->state().status == RecordingStatus::saving) {
                for (const QString& folder : {captureFolder_, privateTempDirectory()}) {
                    for (const QString& file : filesUnder(folder)) {
                        temporarySha256s_ << sha256HexOf(QDir(folder).filePath(file));
                    }
                }
            }
        });
        QTRY_VERIFY(!container_->cameraSessionController().state().isLoading());
    }

    RecordingStatus status() const { return controller_->state().status; }

    void feed(double kilograms) {
        QVERIFY(pty_->write(scaleLine(kilograms)));
        QTRY_COMPARE(scale_->state().reading.value_or(ScaleReading{}).value, kilograms);
    }

    enum class Returned { no, yes };

    void record(std::chrono::milliseconds length, Returned returned) {
        const QString tracking = QStringLiteral("TH0001234567");
        await(controller_->startRecording(
            {tracking, QStringLiteral("O'Brien 50%: #1"), returned == Returned::yes}));
        if (status() == RecordingStatus::recording) {
            QTest::qWait(int(length.count()));
            await(controller_->stopRecording());
        }
    }

    // What an earlier run left when it was killed while recording into the recordings folder of
    // the settings: its record and the camera's fragmented video, whose path is given back.
    QString leaveAnEarlierRecording(const QString& tracking) {
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("0b7e0f0e-6c3a-4f7b-9a51-3d2c1b0a9f8e");
        snapshot.trackingNumber = tracking;
        snapshot.storageFolder = root_;
        snapshot.stationName = QStringLiteral("Packing-01");
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-60);
        std::optional<JournalRecord> left = await(journal_->begin(std::move(snapshot)));
        const QString cameraFile =
            QDir(captureFolder_)
                .filePath(QStringLiteral("vantoro_capture_%1_1.recording.mp4")
                              .arg(left->createdAtMicros + 1000));
        // The same camera video for every earlier run: made once, copied into each.
        const QString made = samples_.filePath(QStringLiteral("earlier.recording.mp4"));
        if (!QFileInfo::exists(made) &&
            !makeSampleVideo(made, {.framesPerSecond = 15,
                                    .durationSeconds = 2,
                                    .preset = {},
                                    .layout = SampleVideo::Layout::fragmented})
                 .made()) {
            QFile::remove(made);
        }
        const bool copied = QFile::copy(made, cameraFile);
        left.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return copied ? cameraFile : QString();
    }

    // Nothing of the road stays in the temporary folders.
    void verifyNothingTemporaryLeft() {
        QCOMPARE(entriesUnder(captureFolder_), QStringList());
        QCOMPARE(entriesUnder(privateTempDirectory()), QStringList());
    }

    // A parcel recorded for a while, then the camera's ffmpeg killed; waits until the controller
    // has told what it kept.
    void killTheCameraMidParcel() {
        QTest::qWait(2500);
        const QList<pid_t> capture = childProcesses(QStringLiteral("ffmpeg"));
        QCOMPARE(capture.size(), 1);
        ::kill(capture[0], SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(status() != RecordingStatus::recording, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!isBusy(status()), 60'000);
    }

private slots:
    void initTestCase() {
        qputenv("VANTORO_SYNTHETIC_CAMERA", "1");
        savedTmpDir_ = qgetenv("TMPDIR");
    }

    void cleanupTestCase() { qputenv("TMPDIR", savedTmpDir_); }

    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        // The private temporary folder lives in here, so that the test can see it emptied.
        const QString tmp = work_->filePath(QStringLiteral("tmp"));
        QDir().mkpath(tmp);
        qputenv("TMPDIR", tmp.toUtf8());
        root_ = work_->filePath(QStringLiteral("recordings"));
        captureFolder_ = work_->filePath(QStringLiteral("capture"));
        QDir().mkpath(captureFolder_);
        reports_.clear();
        storedCalls_ = 0;
        copyVideo_ = {};
        keepRecords_ = false;
        heldRetry_ = 60'000ms;
        heldAttempts_ = 0;
        temporarySha256s_.clear();
        committed_ = {};

        host_ = std::make_unique<SyntheticCameraHost>(captureFolder_, work_->path());
        pty_ = std::make_unique<PseudoTerminal>();
    }

    void cleanup() {
        controller_.reset();
        journal_.reset();
        filing_ = {};
        if (scale_) {
            scale_->dispose();
        }
        scale_.reset();
        repository_.reset();
        database_.reset();
        container_.reset();
        host_->closeCapture();
        QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());
        host_.reset();
        pty_.reset();
        work_.reset();
    }

    void wholeRoad() {
        build(settings());
        await(scale_->connect());
        feed(0.0);

        await(controller_->startRecording(
            {QStringLiteral("TH0001234567"), QStringLiteral("O'Brien 50%: #1"), true}));
        QCOMPARE(status(), RecordingStatus::recording);
        QVERIFY(host_->capture().isRecording());
        QTest::qWait(1000);
        feed(1.25);
        QTest::qWait(1000);
        await(controller_->stopRecording());
        QVERIFY2(status() == RecordingStatus::completed, qPrintable(reports_.join(u'\n')));
        QCOMPARE(storedCalls_, 1);
        QVERIFY(!controller_->state().trackingNumber);
        QVERIFY(!controller_->state().isReturnedProduct);

        // root/yyyy/MM/dd/TH0001234567/Vantoro_yyyyMMdd_HHmmss.mp4
        const QString path = controller_->state().outputPath.value_or(QString());
        const auto match = QRegularExpression(QStringLiteral("^(\\d{4})/(\\d{2})/(\\d{2})/"
                                                             "TH0001234567/Vantoro_(\\d{8})_"
                                                             "\\d{6}\\.mp4$"))
                               .match(QDir(root_).relativeFilePath(path));
        QVERIFY2(match.hasMatch(), qPrintable(path));
        QCOMPARE(match.captured(1) + match.captured(2) + match.captured(3), match.captured(4));
        QVERIFY(path.startsWith(root_ + u'/'));

        // The metadata file, with the file's own digest.
        const QFileInfo video(path);
        QFile metadataFile(
            video.dir().filePath(video.completeBaseName() + QStringLiteral(".metadata.json")));
        QVERIFY(metadataFile.open(QIODevice::ReadOnly));
        const QJsonObject metadata = QJsonDocument::fromJson(metadataFile.readAll()).object();
        const QString sha256 = sha256HexOf(path);
        QCOMPARE(metadata.value(QStringLiteral("sha256")).toString(), sha256);
        QCOMPARE(metadata.value(QStringLiteral("trackingNumber")).toString(),
                 QStringLiteral("TH0001234567"));
        QCOMPARE(metadata.value(QStringLiteral("orderNumber")).toString(),
                 QStringLiteral("O'Brien 50%: #1"));
        QCOMPARE(metadata.value(QStringLiteral("isReturnedProduct")).toBool(), true);
        QCOMPARE(metadata.value(QStringLiteral("weightValue")).toDouble(), 1.25);
        QCOMPARE(metadata.value(QStringLiteral("station")).toString(),
                 QStringLiteral("Packing-01"));

        // The database row.
        const SharedRecordingList rows = await(repository_->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        const Recording& row = rows->front();
        QCOMPARE(row.localPath, path);
        QCOMPARE(row.sha256, sha256);
        QCOMPARE(row.fileSize, video.size());
        QCOMPARE(row.trackingNumber, QStringLiteral("TH0001234567"));
        QCOMPARE(row.orderNumber, std::optional<QString>("O'Brien 50%: #1"));
        QVERIFY(row.isReturnedProduct);
        QCOMPARE(row.weightValue, std::optional<double>(1.25));
        QCOMPARE(row.weightUnit, std::optional<QString>("kg"));
        QCOMPARE(row.cameraId,
                 std::optional<QString>(QString::fromLatin1(vantoro::kSyntheticCameraId)));

        // 320 wide plus the 176-pixel sidebar, the sound kept, about two seconds long.
        const QJsonObject probed = probe(path);
        QStringList streams;
        for (const QJsonValue stream : probed.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject s = stream.toObject();
            streams << s.value(QStringLiteral("codec_type")).toString() + u':' +
                           s.value(QStringLiteral("codec_name")).toString();
            if (s.value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
                QCOMPARE(s.value(QStringLiteral("width")).toInt(), 496);
                QCOMPARE(s.value(QStringLiteral("height")).toInt(), 240);
            }
        }
        streams.sort();
        QCOMPARE(streams, (QStringList{"audio:aac", "video:h264"}));
        const double duration = probed.value(QStringLiteral("format"))
                                    .toObject()
                                    .value(QStringLiteral("duration"))
                                    .toString()
                                    .toDouble();
        QVERIFY2(duration > 1.5 && duration < 3.5, qPrintable(QString::number(duration)));

        // The live-weight tile follows the scale: 0.000 kg first, 1.250 kg after about a second.
        const QRect tile(13, 205, 150, 22);
        const QImage early = frameAt(path, 0.3);
        const QImage late = frameAt(path, duration - 0.2);
        QVERIFY(!early.isNull() && !late.isNull());
        QVERIFY(early.copy(tile) != late.copy(tile));

        verifyNothingTemporaryLeft();
        QCOMPARE(entriesUnder(root_).filter(QStringLiteral(".mp4")).size(), 1);
        QVERIFY(reports_.isEmpty());
        QVERIFY(!host_->capture().isRecording());
    }

    void failureRoads_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("ffmpeg missing from the bundle") << QStringLiteral("no-ffmpeg");
        QTest::newRow("recordings folder unusable") << QStringLiteral("folder");
        QTest::newRow("database insert fails") << QStringLiteral("insert");
        QTest::newRow("all overlays off") << QStringLiteral("overlays-off");
    }

    void failureRoads() {
        QFETCH(QString, road);
        AppSettings config = settings();
        std::optional<FfmpegLocator> locator;
        QTemporaryDir emptyBundle;
        Database database = Database::initialized;
        if (road == QLatin1String("no-ffmpeg")) {
            locator = FfmpegLocator(emptyBundle.filePath(QStringLiteral("bin")),
                                    FfmpegLocator::defaultArchitecture());
        } else if (road == QLatin1String("folder")) {
            QFile blocker(root_);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (road == QLatin1String("insert")) {
            database = Database::closed;
        } else {
            config.showTrackingOverlay = config.showDateTimeOverlay = config.showWeightOverlay =
                config.showEvidenceBarOverlay = config.showShopNameOverlay =
                    config.showStationOverlay = config.showOrderOverlay = false;
        }
        build(config, database, locator);
        // The returned mark is drawn too: only without it nothing is drawn at all.
        record(800ms, road == QLatin1String("overlays-off") ? Returned::no : Returned::yes);

        if (road == QLatin1String("no-ffmpeg")) {
            QCOMPARE(status(), RecordingStatus::error);
            QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::overlayError));
            // The camera's video is filed without the sidebar, with its digest and metadata, and
            // listed; the report says where.
            const QStringList kept = entriesUnder(root_).filter(QStringLiteral(".unburned."));
            QCOMPARE(kept.filter(QRegularExpression(QStringLiteral("mp4$"))).size(), 1);
            const QString keptPath =
                QDir(root_).filePath(kept.filter(QRegularExpression(QStringLiteral("mp4$")))[0]);
            QVERIFY(QFileInfo(keptPath).size() > 0);
            QCOMPARE(controller_->state().outputPath, std::optional(keptPath));
            QCOMPARE(reports_.size(), 1);
            QVERIFY(reports_[0].contains(QStringLiteral("Stage: burn-overlay\n")));
            QVERIFY(reports_[0].contains(QStringLiteral("Temporary/output path: ") + keptPath));
            QVERIFY(reports_[0].contains(QStringLiteral("Status: saving\n")));
            const SharedRecordingList rows = await(repository_->getRecent(10));
            QCOMPARE(rows->size(), size_t(1));
            QCOMPARE(rows->front().localPath, keptPath);
            QCOMPARE(rows->front().fileSize, QFileInfo(keptPath).size());
            QCOMPARE(storedCalls_, 1);
            const QString metadataPath = QFileInfo(keptPath).dir().filePath(
                QFileInfo(keptPath).completeBaseName() + QStringLiteral(".metadata.json"));
            QVERIFY(kept.contains(QDir(root_).relativeFilePath(metadataPath)));
            QFile metadataFile(metadataPath);
            QVERIFY(metadataFile.open(QIODevice::ReadOnly));
            const QJsonObject metadata = QJsonDocument::fromJson(metadataFile.readAll()).object();
            QCOMPARE(metadata.value(QStringLiteral("sha256")).toString(), rows->front().sha256);
            QCOMPARE(sha256HexOf(keptPath), rows->front().sha256);
            QCOMPARE(metadata.value(QStringLiteral("withoutSidebar")), QJsonValue(true));
            QVERIFY(probe(keptPath)
                        .value(QStringLiteral("format"))
                        .toObject()
                        .value(QStringLiteral("duration"))
                        .toString()
                        .toDouble() > 0.5);
            verifyNothingTemporaryLeft();
        } else if (road == QLatin1String("folder")) {
            QCOMPARE(status(), RecordingStatus::error);
            QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::fileWriteError));
            QVERIFY(!host_->capture().isRecording());
            QVERIFY(!container_->cameraSessionController().state().isActive());
            QCOMPARE(reports_.size(), 1);
            QVERIFY(reports_[0].contains(QStringLiteral("Stage: start-recording\n")));
            QVERIFY(QFileInfo(root_).isFile());
        } else if (road == QLatin1String("insert")) {
            QCOMPARE(status(), RecordingStatus::error);
            QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::databaseError));
            const QString path = controller_->state().outputPath.value_or(QString());
            QVERIFY(QFileInfo(path).size() > 0);
            QVERIFY(path.startsWith(root_ + u'/'));
            QCOMPARE(storedCalls_, 0);
            QCOMPARE(reports_.size(), 1);
            QVERIFY(reports_[0].contains(QStringLiteral("Stage: insert-database\n")));
            QVERIFY(reports_[0].contains(QStringLiteral("Temporary/output path: ") + path));
            verifyNothingTemporaryLeft();
        } else {
            QVERIFY2(status() == RecordingStatus::completed, qPrintable(reports_.join(u'\n')));
            const QString path = controller_->state().outputPath.value_or(QString());
            QVERIFY(temporarySha256s_.contains(sha256HexOf(path)));
            QCOMPARE(entriesUnder(root_).filter(QStringLiteral("overlay")), QStringList());
            verifyNothingTemporaryLeft();
        }
    }

    // The camera's ffmpeg dies in the middle of a parcel: the recording stops at once, what was
    // recorded is burned, filed and indexed, and the packer is told which parcel and how many
    // seconds were kept, never a plain "completed".
    void cameraThatDiesStopsTheRecording() {
        keepRecords_ = true;
        build(settings());
        await(scale_->connect());
        feed(0.5);
        const QString tracking = QStringLiteral("TH0001234567");
        await(controller_->startRecording({tracking, QString(), false}));
        QCOMPARE(status(), RecordingStatus::recording);
        killTheCameraMidParcel();
        if (QTest::currentTestFailed()) {
            return;
        }

        const RecordingState state = controller_->state();
        QVERIFY2(state.failure == RecordingFailure::cameraStopped,
                 qPrintable(reports_.join(u'\n')));
        QCOMPARE(state.status, RecordingStatus::error);
        QCOMPARE(state.failureDetail.interruptedTrackingNumber, std::optional(tracking));
        const std::int64_t kept = state.failureDetail.keptSeconds.value_or(-1);
        QVERIFY2(kept >= 1 && kept <= 4, qPrintable(QString::number(kept)));
        const QString message = recordingFailureMessage(*state.failure, state.failureDetail);
        QVERIFY(message.contains(tracking));
        QVERIFY(message.contains(QStringLiteral("%1 วินาที").arg(kept)));

        // Filed and indexed as usual, the sidebar burned in.
        const QString path = state.outputPath.value_or(QString());
        QVERIFY(path.startsWith(root_ + u'/'));
        QVERIFY(QFileInfo::exists(metadataPathOfVideo(path)));
        const SharedRecordingList rows = await(repository_->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().localPath, path);
        QCOMPARE(rows->front().sha256, sha256HexOf(path));
        QCOMPARE(rows->front().durationSeconds, kept);
        QCOMPARE(storedCalls_, 1);
        const double duration = probe(path)
                                    .value(QStringLiteral("format"))
                                    .toObject()
                                    .value(QStringLiteral("duration"))
                                    .toString()
                                    .toDouble();
        QVERIFY2(duration > 1.0, qPrintable(QString::number(duration)));
        QVERIFY(!host_->capture().isRecording());
        QVERIFY(!container_->cameraSessionController().state().isActive());
        verifyNothingTemporaryLeft();

        // The next parcel records as usual.
        record(800ms, Returned::no);
        QVERIFY2(status() == RecordingStatus::completed, qPrintable(reports_.join(u'\n')));
        QVERIFY(!controller_->state().failure);
    }

    // The camera's ffmpeg dies while its file holds nothing but the header: there is no video of
    // the parcel, and the packer is told just that (no folder to choose, no seconds kept). The
    // empty file and the recording's record go, so no later start speaks of it.
    void cameraThatDiesBeforeItsFirstPictureIsToldTruthfully() {
        keepRecords_ = true;
        build(settings());
        const QString tracking = QStringLiteral("TH0001234567");
        std::atomic<bool> recording{false};
        connect(controller_.get(), &StateNotifierBase::stateChanged, this,
                [this, &recording] { recording = status() == RecordingStatus::recording; });
        // Killed by a thread of its own once the recording has begun, while its file holds only
        // the header: the first fragment comes a quarter second of pictures later, so a busy
        // machine may miss that moment; the parcel is then stopped and scanned again.
        QString cameraFile;
        bool headerOnly = false;
        std::size_t missed = 0;
        for (int attempt = 0; attempt < 10 && !headerOnly; ++attempt) {
            HeaderKill watch;
            std::thread watcher = killCaptureOnFirstWrite(captureFolder_, &watch, &recording);
            const std::shared_ptr<bool> started =
                runAlone(controller_->startRecording({tracking, QString(), false}));
            QTRY_VERIFY_WITH_TIMEOUT(watch.done && *started, 30'000);
            watcher.join();
            cameraFile = watch.path;
            headerOnly = watch.headerOnly;
            if (!headerOnly && status() == RecordingStatus::recording) {
                await(controller_->stopRecording());
                QTRY_VERIFY_WITH_TIMEOUT(!isBusy(status()), 30'000);
                missed += status() == RecordingStatus::completed ? 1 : 0;
            }
            if (!headerOnly) {
                reports_.clear();
            }
        }
        QVERIFY2(headerOnly, qPrintable(QString::number(QFileInfo(cameraFile).size())));
        QTRY_VERIFY_WITH_TIMEOUT(!isBusy(status()) && status() != RecordingStatus::recording,
                                 30'000);

        const RecordingState state = controller_->state();
        QCOMPARE(state.status, RecordingStatus::error);
        QVERIFY2(state.failure == RecordingFailure::nothingRecorded,
                 qPrintable(reports_.join(u'\n')));
        QVERIFY(!state.outputPath);
        const QString message = recordingFailureMessage(*state.failure, state.failureDetail);
        QVERIFY(message.contains(tracking));
        QVERIFY(message.contains(QStringLiteral("สแกนพัสดุนี้ใหม่")));
        QVERIFY2(!message.contains(QStringLiteral("กรุณาเลือกโฟลเดอร์ใหม่")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("วินาที")), qPrintable(message));
        // Logged with the file it names.
        QCOMPARE(reports_.size(), 1);
        QVERIFY(reports_[0].contains(QStringLiteral("Temporary/output path: ") + cameraFile));
        QCOMPARE(controller_->heldCount(), size_t(0));
        QTRY_VERIFY(!QFileInfo::exists(cameraFile));
        QTRY_COMPARE(
            QDir(captureFolder_)
                .entryList({QStringLiteral("vantoro_record_*")}, QDir::Files | QDir::Hidden),
            QStringList());
        QCOMPARE(await(repository_->getRecent(10))->size(), missed);

        // The next parcel records as usual.
        record(800ms, Returned::no);
        QVERIFY2(status() == RecordingStatus::completed, qPrintable(reports_.join(u'\n')));
    }

    // The camera's ffmpeg dies in the middle of a parcel and the burn-in then fails too (no ffmpeg
    // for it): the camera's video is filed without the sidebar, and the packer reads both that
    // and that the parcel was cut short, with the seconds kept and the call to record it again.
    void cutShortParcelWhoseBurnInFailsTellsBoth() {
        keepRecords_ = true;
        QTemporaryDir emptyBundle;
        build(settings(), Database::initialized,
              FfmpegLocator(emptyBundle.filePath(QStringLiteral("bin")),
                            FfmpegLocator::defaultArchitecture()));
        const QString tracking = QStringLiteral("TH0001234567");
        await(controller_->startRecording({tracking, QString(), false}));
        QCOMPARE(status(), RecordingStatus::recording);
        killTheCameraMidParcel();
        if (QTest::currentTestFailed()) {
            return;
        }

        const RecordingState state = controller_->state();
        QCOMPARE(state.status, RecordingStatus::error);
        QCOMPARE(state.failure, std::optional(RecordingFailure::overlayError));
        QCOMPARE(state.failureDetail.interruptedTrackingNumber, std::optional(tracking));
        const std::int64_t kept = state.failureDetail.keptSeconds.value_or(-1);
        QVERIFY2(kept >= 1 && kept <= 4, qPrintable(QString::number(kept)));
        const QString message = recordingFailureMessage(*state.failure, state.failureDetail);
        QVERIFY(message.contains(recordingFailureMessage(RecordingFailure::overlayError)));
        QVERIFY(message.contains(tracking));
        QVERIFY(message.contains(QStringLiteral("เก็บวิดีโอไว้ได้ %1 วินาที").arg(kept)));
        QVERIFY(message.contains(QStringLiteral("บันทึกพัสดุนี้ใหม่")));
        const QString path = state.outputPath.value_or(QString());
        QVERIFY(path.contains(QStringLiteral(".unburned.")));
        const SharedRecordingList rows = await(repository_->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().durationSeconds, kept);
    }

    // The recordings disk is full when the video is filed (the copy's write fails with ENOSPC,
    // taken from /dev/full): the packer reads that the disk is full and which folder, never an
    // older parcel's path as saved; the video is held and filed by itself once space returns.
    void fullDiskAtFilingIsToldAndHeldUntilSpaceReturns() {
        bool diskFull = true;
        copyVideo_ = [&diskFull](const QString& from, const QString& to) {
            if (!diskFull) {
                copyFileDurably(from, to, ExistingTarget::Keep);
                return;
            }
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            QVERIFY(full >= 0);
            const bool written = ::write(full, "video", 5) == 5;
            const int error = errno;
            ::close(full);
            QVERIFY(!written);
            QCOMPARE(error, ENOSPC);
            throw FileSystemError(QString::fromLocal8Bit(std::strerror(error)), to,
                                  fileSystemProblemOf(error));
        };
        keepRecords_ = true;
        build(settings());
        await(scale_->connect());
        feed(0.5);

        // A parcel stored before: its path must not show as saved for the next one.
        diskFull = false;
        record(800ms, Returned::no);
        QCOMPARE(status(), RecordingStatus::completed);
        const QString earlier = controller_->state().outputPath.value_or(QString());
        QVERIFY(!earlier.isEmpty());

        diskFull = true;
        await(controller_->startRecording({QStringLiteral("TH0009999999"), QString(), false}));
        QCOMPARE(status(), RecordingStatus::recording);
        QTest::qWait(1200);
        await(controller_->stopRecording());
        const RecordingState state = controller_->state();
        QCOMPARE(state.status, RecordingStatus::error);
        QCOMPARE(state.failure, std::optional(RecordingFailure::diskFull));
        QVERIFY(!state.outputPath);
        const QString folder = state.failureDetail.fullFolder.value_or(QString());
        QVERIFY2(folder.startsWith(root_ + u'/'), qPrintable(folder));
        QVERIFY(state.failureDetail.videoHeld);
        const QString message = recordingFailureMessage(*state.failure, state.failureDetail);
        QVERIFY(message.startsWith(QStringLiteral("พื้นที่ดิสก์เต็ม")));
        QVERIFY(message.contains(folder));
        QVERIFY(!message.contains(QStringLiteral("กรุณาเลือกโฟลเดอร์ใหม่")));
        QCOMPARE(controller_->heldCount(), size_t(1));
        QCOMPARE(await(repository_->getRecent(10))->size(), size_t(1));

        // A second parcel held the same way: both folders are named.
        await(controller_->startRecording({QStringLiteral("TH0008888888"), QString(), false}));
        QCOMPARE(status(), RecordingStatus::recording);
        QTest::qWait(1200);
        await(controller_->stopRecording());
        QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::diskFull));
        QCOMPARE(controller_->heldCount(), size_t(2));
        // The screen reads them, each with the folder that holds it back.
        QCOMPARE(controller_->heldVideos().at(0).record.snapshot.trackingNumber,
                 QStringLiteral("TH0009999999"));
        QCOMPARE(controller_->heldVideos().at(1).problem->cause, HeldVideoCause::diskFull);
        QSignalSpy heldChanged(controller_.get(), &RecordingController::heldVideosChanged);
        const RecordingFailureDetail both = controller_->state().failureDetail;
        const QString secondFolder = both.fullFolder.value_or(QString());
        QVERIFY(secondFolder != folder);
        const QString bothMessage = recordingFailureMessage(RecordingFailure::diskFull, both);
        QVERIFY2(bothMessage.contains(folder) && bothMessage.contains(secondFolder),
                 qPrintable(bothMessage));

        // Still full: tried and still held.
        await(controller_->fileHeldRecordings());
        QCOMPARE(controller_->heldCount(), size_t(2));
        // The next packer to sign in still reads it: held videos are the station's news, not one
        // packer's scan.
        controller_->forgetFailure();
        QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::diskFull));
        QCOMPARE(controller_->state().failureDetail, both);

        // Space again: the next try files and indexes both, and the screen shows again what it
        // showed before the first of them: the last stored parcel.
        diskFull = false;
        QCOMPARE(heldChanged.count(), 0);
        await(controller_->fileHeldRecordings());
        QCOMPARE(controller_->heldCount(), size_t(0));
        QCOMPARE(heldChanged.count(), 1);
        QCOMPARE(status(), RecordingStatus::completed);
        QCOMPARE(controller_->state().outputPath, std::optional(earlier));
        const SharedRecordingList rows = await(repository_->getRecent(10));
        QCOMPARE(rows->size(), size_t(3));
        QStringList tracked;
        for (const Recording& row : *rows) {
            tracked << row.trackingNumber;
            QVERIFY(QFileInfo(row.localPath).size() > 0);
            QCOMPARE(row.sha256, sha256HexOf(row.localPath));
            QVERIFY(QFileInfo::exists(metadataPathOfVideo(row.localPath)));
        }
        QVERIFY(tracked.contains(QStringLiteral("TH0009999999")));
        QVERIFY(tracked.contains(QStringLiteral("TH0008888888")));
        QCOMPARE(storedCalls_, 2);
        QVERIFY(!controller_->state().failure);
        verifyNothingTemporaryLeft();
    }

    // A video left by an earlier run that this start cannot file (the recordings folder cannot
    // be made: a file stands in its place; or its disk is full) is held with those of this
    // session: the notice names the cause and the folder, and it is filed in this session at
    // the next scan or by the retry, once the folder takes it.
    void videoHeldAtStartIsFiledInThisSession_data() {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("byScan");
        QTest::newRow("folder not writable, next scan") << false << true;
        QTest::newRow("folder not writable, retry") << false << false;
        QTest::newRow("disk full, next scan") << true << true;
        QTest::newRow("disk full, retry") << true << false;
    }

    void videoHeldAtStartIsFiledInThisSession() {
        QFETCH(bool, diskFull);
        QFETCH(bool, byScan);
        bool full = diskFull;
        copyVideo_ = [&full](const QString& from, const QString& to) {
            if (full) {
                throw FileSystemError(QString::fromLocal8Bit(std::strerror(ENOSPC)), to,
                                      fileSystemProblemOf(ENOSPC));
            }
            copyFileDurably(from, to, ExistingTarget::Keep);
        };
        keepRecords_ = true;
        // With a scan, the timer's tries are far apart: the scan must make a try of its own (a
        // try that a loaded machine fails still has the timer behind it, as in the program).
        heldRetry_ = byScan ? 20'000ms : 300ms;
        QFile blocker(root_);
        if (!diskFull) {
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
        }
        build(settings());

        const QString earlier = QStringLiteral("TH0005555555");
        const QString cameraFile = leaveAnEarlierRecording(earlier);
        QVERIFY(!cameraFile.isEmpty());

        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(filing_));
        QVERIFY(outcome.recovered.isEmpty());
        QVERIFY(outcome.notRecovered.isEmpty());
        QCOMPARE(outcome.held.size(), size_t(1));
        const QString notice = recoveryNotice(outcome);
        QVERIFY2(notice.contains(earlier), qPrintable(notice));
        QVERIFY2(notice.contains(diskFull ? QStringLiteral("พื้นที่ดิสก์เต็ม")
                                          : QStringLiteral("โฟลเดอร์อ่านได้อย่างเดียว")),
                 qPrintable(notice));
        const QString heldFolder = outcome.held.front().problem->folder;
        QVERIFY2(heldFolder.startsWith(root_), qPrintable(heldFolder));
        QVERIFY(notice.contains(heldFolder));
        QVERIFY(!notice.contains(QStringLiteral("แจ้งผู้ดูแลระบบ")));
        QVERIFY(QFileInfo::exists(cameraFile));

        controller_->holdRecordings(outcome.held);
        QCOMPARE(controller_->heldCount(), size_t(1));
        // Still blocked: a try keeps it.
        await(controller_->fileHeldRecordings());
        QCOMPARE(controller_->heldCount(), size_t(1));

        // The folder takes files again.
        full = false;
        if (!diskFull) {
            QVERIFY(QFile::remove(root_));
        }
        if (byScan) {
            const int attemptsBefore = heldAttempts_;
            record(800ms, Returned::no);
            QVERIFY(heldAttempts_ > attemptsBefore);
            QVERIFY2(status() == RecordingStatus::completed, qPrintable(reports_.join(u'\n')));
        }
        QTRY_COMPARE_WITH_TIMEOUT(controller_->heldCount(), size_t(0), 60'000);
        const SharedRecordingList rows = await(repository_->getRecent(10));
        QCOMPARE(rows->size(), size_t(byScan ? 2 : 1));
        bool found = false;
        for (const Recording& row : *rows) {
            if (row.trackingNumber == earlier) {
                found = true;
                QCOMPARE(row.sha256, sha256HexOf(row.localPath));
                QVERIFY(probeVideo(row.localPath).durationSeconds > 1.0);
            }
        }
        QVERIFY(found);
        QTRY_VERIFY(!QFileInfo::exists(cameraFile));
        QCOMPARE(
            QDir(captureFolder_).entryList({QStringLiteral("vantoro_record_*.json")}, QDir::Files),
            QStringList());
    }

    // A power cut after any step of a parcel's road, from the scan to the record's removal: each
    // state the disk could be left in (what was not yet flushed lost, what was removed gone) is
    // rebuilt and the start's recovery run on it. Once the camera's file was first flushed, a
    // playable video of the parcel is always there, the start files and indexes it, and a parcel
    // whose row was committed is never told as recovered.
    void powerCutAtEachStepOfAStop() {
        const QString tracking = QStringLiteral("TH0001234567");
        keepRecords_ = true;
        build(settings());
        await(scale_->connect());
        feed(1.25);
        PowerCutDisk disk(work_->path(),
                          [](const QString& name) { return name.contains(QStringLiteral(".db")); });
        std::optional<Recording> committedRow;
        committed_ = [&](const Recording& row) {
            committedRow = row;
            disk.mark(QStringLiteral("row committed"));
        };
        const auto cameraFlushes = [&disk](qsizetype stepsTaken) {
            return disk.steps()
                .mid(0, stepsTaken)
                .filter(QRegularExpression(QStringLiteral("^flush .*\\.recording\\.mp4$")))
                .size();
        };
        disk.watch();
        await(controller_->startRecording({tracking, QString(), false}));
        QCOMPARE(status(), RecordingStatus::recording);
        QTRY_VERIFY_WITH_TIMEOUT(cameraFlushes(disk.steps().size()) >= 1, 30'000);
        feed(2.5);
        QTRY_VERIFY_WITH_TIMEOUT(cameraFlushes(disk.steps().size()) >= 2, 30'000);
        await(controller_->stopRecording());
        disk.stopWatching();
        QVERIFY2(status() == RecordingStatus::completed, qPrintable(reports_.join(u'\n')));
        QVERIFY(committedRow.has_value());
        controller_.reset();
        // Only the start's recovery runs on the rebuilt disks: no camera picture is wanted there.
        await(container_->cameraSessionController().suspend());
        QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")).isEmpty());

        const std::vector<PowerCutDisk::State> states = disk.states();
        qInfo("%lld file steps, %zu power-cut states", static_cast<long long>(disk.steps().size()),
              states.size());
        auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
        // Most states leave the same bytes in a video as the state before: ffprobe reads each
        // content once.
        QHash<QString, VideoProbe> probedByDigest;
        const auto probeOnce = [&probedByDigest](const QString& path) {
            const QString digest = sha256HexOf(path);
            if (digest.isEmpty()) {
                return probeVideo(path);
            }
            auto known = probedByDigest.constFind(digest);
            if (known == probedByDigest.cend()) {
                known = probedByDigest.insert(digest, probeVideo(path));
            }
            return *known;
        };
        for (std::size_t i = 0; i < states.size(); ++i) {
            const PowerCutDisk::State& state = states[i];
            const QString where = QStringLiteral("power cut after \"%1\" (state %2 of %3)\n%4")
                                      .arg(state.step)
                                      .arg(i + 1)
                                      .arg(states.size())
                                      .arg(disk.steps().mid(0, state.stepsTaken).join(u'\n'));
            // Before the camera's file was first flushed, nothing of the parcel was promised.
            if (cameraFlushes(state.stepsTaken) < 1) {
                continue;
            }
            for (const QString& folder : {captureFolder_, root_, work_->filePath("tmp")}) {
                QVERIFY(QDir(folder).removeRecursively());
            }
            PowerCutDisk::rebuild(state.disk, work_->path(), work_->path());
            QString playable;
            for (const QString& file : filesUnder(work_->path())) {
                if (!file.endsWith(QStringLiteral(".mp4"))) {
                    continue;
                }
                const VideoProbe probed = probeOnce(work_->filePath(file));
                if (probed.ok && probed.durationSeconds > 0.5) {
                    playable = file;
                    break;
                }
            }
            QVERIFY2(!playable.isEmpty(), qPrintable(where));

            const bool committed = state.disk.marks.contains(QStringLiteral("row committed"));
            auto database = std::make_shared<AppDatabase>(
                logger, work_->filePath(QStringLiteral("database/state_%1.db").arg(i)));
            await(database->initialize());
            auto repository = std::make_shared<SqliteRecordingRepository>(database);
            if (committed) {
                await(repository->insert(*committedRow));
            }
            RecordingRecoveryDependencies start = filing_;
            start.repository = repository;
            const RecoveryOutcome outcome = await(recoverInterruptedRecordings(start));
            const QString told = where + u'\n' + recoveryNotice(outcome);
            QVERIFY2(outcome.notRecovered.isEmpty() && outcome.held.empty() && !outcome.failure,
                     qPrintable(told));
            if (committed) {
                QVERIFY2(outcome.recovered.isEmpty(), qPrintable(told));
            }
            QVERIFY2(committed || outcome.recovered == QStringList{tracking}, qPrintable(told));
            const SharedRecordingList rows = await(repository->getRecent(10));
            QVERIFY2(rows->size() == 1, qPrintable(told));
            const VideoProbe filed = probeOnce(rows->front().localPath);
            QVERIFY2(filed.ok && filed.durationSeconds > 0.5, qPrintable(told));
            QCOMPARE(QFileInfo(rows->front().localPath).size(), rows->front().fileSize);
        }
    }

    // A held video whose recordings folder stays unusable (a file stands in its place) goes into
    // the folder the shop chooses instead: while the program runs, choosing it files the video at
    // once (the retry's timer is far off); at the next start, the start files it there.
    void heldVideoGoesIntoTheNewlyChosenFolder_data() {
        QTest::addColumn<bool>("whileRunning");
        QTest::newRow("chosen while the program runs") << true;
        QTest::newRow("chosen before the next start") << false;
    }

    void heldVideoGoesIntoTheNewlyChosenFolder() {
        QFETCH(bool, whileRunning);
        keepRecords_ = true;
        heldRetry_ = 10min;
        QFile blocker(root_);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        build(settings());
        const QString tracking = QStringLiteral("TH0005555555");
        const QString cameraFile = leaveAnEarlierRecording(tracking);
        QVERIFY(!cameraFile.isEmpty());
        const QString chosen = work_->filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(chosen));

        if (whileRunning) {
            std::optional<RecoveryOutcome> outcome = await(recoverInterruptedRecordings(filing_));
            QCOMPARE(outcome->held.size(), size_t(1));
            QCOMPARE(outcome->held.front().problem->cause, HeldVideoCause::folderNotWritable);
            controller_->holdRecordings(std::exchange(outcome->held, {}));
            outcome.reset();
            QSignalSpy heldChanged(controller_.get(), &RecordingController::heldVideosChanged);
            QCOMPARE(controller_->heldVideos().size(), size_t(1));
            QCOMPARE(controller_->heldVideos().front().record.snapshot.trackingNumber, tracking);
            await(container_->settingsController().setStorageFolder(chosen));
            QTRY_COMPARE_WITH_TIMEOUT(controller_->heldCount(), size_t(0), 60'000);
            QVERIFY(!heldChanged.isEmpty());
            // Told where it went.
            QCOMPARE(settled_.moved.size(), size_t(1));
            QCOMPARE(settled_.moved.front().folder, chosen);
            const QString notice = heldVideosSettledNotice(settled_);
            QVERIFY2(notice.contains(tracking) && notice.contains(chosen), qPrintable(notice));
        } else {
            await(container_->settingsController().setStorageFolder(chosen));
            filing_.storageFolder = chosen;
            const RecoveryOutcome outcome = await(recoverInterruptedRecordings(filing_));
            QCOMPARE(outcome.recovered, QStringList{tracking});
            QVERIFY(outcome.held.empty());
        }
        const SharedRecordingList rows = await(repository_->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        const Recording& row = rows->front();
        QCOMPARE(row.trackingNumber, tracking);
        QVERIFY2(row.localPath.startsWith(chosen + u'/'), qPrintable(row.localPath));
        QCOMPARE(row.sha256, sha256HexOf(row.localPath));
        QVERIFY(probeVideo(row.localPath).durationSeconds > 1.0);
        QTRY_VERIFY(!QFileInfo::exists(cameraFile));
        QCOMPARE(
            QDir(captureFolder_).entryList({QStringLiteral("vantoro_record_*.json")}, QDir::Files),
            QStringList());
        // The old folder is left as it was.
        QVERIFY(QFileInfo(root_).isFile());
    }

    // A held recording that turns out to hold no picture (here: the camera never made its file)
    // is dropped, and told as dropped: never counted nor announced as filed.
    void heldRecordingWithoutPictureIsToldAsDropped() {
        keepRecords_ = true;
        build(settings());
        const QString tracking = QStringLiteral("TH0007777777");
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("3c2b1a09-8f7e-4d6c-9b5a-4e3d2c1b0a99");
        snapshot.trackingNumber = tracking;
        snapshot.storageFolder = root_;
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-10);
        std::optional<JournalRecord> left = await(journal_->begin(std::move(snapshot)));
        const QString recordPath = left->path;
        std::vector<HeldVideo> held{HeldVideo{
            .record = *left,
            .heldAtMicros = std::numeric_limits<std::int64_t>::max(),
            .problem = HeldVideoFolder{root_, HeldVideoCause::diskFull},
            .location = captureFolder_,
        }};
        left.reset();
        controller_->holdRecordings(std::move(held));
        await(controller_->fileHeldRecordings());
        QCOMPARE(controller_->heldCount(), size_t(0));
        QCOMPARE(settled_.dropped, QStringList{tracking});
        QVERIFY(settled_.filed.isEmpty() && settled_.withoutSidebar.isEmpty());
        const QString notice = heldVideosSettledNotice(settled_);
        QVERIFY2(notice.contains(tracking) && notice.contains(QStringLiteral("สแกนพัสดุนี้ใหม่")) &&
                     !notice.contains(QStringLiteral("เรียบร้อยแล้ว")),
                 qPrintable(notice));
        QCOMPARE(storedCalls_, 0);
        QVERIFY(await(repository_->getRecent(10))->empty());
        QVERIFY(!QFileInfo::exists(recordPath));
    }

    // A stop whose video ffprobe cannot vouch for (it prints an error and fails on every file, so
    // the camera's service cannot hand its file back; or it fails without a word on the burned
    // copy only) holds the parcel like any other held video: named with where it waits and why,
    // every file it was made of kept and named in its record, and filed by the next try once
    // ffprobe answers, leaving nothing in the work folders.
    void liveStopThatCannotCheckItsVideoHoldsIt_data() {
        QTest::addColumn<QByteArray>("ffprobe");
        QTest::addColumn<bool>("burned");
        QTest::newRow("the camera's file") << QByteArray(FfprobeStandIn::kErrorAndFail) << false;
        QTest::newRow("the burned copy")
            << QByteArray(FfprobeStandIn::kSilentOnBurnedCopies) << true;
    }

    void liveStopThatCannotCheckItsVideoHoldsIt() {
        QFETCH(QByteArray, ffprobe);
        QFETCH(bool, burned);
        FfprobeStandIn standIn(ffprobe);
        keepRecords_ = true;
        heldRetry_ = 10min;
        host_ =
            std::make_unique<SyntheticCameraHost>(captureFolder_, work_->path(), standIn.locator());
        build(settings(), Database::initialized, standIn.locator());
        const QString tracking = QStringLiteral("TH0001234567");
        record(1200ms, Returned::no);

        const RecordingState state = controller_->state();
        QCOMPARE(state.status, RecordingStatus::error);
        QVERIFY(state.failureDetail.videoHeld);
        QCOMPARE(controller_->heldCount(), size_t(1));
        const HeldVideo held = controller_->heldVideos().front();
        QCOMPARE(held.record.snapshot.trackingNumber, tracking);
        QCOMPARE(held.problem,
                 std::optional(HeldVideoFolder{captureFolder_, HeldVideoCause::videoNotChecked}));
        const QString message = recordingFailureMessage(*state.failure, state.failureDetail);
        QVERIFY2(message.contains(QStringLiteral("ตรวจไฟล์วิดีโอไม่ได้")) &&
                     message.contains(captureFolder_) &&
                     !message.contains(QStringLiteral("กรุณาลองใหม่")),
                 qPrintable(message));
        const QString line = heldVideosMessage({{tracking, held.problem}});
        QVERIFY2(line.contains(tracking) && line.contains(captureFolder_), qPrintable(line));
        // Its record names every file it was made of, and each is there.
        const RecordingJournal::Contents contents = journal_->readAll();
        QCOMPARE(contents.records.size(), size_t(1));
        const JournalRecord& record = contents.records.front();
        QVERIFY(record.cameraFile && QFileInfo(*record.cameraFile).size() > 0);
        if (burned) {
            QCOMPARE(record.stage, JournalStage::burned);
            QVERIFY(record.videoFile && QFileInfo(*record.videoFile).size() > 0);
        }
        QVERIFY(await(repository_->getRecent(10))->empty());

        if (!burned) {
            // ffprobe still fails: held again, nothing removed.
            await(controller_->fileHeldRecordings());
            QCOMPARE(controller_->heldCount(), size_t(1));
            QVERIFY(QFileInfo(*record.cameraFile).size() > 0);
        }

        standIn.answerAgain();
        await(controller_->fileHeldRecordings());
        QCOMPARE(controller_->heldCount(), size_t(0));
        QVERIFY(!controller_->state().failure);
        QCOMPARE(settled_.filed, QStringList{tracking});
        const SharedRecordingList rows = await(repository_->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().trackingNumber, tracking);
        QCOMPARE(rows->front().sha256, sha256HexOf(rows->front().localPath));
        QVERIFY(probeVideo(rows->front().localPath).durationSeconds > 0.5);
        QTRY_COMPARE(entriesUnder(captureFolder_), QStringList());
    }

    // A held video is indexed after all (its database back, or space again on the database's
    // disk): the held line and the failure go at once, and the parcel shows as stored. A database
    // whose disk is full is told as a full disk, with the database's folder.
    void heldVideoIndexedClearsItsFailure_data() {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("dayFolderBlocked"); // a file where the day's folders go
        QTest::newRow("database closed") << false << false;
        QTest::newRow("database's disk full") << true << false;
        QTest::newRow("day folder blocked") << false << true;
    }

    void heldVideoIndexedClearsItsFailure() {
        QFETCH(bool, diskFull);
        QFETCH(bool, dayFolderBlocked);
        keepRecords_ = true;
        heldRetry_ = 10min;
        AppSettings config = settings();
        config.showOrderOverlay = false;
        build(config, diskFull || dayFolderBlocked ? Database::initialized : Database::closed);
        // SQLite's own "database or disk is full": no page may be added, and the row of a long
        // order number needs more than the one it fits in.
        const auto limitPages = [this](bool limited) {
            // The job needs nothing of this thread: waiting here is safe.
            database_->instance()
                ->submit([limited](sqlite3*& db) {
                    sqlite3_stmt* statement = nullptr;
                    sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &statement, nullptr);
                    sqlite3_step(statement);
                    const int pages = sqlite3_column_int(statement, 0);
                    sqlite3_finalize(statement);
                    const QByteArray sql = "PRAGMA max_page_count = " +
                                           QByteArray::number(limited ? pages : 1'000'000'000);
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
                })
                .waitForFinished();
        };
        if (diskFull) {
            limitPages(true);
        }
        const QString dayFolder =
            QDir(root_).filePath(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
        if (dayFolderBlocked) {
            QVERIFY(QDir().mkpath(QFileInfo(dayFolder).path()));
            QFile blocking(dayFolder);
            QVERIFY2(blocking.open(QIODevice::WriteOnly), qPrintable(blocking.errorString()));
        }
        const QString tracking = QStringLiteral("TH0001234567");
        await(controller_->startRecording({tracking, QString(6000, u'7'), false}));
        QCOMPARE(status(), RecordingStatus::recording);
        QTest::qWait(1000);
        await(controller_->stopRecording());

        const RecordingState state = controller_->state();
        QCOMPARE(state.status, RecordingStatus::error);
        QCOMPARE(controller_->heldCount(), size_t(1));
        if (dayFolderBlocked) {
            // Not filed: once the way is free it is, and the failure told for it goes.
            QCOMPARE(state.failure, std::optional(RecordingFailure::fileWriteError));
            QVERIFY(QFile::remove(dayFolder));
            await(controller_->fileHeldRecordings());
            QCOMPARE(controller_->heldCount(), size_t(0));
            QVERIFY(controller_->state().status != RecordingStatus::error);
            QVERIFY(!controller_->state().failure);
            const SharedRecordingList rows = await(repository_->getRecent(10));
            QCOMPARE(rows->size(), size_t(1));
            QVERIFY(QFileInfo(rows->front().localPath).size() > 0);
            verifyNothingTemporaryLeft();
            return;
        }
        const QString filed = state.outputPath.value_or(QString());
        QVERIFY(QFileInfo(filed).size() > 0);
        const std::optional<HeldVideoFolder> problem = controller_->heldVideos().front().problem;
        const QString message = recordingFailureMessage(*state.failure, state.failureDetail);
        if (diskFull) {
            const QString folder = work_->filePath(QStringLiteral("database"));
            QCOMPARE(state.failure, std::optional(RecordingFailure::diskFull));
            QCOMPARE(problem, std::optional(HeldVideoFolder{folder, HeldVideoCause::diskFull}));
            QVERIFY2(message.startsWith(QStringLiteral("พื้นที่ดิสก์เต็ม")) && message.contains(folder),
                     qPrintable(message));
            const QString line = heldVideosMessage({{tracking, problem}});
            QVERIFY2(line.contains(QStringLiteral("พื้นที่ดิสก์เต็ม")) && line.contains(folder),
                     qPrintable(line));
            limitPages(false);
        } else {
            QCOMPARE(state.failure, std::optional(RecordingFailure::databaseError));
            await(database_->initialize());
        }

        QSignalSpy heldChanged(controller_.get(), &RecordingController::heldVideosChanged);
        await(controller_->fileHeldRecordings());
        QCOMPARE(controller_->heldCount(), size_t(0));
        QCOMPARE(heldChanged.count(), 1);
        QCOMPARE(status(), RecordingStatus::completed);
        QVERIFY(!controller_->state().failure);
        QCOMPARE(controller_->state().outputPath, std::optional(filed));
        const SharedRecordingList rows = await(repository_->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().localPath, filed);
        verifyNothingTemporaryLeft();
    }

    void containerGivesTheController() {
        build(settings());
        RecordingController& controller = container_->recordingController();
        QCOMPARE(&controller, &container_->recordingController());
        QCOMPARE(controller.state().status, RecordingStatus::ready);
    }
};

QTEST_MAIN(TestRecordingRoad)
#include "tst_recording_road.moc"
