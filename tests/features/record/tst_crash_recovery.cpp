// A crash at each stage of the road of one recording, then a new start on the same home: the
// video is found playable in the recordings folder and in the list, and nothing is left in the
// private folder. The crash is a real SIGKILL of a program running the real road (see
// recording_crash_driver.cpp); the power-loss rows also cut files short as an unflushed disk
// would.

#include "core/bootstrap/app_bootstrap.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/media/ffmpeg_locator.h"
#include "core/media/video_check.h"
#include "core/platform/private_temp.h"
#include "core/providers/app_container.h"
#include "core/storage/file_steps.h"
#include "core/storage/file_transfer.h"
#include "core/storage/recording_storage.h"
#include "features/record/data/recording_journal.h"
#include "features/record/data/recording_recovery.h"
#include "features/record/data/recording_weight_log.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/domain/weight_timeline.h"
#include "features/record/presentation/record_screen_texts.h"
#include "features/record/presentation/recording_controller.h"
#include "features/recordings/data/recording_file_guard.h"
#include "features/recordings/data/recording_repository.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "support/commit_telling_repository.h"
#include "support/crash_driver_report.h"
#include "support/ffprobe_stand_in.h"
#include "support/file_digest.h"
#include "support/file_tree.h"
#include "support/power_cut_disk.h"
#include "support/process_children.h"
#include "support/sample_video.h"
#include "support/test_support.h"
#include "support/video_probe.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPromise>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

// ffprobe's answer about a video depends on its bytes alone, and the same bytes come back again
// and again (the camera's file rebuilt in each power-cut state, the same burn filed from each):
// a file read whole before is not read again. A file it could not read is asked about each time.
VideoProbe probeOnce(const QString& path) {
    static QHash<QByteArray, VideoProbe> answers;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return probeVideo(path);
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!digest.addData(&file)) {
        return probeVideo(path);
    }
    const QByteArray key = QFileInfo(path).suffix().toUtf8() + ':' + digest.result();
    if (const auto known = answers.constFind(key); known != answers.cend()) {
        return *known;
    }
    const VideoProbe probe = probeVideo(path);
    if (probe.ok) {
        answers.insert(key, probe);
    }
    return probe;
}

double durationOf(const QString& path) {
    const VideoProbe probe = probeOnce(path);
    return probe.ok ? probe.durationSeconds : -1;
}

void truncateToHalf(const QString& path) {
    QFile file(path);
    if (file.exists()) {
        QVERIFY(file.resize(file.size() / 2));
    }
}

// A short test picture as the camera writes it: fragmented while it records.
bool writeCameraVideo(const QString& path, SampleVideo::Sound sound = SampleVideo::Sound::none,
                      QSize size = {320, 240}) {
    return makeSampleVideo(path, {.size = size,
                                  .framesPerSecond = 15,
                                  .durationSeconds = 2,
                                  .preset = {},
                                  .sound = sound,
                                  .layout = SampleVideo::Layout::fragmented})
               .made() &&
           QFileInfo(path).size() > 0;
}

// The camera's file of a recording whose record was made at `createdAtMicros`.
QString cameraFileOf(const QString& folder, std::int64_t createdAtMicros) {
    return QDir(folder).filePath(
        QStringLiteral("vantoro_capture_%1_1.recording.mp4").arg(createdAtMicros + 1000));
}

// Where the live weight is drawn in a burned video 240 pixels high.
const QRect kWeightTile(13, 205, 150, 22);

// How far apart the light strokes (the drawn text) of two pictures of the same size are: the
// number of pixels light in one and dark in the other. The encoder's noise on the dark ground
// does not count.
qint64 distanceBetween(const QImage& a, const QImage& b) {
    const auto light = [](QRgb pixel) { return qGray(pixel) > 128; };
    qint64 distance = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            distance += light(a.pixel(x, y)) != light(b.pixel(x, y)) ? 1 : 0;
        }
    }
    return distance;
}

QJsonObject metadataOf(const QString& video) {
    QFile file(metadataPathOfVideo(video));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A copy into the recordings folder on a disk that is full.
void copyOnAFullDisk(const QString&, const QString& to) {
    throw FileSystemError(QString::fromLocal8Bit(std::strerror(ENOSPC)), to,
                          fileSystemProblemOf(ENOSPC));
}

// The program's tools with the real ffmpeg and, beside it (the only ffprobe the program runs), a
// shell script in ffprobe's place; "$REAL" in it is the real ffprobe.
FfmpegLocator toolsWithFfprobe(const QTemporaryDir& folder, const QString& script) {
    const QString tools =
        folder.filePath(QStringLiteral("Resources/ffmpeg/") + FfmpegLocator::defaultArchitecture());
    QDir().mkpath(tools);
    QDir().mkpath(folder.filePath(QStringLiteral("bin")));
    QFile::link(FfmpegLocator().ffmpegPath(), tools + QStringLiteral("/ffmpeg"));
    QFile probe(tools + QStringLiteral("/ffprobe"));
    if (probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        probe.write("#!/bin/sh\nREAL='" + FfmpegLocator().ffprobePath().toUtf8() + "'\n" +
                    script.toUtf8());
        probe.close();
        probe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return FfmpegLocator(folder.filePath(QStringLiteral("bin")),
                         FfmpegLocator::defaultArchitecture());
}

// An ffprobe that ends at once, saying nothing (as one that cannot start, crashes or is killed
// under load): it can vouch for no video.
FfmpegLocator toolsWithASilentFfprobe(const QTemporaryDir& folder) {
    return toolsWithFfprobe(folder, QStringLiteral("exit 1\n"));
}

// The size of a video's picture, as ffprobe reads it.
QSize pictureSizeOf(const QString& path) {
    for (const QJsonValue stream :
         probeOnce(path).json.value(QStringLiteral("streams")).toArray()) {
        if (stream[QStringLiteral("codec_type")].toString() == u"video") {
            return {stream[QStringLiteral("width")].toInt(),
                    stream[QStringLiteral("height")].toInt()};
        }
    }
    return {};
}

// A folder's answer that comes only once the future has its value.
QCoro::Task<QString> answerOnceSettled(QFuture<QString> answer) {
    co_return co_await answer;
}

struct RecoveryParts {
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>(LogOutput::Silent);
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(logger);
    std::shared_ptr<SqliteRecordingRepository> repository;
    QList<int> progress;

    RecordingRecoveryDependencies dependencies() {
        await(database->initialize());
        repository = std::make_shared<SqliteRecordingRepository>(database);
        RecordingRecoveryDependencies d;
        d.journal = std::make_shared<RecordingJournal>();
        d.overlay = std::make_shared<VideoOverlayService>(VideoOverlayDependencies{});
        d.storage = std::make_shared<RecordingStorage>(logger);
        d.repository = repository;
        d.logger = logger;
        d.progress = [this](int left) { progress << left; };
        return d;
    }
};

// Every .mp4 below the folder that plays for more than half a second.
QStringList playableVideosUnder(const QString& folder) {
    QStringList playable;
    for (const QString& entry : filesUnder(folder)) {
        if (entry.endsWith(QStringLiteral(".mp4")) &&
            durationOf(QDir(folder).filePath(entry)) > 0.5) {
            playable << entry;
        }
    }
    return playable;
}

} // namespace

class TestCrashRecovery : public QObject {
    Q_OBJECT

private:
    QString driver_;
    qsizetype ffmpegsRunningAtTheKill_ = 0;
    // The live-weight tile as a burn draws each of these texts (no weight: "-- kg").
    QTemporaryDir references_;
    QMap<QString, QImage> weightTiles_;

    // Which of the drawn weights a burned picture's live-weight tile shows: the nearest.
    QString weightDrawnIn(const QImage& picture) {
        if (weightTiles_.isEmpty()) {
            const QStringList texts{QString(), QStringLiteral("1.250 kg"),
                                    QStringLiteral("2.500 kg")};
            for (const QString& text : texts) {
                const QString camera = references_.filePath(
                    QStringLiteral("reference_%1.mp4").arg(weightTiles_.size()));
                if (!writeCameraVideo(camera)) {
                    return {};
                }
                EvidenceOverlayRequest request;
                request.inputPath = camera;
                request.overlays.weight = request.overlays.tracking = request.overlays.evidenceBar =
                    true;
                request.startedAt = QDateTime::currentDateTime();
                request.trackingNumber = QStringLiteral("TH0001234567");
                if (!text.isEmpty()) {
                    request.currentWeightText = text;
                }
                const QString burned = await(
                    VideoOverlayService(VideoOverlayDependencies{}).burnEvidenceOverlay(request));
                weightTiles_.insert(text.isEmpty() ? kNoWeightText : text,
                                    frameAt(burned, 0.3).copy(kWeightTile));
            }
        }
        const QImage tile = picture.copy(kWeightTile);
        QString nearest;
        qint64 nearestDistance = std::numeric_limits<qint64>::max();
        for (auto it = weightTiles_.cbegin(); it != weightTiles_.cend(); ++it) {
            const qint64 distance = distanceBetween(tile, it.value());
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = it.key();
            }
        }
        return nearest;
    }

    // Points the program at this row's own home, as a new start would find it.
    void useHome(const QTemporaryDir& home) {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    }

    // How a run of the crash driver ended: killed at its stage, or past it before the kill could
    // come (a run that proves nothing; the row runs again on a new home).
    enum class Crash { atItsStage, missedItsStage };
    static constexpr int kMissedItsStage = 7;
    static constexpr int kAttempts = 3;

    Crash crashWhile(const QString& stage) {
        QProcess crash;
        crash.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        crash.start(driver_, {stage});
        if (!crash.waitForFinished(180'000)) {
            QTest::qFail("the crash driver never ended", __FILE__, __LINE__);
            return Crash::atItsStage;
        }
        const QByteArray said = crash.readAllStandardOutput();
        // Every ffmpeg of the program goes with it: those still there when it died were handed
        // to this test, and must end by the kill that comes with their parent's death, not run on.
        const CrashDriverReport report = readCrashDriverReport(said);
        ffmpegsRunningAtTheKill_ = report.ffmpegsRunningAtTheKill.size();
        const int outlived = childrenThatOutlivedTheirParent(QStringLiteral("ffmpeg"),
                                                             report.ffmpegsEndedBeforeTheKill);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        [&] { QCOMPARE(outlived, 0); }();
        if (crash.exitStatus() == QProcess::NormalExit && crash.exitCode() == kMissedItsStage) {
            qInfo("%s: %s", qPrintable(stage), said.trimmed().constData());
            return Crash::missedItsStage;
        }
        [&] { QVERIFY2(crash.exitStatus() == QProcess::CrashExit, said.constData()); }();
        return Crash::atItsStage;
    }

    // A run of the driver killed at its stage, each try on a new home. A kill while recording
    // leaves the same home each time: it is made once, and every later row gets a copy of it.
    void crashOnANewHome(const QString& stage, std::unique_ptr<QTemporaryDir>& home) {
        const bool whileRecording = stage == QStringLiteral("recording");
        if (whileRecording && recordingCrash_) {
            home = std::make_unique<QTemporaryDir>();
            useHome(*home);
            copyCrashedHome(*recordingCrash_, *home);
            ffmpegsRunningAtTheKill_ = recordingCrash_->ffmpegsRunningAtTheKill;
            return;
        }
        for (int attempt = 1;; ++attempt) {
            home = std::make_unique<QTemporaryDir>();
            useHome(*home);
            const Crash crash = crashWhile(stage);
            if (QTest::currentTestFailed()) {
                return;
            }
            if (crash == Crash::atItsStage) {
                break;
            }
            QVERIFY2(attempt < kAttempts,
                     qPrintable(stage + QStringLiteral(": the kill never came at its stage")));
        }
        if (whileRecording) {
            auto kept = std::make_unique<CrashedHome>();
            kept->home = home->path();
            kept->ffmpegsRunningAtTheKill = ffmpegsRunningAtTheKill_;
            QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                       {QStringLiteral("-a"), home->path() + QStringLiteral("/."),
                                        kept->copy.path()}),
                     0);
            recordingCrash_ = std::move(kept);
        }
    }

    // What a kill left in a home, and where: the record names files by their full paths.
    struct CrashedHome {
        QString home;
        QTemporaryDir copy;
        qsizetype ffmpegsRunningAtTheKill = 0;
    };
    std::unique_ptr<CrashedHome> recordingCrash_;

    // The crashed home's files, times and modes in a new home, as though the kill had come
    // there: every file that names the crashed home names the new one (both paths are as long, so
    // nothing else in the file moves).
    void copyCrashedHome(const CrashedHome& crashed, const QTemporaryDir& home) {
        const QByteArray from = QFile::encodeName(crashed.home);
        const QByteArray to = QFile::encodeName(home.path());
        QCOMPARE(to.size(), from.size());
        QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                   {QStringLiteral("-a"),
                                    crashed.copy.path() + QStringLiteral("/."), home.path()}),
                 0);
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            file.close();
            if (!bytes.contains(from)) {
                continue;
            }
            const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
            bytes.replace(from, to);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(bytes), bytes.size());
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    // A held recording tried again the way the program does it, on the one record of the private
    // folder; its copy into the recordings folder fails on a full disk when asked.
    enum class Disk { full, withSpace };

    HeldFilingResult fileTheHeldRecording(Disk disk) {
        RecoveryParts parts;
        RecordingRecoveryDependencies dependencies = parts.dependencies();
        if (disk == Disk::full) {
            dependencies.storage = std::make_shared<RecordingStorage>(
                parts.logger, RecordingStorage::RemoveFile(), copyOnAFullDisk);
        }
        const RecordingJournal::Contents contents = dependencies.journal->readAll();
        if (contents.records.size() != 1) {
            return {};
        }
        JournalRecord record = contents.records.front();
        record.ownership = dependencies.journal->claim(record.path);
        return await(
            fileHeldRecording(dependencies, record, std::numeric_limits<std::int64_t>::max()));
    }

    // A new start on this home: the parcel's one video is filed in the recordings folder and
    // indexed, with no other video, ".partial" or ".tmp" beside it and nothing left in the private
    // folder. `row` and `notice` get the row and what the start said.
    void startAndFindTheOneFiledVideo(const QString& privateFolder, const QString& root,
                                      Recording& row, QString& notice) {
        const QStringList left = entriesUnder(privateFolder) + entriesUnder(root);
        BootstrapEnvironment environment;
        environment.logOutput = LogOutput::Silent;
        const AppBootstrapResult started = await(AppBootstrap::initialize(environment));
        AppContainer& container = *started.container;
        notice = container.startupNotice();
        const SharedRecordingList rows = await(container.recordingRepository()->getRecent(10));
        QVERIFY2(rows->size() == 1, qPrintable(left.join(u'\n') + u'\n' + notice));
        row = rows->front();
        QCOMPARE(row.trackingNumber, QStringLiteral("TH0001234567"));
        QVERIFY(row.localPath.startsWith(root + u'/'));
        QCOMPARE(QFileInfo(row.localPath).size(), row.fileSize);
        QCOMPARE(entriesUnder(privateFolder), QStringList());
        const QStringList videos =
            entriesUnder(root).filter(QRegularExpression(QStringLiteral("\\.(mp4|partial|tmp)$")));
        QCOMPARE(videos, QStringList{QDir(root).relativeFilePath(row.localPath)});
        qInfo("left before the start: %s", qPrintable(left.join(QStringLiteral(", "))));
    }

    // A burned video of the recording, whole, is still in the private folder.
    bool burnedVideoKept(const QString& privateFolder) {
        for (const QString& entry : entriesUnder(privateFolder)) {
            if (entry.endsWith(QStringLiteral(".overlay.mp4")) &&
                durationOf(QDir(privateFolder).filePath(entry)) > 0.5) {
                return true;
            }
        }
        return false;
    }

private slots:
    // A recovery cut short itself, once or twice in a row (its copy on a full disk, then space
    // again; a kill at each of its own steps), never loses the parcel nor leaves a file that
    // nothing names: the next try finds the newest playable video, files and indexes it once, and
    // nothing is left in the private folder.
    void recoveryCutShortItselfLosesNothing_data() {
        QTest::addColumn<QStringList>("faults");
        const auto row = [](const char* name, QStringList faults) {
            QTest::newRow(name) << faults;
        };
        row("disk full at the start's copy, then a start", {QStringLiteral("start-full")});
        row("disk full at the start's copy, then the held retry",
            {QStringLiteral("start-full"), QStringLiteral("retry")});
        row("killed in the burn", {QStringLiteral("recover-burn")});
        row("killed once the record names the camera file", {QStringLiteral("recover-record-1")});
        row("killed once the record names the burned copy", {QStringLiteral("recover-record-2")});
        row("killed at the copy", {QStringLiteral("recover-filing")});
        row("killed once the video and its metadata are filed",
            {QStringLiteral("recover-metadata")});
        row("killed once the record says filed", {QStringLiteral("recover-record-3")});
        row("disk full at the held retry's copy, then killed at the copy",
            {QStringLiteral("full"), QStringLiteral("recover-filing")});
        row("killed in the burn, then disk full at the copy",
            {QStringLiteral("recover-burn"), QStringLiteral("full")});
        row("killed once filed, then disk full",
            {QStringLiteral("recover-metadata"), QStringLiteral("full")});
    }

    void recoveryCutShortItselfLosesNothing() {
        QFETCH(QStringList, faults);
        std::unique_ptr<QTemporaryDir> home;
        QString privateFolder;
        QString root;
        std::vector<HeldVideo> held;
        // A kill that missed its step of the recovery starts the row again on a new home.
        bool missed = true;
        for (int attempt = 1; missed; ++attempt) {
            QVERIFY2(attempt <= kAttempts, "the kill never came at its step of the recovery");
            missed = false;
            held.clear();
            crashOnANewHome(QStringLiteral("recording"), home);
            if (QTest::currentTestFailed()) {
                return;
            }
            privateFolder = privateTempDirectory();
            root = home->path() + QStringLiteral("/Movies/Vantoro");
            for (const QString& fault : faults) {
                if (fault == u"start-full") {
                    RecoveryParts parts;
                    RecordingRecoveryDependencies dependencies = parts.dependencies();
                    dependencies.storage = std::make_shared<RecordingStorage>(
                        parts.logger, RecordingStorage::RemoveFile(), copyOnAFullDisk);
                    RecoveryOutcome outcome = await(recoverInterruptedRecordings(dependencies));
                    QCOMPARE(outcome.held.size(), size_t(1));
                    QVERIFY(outcome.notRecovered.isEmpty() && outcome.nothingRecorded.isEmpty());
                    QCOMPARE(outcome.held.front().location, privateFolder);
                    const QString notice = recoveryNotice(outcome);
                    QVERIFY2(notice.contains(QStringLiteral("พื้นที่ดิสก์เต็ม")) &&
                                 notice.contains(privateFolder),
                             qPrintable(notice));
                    // The burned video is kept, and the record names it.
                    QVERIFY(burnedVideoKept(privateFolder));
                    const RecordingJournal::Contents contents = RecordingJournal().readAll();
                    QCOMPARE(contents.records.size(), size_t(1));
                    QCOMPARE(contents.records.front().stage, JournalStage::burned);
                    QVERIFY(
                        QFileInfo::exists(contents.records.front().videoFile.value_or(QString())));
                    held = std::move(outcome.held);
                } else if (fault == u"retry") {
                    RecoveryParts parts;
                    const HeldFilingResult result = await(fileHeldRecording(
                        parts.dependencies(), held.front().record, held.front().heldAtMicros));
                    QCOMPARE(result.outcome, RecoveryEnd::filed);
                    held.clear();
                } else if (fault == u"full") {
                    const HeldFilingResult result = fileTheHeldRecording(Disk::full);
                    // Unless the video was filed before, its copy fails and it is held again.
                    if (result.outcome == RecoveryEnd::heldAgain) {
                        QCOMPARE(result.location, privateFolder);
                        QVERIFY(result.problem &&
                                result.problem->cause == HeldVideoCause::diskFull);
                        QVERIFY(burnedVideoKept(privateFolder));
                    } else {
                        QCOMPARE(result.outcome, RecoveryEnd::filed);
                    }
                } else {
                    missed = crashWhile(fault) == Crash::missedItsStage;
                    if (QTest::currentTestFailed()) {
                        return;
                    }
                    if (missed) {
                        break;
                    }
                }
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        held.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Recording row;
        QString notice;
        startAndFindTheOneFiledVideo(privateFolder, root, row, notice);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The sidebar is burned in: the video filed is the burned one.
        QVERIFY2(!row.localPath.endsWith(QStringLiteral(".unburned.mp4")),
                 qPrintable(row.localPath));
        QVERIFY(durationOf(row.localPath) > 0.5);
        QCOMPARE(sha256HexOf(row.localPath), row.sha256);
        QVERIFY2(!notice.contains(QStringLiteral("ไม่สำเร็จ")), qPrintable(notice));
    }

    // A record that could not be written again after its start (a full system disk) still says
    // "recording", with no camera file and no end time, while the stop burned and filed the video
    // and removed what it was made from, and the program died before the row was written: the next
    // start finds the filed video by the recording's uuid in the day folders since it began, and
    // indexes it.
    void filedVideoOfARecordNeverRewrittenIsIndexed() {
        QTemporaryDir home;
        useHome(home);
        crashWhile(QStringLiteral("insert"));
        if (QTest::currentTestFailed()) {
            return;
        }
        RecordingJournal journal;
        const RecordingJournal::Contents contents = journal.readAll();
        QCOMPARE(contents.records.size(), size_t(1));
        JournalRecord record = contents.records.front();
        record.stage = JournalStage::recording;
        record.cameraFile.reset();
        record.videoFile.reset();
        record.filedPath.reset();
        record.snapshot.finishedAt = QDateTime();
        await(journal.write(record));
        // The filing had removed its source, the burned copy, before the kill.
        for (const QString& entry : entriesUnder(privateTempDirectory())) {
            if (entry.endsWith(QStringLiteral(".mp4"))) {
                QVERIFY(QFile::remove(QDir(privateTempDirectory()).filePath(entry)));
            }
        }

        BootstrapEnvironment environment;
        environment.logOutput = LogOutput::Silent;
        const AppBootstrapResult started = await(AppBootstrap::initialize(environment));
        const SharedRecordingList rows =
            await(started.container->recordingRepository()->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().uuid, record.snapshot.uuid);
        QVERIFY(durationOf(rows->front().localPath) > 0.5);
        QVERIFY(started.container->startupNotice().contains(QStringLiteral("TH0001234567")));
        QVERIFY(!started.container->startupNotice().contains(QStringLiteral("สแกนพัสดุนี้ใหม่")));
        QCOMPARE(entriesUnder(privateTempDirectory()), QStringList());
    }

    // A burned copy that ffprobe cannot vouch for (it fails: unknown; or finds it broken) proves
    // nothing: with the camera's file gone it is the only video of the parcel, so it stays with
    // its record, and the notice asks to keep the folder for the administrator. Once ffprobe
    // answers again, a whole copy is filed and indexed.
    void burnedCopyFfprobeCannotVouchForIsKept_data() {
        QTest::addColumn<bool>("broken");
        QTest::newRow("ffprobe fails") << false;
        QTest::newRow("cut in half") << true;
    }

    void burnedCopyFfprobeCannotVouchForIsKept() {
        QFETCH(bool, broken);
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("9a3e1c52-7b4d-4f0e-8c21-5d6e7f809a1b");
        snapshot.trackingNumber = QStringLiteral("TH0001234567");
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-5);
        snapshot.finishedAt = QDateTime::currentDateTime().addSecs(-2);
        QString recordPath;
        QString burned;
        {
            JournalRecord record = await(RecordingJournal().begin(std::move(snapshot)));
            // The burn removed the camera's file; the record names the burned copy.
            record.cameraFile = QDir(privateFolder)
                                    .filePath(QStringLiteral("vantoro_capture_%1_1.mp4")
                                                  .arg(record.createdAtMicros + 1000));
            burned = *record.cameraFile + QStringLiteral(".overlay.mp4");
            record.videoFile = burned;
            record.stage = JournalStage::burned;
            QVERIFY(makeSampleVideo(burned, {.size = {320, 240},
                                             .framesPerSecond = 15,
                                             .durationSeconds = 2,
                                             .preset = {},
                                             .sound = SampleVideo::Sound::none})
                        .made());
            await(RecordingJournal().write(record));
            recordPath = record.path;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QByteArray whole = [&burned] {
            QFile file(burned);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        if (broken) {
            truncateToHalf(burned);
        }
        QTemporaryDir tools;
        for (int start = 0; start < 2; ++start) {
            RecoveryParts parts;
            RecordingRecoveryDependencies dependencies = parts.dependencies();
            if (!broken) {
                dependencies.locator = toolsWithASilentFfprobe(tools);
            }
            const RecoveryOutcome outcome = await(recoverInterruptedRecordings(dependencies));
            QCOMPARE(outcome.notRecovered, QStringList{QStringLiteral("TH0001234567")});
            QVERIFY(outcome.recovered.isEmpty() && outcome.nothingRecorded.isEmpty());
            const QString notice = recoveryNotice(outcome);
            QVERIFY2(notice.contains(QStringLiteral("กรุณาอย่าลบโฟลเดอร์นี้")) &&
                         notice.contains(privateFolder),
                     qPrintable(notice));
            QVERIFY(QFileInfo::exists(recordPath));
            QVERIFY(QFileInfo(burned).size() > 0);
            QVERIFY(await(parts.repository->getRecent(10))->empty());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        // ffprobe answers again, and the copy is whole.
        QFile file(burned);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole);
        file.close();
        RecoveryParts parts;
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(parts.dependencies()));
        QCOMPARE(outcome.recovered, QStringList{QStringLiteral("TH0001234567")});
        const SharedRecordingList rows = await(parts.repository->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QVERIFY(durationOf(rows->front().localPath) > 1.5);
        QCOMPARE(entriesUnder(privateFolder), QStringList());
    }

    // A start whose recordings folder gives no answer (a share that stalls) or whose ffprobe
    // hangs gives that record up within its limit instead of waiting: the start ends, the record
    // is held with its files, named with the folder and the cause, and the try that follows files
    // it once the folder or ffprobe answers.
    void startGivesUpOnWhatDoesNotAnswer_data() {
        QTest::addColumn<bool>("folderStalls");
        QTest::newRow("recordings folder stalls") << true;
        QTest::newRow("ffprobe hangs") << false;
    }

    void startGivesUpOnWhatDoesNotAnswer() {
        QFETCH(bool, folderStalls);
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        // The default recordings folder, as the start's settings have it.
        const QString root = home.filePath(QStringLiteral("Movies/Vantoro"));
        const QString tracking = QStringLiteral("TH0001234567");
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("5e0c7a1b-2d3f-4a6b-8c9d-0e1f2a3b4c5d");
        snapshot.trackingNumber = tracking;
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-5);
        QString camera;
        {
            const JournalRecord record = await(RecordingJournal().begin(std::move(snapshot)));
            camera = QDir(privateFolder)
                         .filePath(QStringLiteral("vantoro_capture_%1_1.recording.mp4")
                                       .arg(record.createdAtMicros + 1000));
            QVERIFY(writeCameraVideo(camera));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        FfprobeStandIn ffprobe(folderStalls ? QByteArray() : QByteArray(FfprobeStandIn::kHangs));
        QPromise<QString> folder;
        folder.start();
        BootstrapEnvironment environment;
        environment.logOutput = LogOutput::Silent;
        environment.adjustRecovery = [&](RecordingRecoveryDependencies& dependencies) {
            dependencies.locator = ffprobe.locator();
            // Far below the station's own limit, yet above what a real ffprobe needs to start on a
            // busy machine of two cores: the background try after the stall must not time out.
            dependencies.answerLimit = std::chrono::milliseconds(5000);
            if (folderStalls) {
                dependencies.ensureFolder = [answer = folder.future()](QString) {
                    return answerOnceSettled(answer);
                };
            }
        };
        // The station opens.
        const AppBootstrapResult started = await(AppBootstrap::initialize(environment));
        AppContainer& container = *started.container;
        const QString notice = container.startupNotice();
        QVERIFY2(notice.contains(tracking) &&
                     notice.contains(folderStalls ? root + QStringLiteral(" ไม่ตอบสนอง")
                                                  : QStringLiteral("ตรวจไฟล์วิดีโอไม่ได้")),
                 qPrintable(notice));
        QVERIFY(QFileInfo(camera).size() > 0);
        QVERIFY(await(container.recordingRepository()->getRecent(10))->empty());
        // Named on the record screen, with the folder and the cause.
        RecordingController& controller = container.recordingController();
        QCOMPARE(controller.heldCount(), size_t(1));
        const HeldVideo held = controller.heldVideos().front();
        QCOMPARE(held.record.snapshot.trackingNumber, tracking);
        QCOMPARE(
            held.problem,
            folderStalls
                ? std::optional(HeldVideoFolder{root, HeldVideoCause::folderNotAnswering})
                : std::optional(HeldVideoFolder{privateFolder, HeldVideoCause::videoNotChecked}));

        // The folder and ffprobe answer again: the try in the background files it.
        folder.addResult(root);
        folder.finish();
        // The question left waiting gets its answer first.
        QCOMPARE(await(answerOnceSettled(folder.future())), root);
        ffprobe.answerAgain();
        await(controller.fileHeldRecordings());
        QCOMPARE(controller.heldCount(), size_t(0));
        const SharedRecordingList rows = await(container.recordingRepository()->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QVERIFY(rows->front().localPath.startsWith(root + u'/'));
        QVERIFY(durationOf(rows->front().localPath) > 1.5);
        QCOMPARE(entriesUnder(privateFolder)
                     .filter(QRegularExpression(QStringLiteral("\\.(mp4|json)$"))),
                 QStringList());
    }

    // A kill right after the camera's file got its header, before its first picture: there is no
    // video, and the next start names the parcel once, asking for it to be recorded again.
    void killBeforeTheFirstPictureNamesTheParcel() {
        QString privateFolder;
        std::unique_ptr<QTemporaryDir> home;
        bool headerOnly = false;
        for (int attempt = 0; attempt < 6 && !headerOnly; ++attempt) {
            home = std::make_unique<QTemporaryDir>();
            useHome(*home);
            crashWhile(QStringLiteral("header"));
            if (QTest::currentTestFailed()) {
                return;
            }
            privateFolder = privateTempDirectory();
            const QStringList camera =
                entriesUnder(privateFolder).filter(QStringLiteral(".recording.mp4"));
            headerOnly =
                camera.size() == 1 && holdsNoPicture(QDir(privateFolder).filePath(camera.front()));
        }
        QVERIFY2(headerOnly, "the kill never came before the first picture");
        for (int start = 0; start < 2; ++start) {
            BootstrapEnvironment environment;
            environment.logOutput = LogOutput::Silent;
            const AppBootstrapResult started = await(AppBootstrap::initialize(environment));
            const QString notice = started.container->startupNotice();
            const QString told = QStringLiteral("โปรแกรมปิดไปก่อนที่กล้องจะบันทึกภาพได้ จึงไม่มีวิดีโอของพัสดุ "
                                                "TH0001234567 กรุณาสแกนพัสดุนี้ใหม่อีกครั้ง");
            QVERIFY2(notice.contains(told) == (start == 0), qPrintable(notice));
            QVERIFY(await(started.container->recordingRepository()->getRecent(10))->empty());
            const QStringList left = entriesUnder(privateFolder);
            QVERIFY2(left.filter(QRegularExpression(QStringLiteral("\\.(json|mp4)$"))).isEmpty(),
                     qPrintable(left.join(u',')));
        }
    }

    // ffprobe that gives no answer (it ends with 1 saying nothing, or with an error) proves
    // nothing, at whatever stage the crash left a 1920x1080 recording: nothing is burned over,
    // removed or filed on its strength, and the parcel is named for the administrator. Once it
    // answers, the whole picture is filed (never cropped), and only then do the originals go. An
    // ffprobe that vouches for the video but cannot tell its size files it whole, without the
    // sidebar, told as such.
    void ffprobeWithoutAnAnswerDestroysNothing_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("ffprobe");
        const QString silent = QStringLiteral("exit 1\n");
        const QString saysWhy =
            QStringLiteral("echo 'Invalid data found when processing input' >&2\nexit 1\n");
        for (const char* stage : {"recording", "saving", "burned"}) {
            QTest::addRow("%s, ffprobe ends with 1 saying nothing", stage)
                << QString::fromLatin1(stage) << silent;
        }
        QTest::newRow("burned, ffprobe ends with 1 saying why")
            << QStringLiteral("burned") << saysWhy;
        QTest::newRow("recording, ffprobe vouches but cannot tell the size")
            << QStringLiteral("recording")
            << QStringLiteral("case \"$*\" in *json*) exec \"$REAL\" \"$@\";; esac\nexit 1\n");
    }

    void ffprobeWithoutAnAnswerDestroysNothing() {
        QFETCH(QString, stage);
        QFETCH(QString, ffprobe);
        const bool sizeOnly = ffprobe.contains(QStringLiteral("json"));
        const QString tracking = QStringLiteral("TH0001234567");
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        const QString root = home.path() + QStringLiteral("/Movies/Vantoro");
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("3c1f7a52-9b4d-4e0e-8c21-5d6e7f809a2c");
        snapshot.trackingNumber = tracking;
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-3);
        snapshot.finishedAt = QDateTime::currentDateTime();
        snapshot.overlays.tracking = snapshot.overlays.evidenceBar = true;
        snapshot.resolutionWidth = 1920;
        snapshot.resolutionHeight = 1080;
        QStringList originals;
        {
            JournalRecord record = await(RecordingJournal().begin(snapshot));
            const QString camera = cameraFileOf(privateFolder, record.createdAtMicros);
            QVERIFY(makeSampleVideo(camera, {.size = {1920, 1080},
                                             .framesPerSecond = 10,
                                             .durationSeconds = 2,
                                             .layout = SampleVideo::Layout::fragmented})
                        .made());
            originals << camera;
            if (stage == u"recording") {
                record.snapshot.finishedAt = QDateTime();
            } else {
                record.stage = JournalStage::saving;
                record.cameraFile = camera;
            }
            if (stage == u"burned") {
                // The burn was made before the crash, and its record says so.
                const QString burned = camera + QStringLiteral(".overlay.mp4");
                QVERIFY(
                    makeSampleVideo(
                        burned, {.size = {2228, 1080}, .framesPerSecond = 10, .durationSeconds = 2})
                        .made());
                originals << burned;
                record.stage = JournalStage::burned;
                record.videoFile = burned;
            }
            await(RecordingJournal().write(record));
            originals << record.path;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList digests;
        for (const QString& path : originals) {
            digests << sha256HexOf(path);
        }

        QTemporaryDir tools;
        {
            RecoveryParts parts;
            RecordingRecoveryDependencies dependencies = parts.dependencies();
            dependencies.locator = toolsWithFfprobe(tools, ffprobe);
            // The burn asks the same ffprobe, as in the program.
            dependencies.overlay = std::make_shared<VideoOverlayService>(
                VideoOverlayDependencies{.locator = dependencies.locator});
            const RecoveryOutcome outcome = await(recoverInterruptedRecordings(dependencies));
            const QString notice = recoveryNotice(outcome);
            if (sizeOnly) {
                // Vouched for, its size unknown: the whole picture is filed without the sidebar.
                QCOMPARE(outcome.recovered, QStringList{tracking});
                QCOMPARE(outcome.withoutSidebar, QStringList{tracking});
                QVERIFY2(notice.contains(QStringLiteral("โดยไม่มีแถบข้อมูล")), qPrintable(notice));
                const SharedRecordingList rows = await(parts.repository->getRecent(10));
                QCOMPARE(rows->size(), size_t(1));
                QCOMPARE(pictureSizeOf(rows->front().localPath), QSize(1920, 1080));
                QVERIFY(durationOf(rows->front().localPath) > 1.5);
                QCOMPARE(entriesUnder(privateFolder), QStringList());
                return;
            }
            QCOMPARE(outcome.notRecovered, QStringList{tracking});
            QVERIFY(outcome.recovered.isEmpty() && outcome.nothingRecorded.isEmpty());
            QVERIFY2(notice.contains(QStringLiteral("กรุณาอย่าลบโฟลเดอร์นี้")) &&
                         notice.contains(privateFolder),
                     qPrintable(notice));
            QVERIFY(await(parts.repository->getRecent(10))->empty());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Every original is there as it was, and nothing else was made of it.
        for (int i = 0; i < originals.size(); ++i) {
            QVERIFY2(sha256HexOf(originals[i]) == digests[i], qPrintable(originals[i]));
        }
        QVERIFY2(playableVideosUnder(root).isEmpty(), qPrintable(filesUnder(root).join(u',')));
        QCOMPARE(entriesUnder(privateFolder).filter(QStringLiteral(".mp4")).size(),
                 stage == u"burned" ? 2 : 1);

        // ffprobe answers again.
        RecoveryParts parts;
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(parts.dependencies()));
        QCOMPARE(outcome.recovered, QStringList{tracking});
        const SharedRecordingList rows = await(parts.repository->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        const QSize filed = pictureSizeOf(rows->front().localPath);
        if (stage == u"burned") {
            QCOMPARE(filed, QSize(2228, 1080));
        } else {
            // The whole 1920 columns beside the sidebar, not a part of them.
            QCOMPARE(filed.height(), 1080);
            QVERIFY2(filed.width() > 1920, qPrintable(QString::number(filed.width())));
        }
        QCOMPARE(entriesUnder(privateFolder), QStringList());
    }

    // A recording filed into folder E whose row is missing (the insert failed), while E cannot
    // be reached (a drive unplugged: its folder is gone) and folder F is chosen: it is held,
    // never dropped, told as waiting for E by name, its record kept with every field it had,
    // also one whose write had failed; once E is back it is indexed where it is, whatever folder
    // is current, and filed nowhere else.
    void filedVideoWhoseFolderIsAwayIsHeld_data() {
        QTest::addColumn<bool>("atTheStart");
        QTest::newRow("at a start") << true;
        QTest::newRow("at a retry while the program runs") << false;
    }

    void filedVideoWhoseFolderIsAwayIsHeld() {
        QFETCH(bool, atTheStart);
        const QString tracking = QStringLiteral("TH0001234567");
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        const QString folderE = home.filePath(QStringLiteral("E"));
        const QString folderF = home.filePath(QStringLiteral("F"));
        const QString unplugged = home.filePath(QStringLiteral("E-unplugged"));
        QVERIFY(QDir().mkpath(folderE) && QDir().mkpath(folderF));
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("5d2e8b63-0c5e-4f1f-9d32-6e7f80912b3d");
        snapshot.trackingNumber = tracking;
        snapshot.storageFolder = folderE;
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-3);
        snapshot.finishedAt = QDateTime::currentDateTime();
        JournalRecord held;
        QString filedVideo;
        {
            RecoveryParts parts;
            const RecordingRecoveryDependencies d = parts.dependencies();
            JournalRecord record = await(RecordingJournal().begin(snapshot));
            const QString camera = cameraFileOf(privateFolder, record.createdAtMicros);
            QVERIFY(writeCameraVideo(camera));
            record.stage = JournalStage::saving;
            record.cameraFile = camera;
            // What the disk keeps: for a retry, the write that named the filed video failed.
            await(RecordingJournal().write(record));
            // Filed into E (the camera's file goes with the filing); the insert failed.
            filedVideo = await(d.storage->finalize(finalizeRequestOf(snapshot, camera))).localPath;
            QVERIFY(filedVideo.startsWith(folderE + u'/'));
            record.stage = JournalStage::filed;
            record.filedPath = filedVideo;
            if (atTheStart) {
                await(RecordingJournal().write(record));
            }
            held = record;
            held.ownership.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QDir().rename(folderE, unplugged));

        RecoveryParts parts;
        RecordingRecoveryDependencies dependencies = parts.dependencies();
        dependencies.storageFolder = folderF;
        HeldFilingResult result;
        if (atTheStart) {
            const RecoveryOutcome outcome = await(recoverInterruptedRecordings(dependencies));
            QVERIFY(outcome.nothingRecorded.isEmpty() && outcome.notRecovered.isEmpty() &&
                    outcome.recovered.isEmpty());
            QCOMPARE(outcome.held.size(), size_t(1));
            const QString notice = recoveryNotice(outcome);
            QVERIFY2(notice.contains(folderE) && !notice.contains(QStringLiteral("สแกนพัสดุนี้ใหม่")),
                     qPrintable(notice));
            result.outcome = RecoveryEnd::heldAgain;
            result.problem = outcome.held.front().problem;
            result.record = outcome.held.front().record;
        } else {
            held.ownership = dependencies.journal->claim(held.path);
            result = await(
                fileHeldRecording(dependencies, held, std::numeric_limits<std::int64_t>::max()));
        }
        QCOMPARE(result.outcome, RecoveryEnd::heldAgain);
        QCOMPARE(result.problem,
                 std::optional(HeldVideoFolder{folderE, HeldVideoCause::filedFolderAway}));
        QVERIFY(result.record);
        QCOMPARE(result.record->filedPath, std::optional(filedVideo));
        QCOMPARE(result.record->stage, JournalStage::filed);
        QVERIFY(QFileInfo::exists(held.path));
        const QString told = heldVideosMessage({HeldParcel{tracking, result.problem}});
        QVERIFY2(told.contains(folderE) && told.contains(tracking), qPrintable(told));

        // The drive is back; F is still the recordings folder.
        QVERIFY(QDir().rename(unplugged, folderE));
        JournalRecord again = *result.record;
        again.ownership = dependencies.journal->claim(again.path);
        if (!again.ownership) {
            again.ownership = result.record->ownership;
        }
        const HeldFilingResult filed =
            await(fileHeldRecording(dependencies, again, std::numeric_limits<std::int64_t>::max()));
        QCOMPARE(filed.outcome, RecoveryEnd::filed);
        const SharedRecordingList rows = await(parts.repository->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().localPath, filedVideo);
        QCOMPARE(sha256HexOf(filedVideo), rows->front().sha256);
        QVERIFY2(filesUnder(folderF).filter(QStringLiteral(".mp4")).isEmpty(),
                 qPrintable(filesUnder(folderF).join(u',')));
        QVERIFY(!QFileInfo::exists(held.path));
    }

    // A kill right after the row is committed, before the record is removed (by a stop showing
    // "saving", or by a recovery): the next start tells the parcel as saved, not as recovered,
    // and the one after says nothing of it.
    void killRightAfterTheRowIsToldOnceAsSaved_data() {
        QTest::addColumn<QStringList>("kills");
        QTest::newRow("a stop") << QStringList{QStringLiteral("committed")};
        QTest::newRow("a recovery")
            << QStringList{QStringLiteral("recording"), QStringLiteral("recover-committed")};
    }

    void killRightAfterTheRowIsToldOnceAsSaved() {
        QFETCH(QStringList, kills);
        std::unique_ptr<QTemporaryDir> home;
        crashOnANewHome(kills.front(), home);
        if (QTest::currentTestFailed()) {
            return;
        }
        for (const QString& kill : kills.mid(1)) {
            QCOMPARE(crashWhile(kill), Crash::atItsStage);
        }
        const QString privateFolder = privateTempDirectory();
        QCOMPARE(RecordingJournal().readAll().records.size(), size_t(1));
        const QString saved = QStringLiteral("วิดีโอของพัสดุ TH0001234567 บันทึกเรียบร้อยแล้วก่อนโปรแกรมปิด");
        for (int start = 0; start < 2; ++start) {
            BootstrapEnvironment environment;
            environment.logOutput = LogOutput::Silent;
            const AppBootstrapResult started = await(AppBootstrap::initialize(environment));
            const QString notice = started.container->startupNotice();
            if (start == 0) {
                QVERIFY2(notice.contains(saved), qPrintable(notice));
                QVERIFY2(!notice.contains(QStringLiteral("กู้คืน")), qPrintable(notice));
            } else {
                QVERIFY2(!notice.contains(QStringLiteral("TH0001234567")), qPrintable(notice));
            }
            QCOMPARE(await(started.container->recordingRepository()->getRecent(10))->size(),
                     size_t(1));
        }
        QCOMPARE(entriesUnder(privateFolder).filter(QStringLiteral(".json")), QStringList());
    }

    // A kill between a record's removal and its lock's leaves the lock alone: the next start
    // removes it, and never one that a running program holds.
    void lockOfARecordGoneIsRemoved() {
        QTemporaryDir home;
        useHome(home);
        RecordingSnapshot snapshot;
        snapshot.trackingNumber = QStringLiteral("TH0001234567");
        const RecordingJournal journal;
        JournalRecord gone = await(journal.begin(snapshot));
        JournalRecord running = await(journal.begin(snapshot));
        const QString goneLock = RecordingJournal::lockPathOf(gone.path);
        const QString runningLock = RecordingJournal::lockPathOf(running.path);
        // The cut: the record went, its lock stayed, and its owner is gone.
        QVERIFY(QFile::remove(gone.path));
        QVERIFY(QFile::remove(RecordingWeightLog::pathOf(gone.path)));
        gone.ownership.reset();
        QVERIFY(QFile::remove(running.path));
        QVERIFY(QFile::remove(RecordingWeightLog::pathOf(running.path)));
        QVERIFY(QFileInfo::exists(goneLock) && QFileInfo::exists(runningLock));
        journal.removeAbandonedLocks();
        QVERIFY(!QFileInfo::exists(goneLock));
        QVERIFY(QFileInfo::exists(runningLock));
        running.ownership.reset();
        RecoveryParts parts;
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(parts.dependencies()));
        QVERIFY(outcome.notRecovered.isEmpty() && outcome.held.empty());
        QCOMPARE(entriesUnder(privateTempDirectory()).filter(QStringLiteral(".lock")),
                 QStringList());
    }

    // A recovery that indexed the video and then cannot remove its record (the disk, a folder
    // flush) tells the parcel as filed, naming what could not be cleaned, never as held or lost.
    void cleanUpThatFailsAfterTheRowIsToldAsFiled() {
        const QString tracking = QStringLiteral("TH0001234567");
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("6e3f9c74-1d6f-4a20-8e43-7f8091a23c4e");
        snapshot.trackingNumber = tracking;
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-3);
        snapshot.finishedAt = QDateTime::currentDateTime();
        {
            RecoveryParts parts;
            const RecordingRecoveryDependencies d = parts.dependencies();
            JournalRecord record = await(RecordingJournal().begin(snapshot));
            const QString camera = cameraFileOf(privateFolder, record.createdAtMicros);
            QVERIFY(writeCameraVideo(camera));
            record.stage = JournalStage::filed;
            record.filedPath =
                await(d.storage->finalize(finalizeRequestOf(snapshot, camera))).localPath;
            await(RecordingJournal().write(record));
            // What keeps the record's removal from ending: a folder where its passing copy goes.
            QVERIFY(QDir().mkpath(record.path + QStringLiteral(".tmp/kept")));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RecoveryParts parts;
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(parts.dependencies()));
        QCOMPARE(outcome.recovered, QStringList{tracking});
        QCOMPARE(outcome.notCleaned, QStringList{tracking});
        QVERIFY(outcome.held.empty() && outcome.notRecovered.isEmpty());
        const QString notice = recoveryNotice(outcome);
        QVERIFY2(notice.contains(QStringLiteral("บันทึกเรียบร้อยแล้ว แต่ลบไฟล์")) &&
                     notice.contains(privateFolder) && !notice.contains(QStringLiteral("ไม่สำเร็จ")),
                 qPrintable(notice));
        QCOMPARE(await(parts.repository->getRecent(10))->size(), size_t(1));
    }

    // A filing into the record's folder E that placed the video and then failed on a full disk
    // goes into the current folder F; the copy it made in E goes, so that the video is filed
    // once.
    void filingThatFailsAfterItsCopyLeavesNoSecondCopy() {
        const QString tracking = QStringLiteral("TH0001234567");
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        const QString folderE = home.filePath(QStringLiteral("E"));
        const QString folderF = home.filePath(QStringLiteral("F"));
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("7f4a0d85-2e70-4b31-9f54-809102b34d5f");
        snapshot.trackingNumber = tracking;
        snapshot.storageFolder = folderE;
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-3);
        snapshot.finishedAt = QDateTime::currentDateTime();
        {
            JournalRecord record = await(RecordingJournal().begin(snapshot));
            const QString camera = cameraFileOf(privateFolder, record.createdAtMicros);
            QVERIFY(writeCameraVideo(camera));
            record.stage = JournalStage::saving;
            record.cameraFile = camera;
            await(RecordingJournal().write(record));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The disk of E fills up right after the video took its name there.
        bool failed = false;
        watchFileSteps([&failed, folderE](FileStep step, const QString& path) {
            if (!failed && step == FileStep::rename && path.startsWith(folderE + u'/') &&
                path.endsWith(QStringLiteral(".mp4"))) {
                failed = true;
                throw FileSystemError(QString::fromLocal8Bit(std::strerror(ENOSPC)), path,
                                      fileSystemProblemOf(ENOSPC));
            }
        });
        RecoveryParts parts;
        RecordingRecoveryDependencies dependencies = parts.dependencies();
        dependencies.storageFolder = folderF;
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(dependencies));
        watchFileSteps({});
        QVERIFY(failed);
        QCOMPARE(outcome.recovered, QStringList{tracking});
        const SharedRecordingList rows = await(parts.repository->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QVERIFY(rows->front().localPath.startsWith(folderF + u'/'));
        QCOMPARE(filesUnder(folderE).filter(QStringLiteral(".mp4")), QStringList());
        QCOMPARE(filesUnder(folderF).filter(QStringLiteral(".mp4")).size(), 1);
        QCOMPARE(entriesUnder(privateFolder), QStringList());
    }

    void initTestCase() {
        driver_ =
            QCoreApplication::applicationDirPath() + QStringLiteral("/recording_crash_driver");
        QVERIFY(QFileInfo(driver_).isExecutable());
        // The killed program's children come to this test, so that they can be ended too.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    // What the record keeps is what the next start reads back, Thai texts and the timeline
    // included; a half-written record is never taken for one.
    void recordReadsBackWhole() {
        QTemporaryDir folder;
        RecordingJournal journal(folder.path());
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        snapshot.trackingNumber = QStringLiteral("TH0001234567");
        snapshot.orderNumber = QString();
        snapshot.isReturnedProduct = true;
        snapshot.startedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 125));
        snapshot.shopName = QStringLiteral("ร้าน \"ดี\"");
        snapshot.aspectRatio = 16.0 / 9.0;
        snapshot.aspectRatioLabel = QStringLiteral("16:9");
        snapshot.overlays.weight = snapshot.overlays.order = true;
        snapshot.resolutionWidth = 1280;
        snapshot.weightTimeline = {
            {std::chrono::microseconds(0), QStringLiteral("0.000 kg")},
            {std::chrono::microseconds(1'250'000), QStringLiteral("1.250 kg")}};
        snapshot.weightValue = 1.25;
        JournalRecord record = await(journal.begin(snapshot));
        record.stage = JournalStage::burned;
        record.cameraFile = folder.filePath(QStringLiteral("camera.mp4"));
        await(journal.write(record));
        QFile stray(folder.filePath(QStringLiteral("vantoro_record_1.json.tmp")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write("{\"version\": 1, \"stage\"");
        stray.close();

        const RecordingJournal::Contents contents = journal.readAll();
        QCOMPARE(contents.records.size(), size_t(1));
        QVERIFY(contents.unreadable.isEmpty());
        const JournalRecord& back = contents.records.front();
        QCOMPARE(back.stage, JournalStage::burned);
        QCOMPARE(back.cameraFile, record.cameraFile);
        QCOMPARE(back.snapshot.shopName, snapshot.shopName);
        QCOMPARE(back.snapshot.orderNumber, std::optional<QString>(QString()));
        QCOMPARE(back.snapshot.startedAt, snapshot.startedAt);
        QCOMPARE(back.snapshot.aspectRatio, snapshot.aspectRatio);
        QCOMPARE(back.snapshot.overlays, snapshot.overlays);
        QCOMPARE(back.snapshot.resolutionWidth, snapshot.resolutionWidth);
        QCOMPARE(back.snapshot.weightTimeline.size(), size_t(2));
        QCOMPARE(back.snapshot.weightTimeline[1].offset, std::chrono::microseconds(1'250'000));
        QCOMPARE(back.snapshot.weightValue, std::optional<double>(1.25));
        await(journal.remove(record));
        QVERIFY(journal.readAll().records.empty());
    }

    // While the camera records, the record's weight log holds the weight: a start reads back
    // every sample of its whole entries and the weight of the last one, ending at an entry a
    // power cut left half-written; once the camera stopped, the record alone counts.
    void weightLogReadsBackItsWholeEntries_data() {
        QTest::addColumn<int>("wholeEntries"); // before the cut
        QTest::addColumn<int>("cutInto");      // bytes of the next entry left, or -1: none
        QTest::addColumn<QString>("stage");
        QTest::newRow("all three") << 3 << -1 << QStringLiteral("recording");
        QTest::newRow("the third cut short") << 2 << 20 << QStringLiteral("recording");
        QTest::newRow("the second cut at its line's end")
            << 1 << 1000 << QStringLiteral("recording");
        QTest::newRow("none whole") << 0 << 10 << QStringLiteral("recording");
        QTest::newRow("camera stopped") << 3 << -1 << QStringLiteral("saving");
    }

    void weightLogReadsBackItsWholeEntries() {
        QFETCH(int, wholeEntries);
        QFETCH(int, cutInto);
        QFETCH(QString, stage);
        using std::chrono::microseconds;
        QTemporaryDir folder;
        RecordingJournal journal(folder.path());
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962");
        snapshot.trackingNumber = QStringLiteral("TH0001234567");
        snapshot.weightTimeline = {{microseconds(0), QStringLiteral("-- kg")}};
        std::optional<JournalRecord> record = await(journal.begin(snapshot));
        const QString logPath = RecordingWeightLog::pathOf(record->path);
        QVERIFY(QFileInfo::exists(logPath));

        const auto weight = [](double kilograms) {
            WeightLogEntry entry;
            entry.currentWeightText = QString::number(kilograms, 'f', 3) + QStringLiteral(" kg");
            entry.weightValue = kilograms;
            entry.weightUnit = QStringLiteral("kg");
            return entry;
        };
        std::vector<WeightLogEntry> entries(3);
        entries[0] = weight(1.25);
        entries[0].keptSamples = {{microseconds(0), QStringLiteral("1.250 kg")}};
        entries[1] = weight(2.5);
        entries[1].keptSamples = {{microseconds(400'000), QStringLiteral("2.500 kg")}};
        entries[1].closingSample = {microseconds(9'000'000'000), QStringLiteral("ร้าน: 2.6 kg")};
        entries[2] = weight(3.0);
        entries[2].keptSamples = {{microseconds(28'800'000'000), QStringLiteral("3.000 kg")},
                                  {microseconds(28'800'200'000), QStringLiteral("3.100 kg")}};
        RecordingWeightLog log(logPath);
        std::vector<qint64> ends;
        for (const WeightLogEntry& entry : entries) {
            log.add(entry);
            log.flush();
            ends.push_back(QFileInfo(logPath).size());
        }
        if (cutInto >= 0) {
            QFile file(logPath);
            const qint64 from = wholeEntries > 0 ? ends[wholeEntries - 1] : 0;
            QVERIFY(file.resize(std::min(from + cutInto, ends[wholeEntries] - 1)));
        }
        if (stage == QStringLiteral("saving")) {
            record->stage = JournalStage::saving;
            await(journal.write(*record));
        }

        const RecordingSnapshot back = journal.read(record->path).snapshot;
        QStringList timeline;
        for (const WeightTimelineSample& sample : back.weightTimeline) {
            timeline << QString::number(sample.offset.count()) + u':' + sample.weightText;
        }
        const QStringList kept{"0:1.250 kg", "400000:2.500 kg", "28800000000:3.000 kg",
                               "28800200000:3.100 kg"};
        if (stage == QStringLiteral("saving") || wholeEntries == 0) {
            QCOMPARE(timeline, QStringList{"0:-- kg"});
            QVERIFY(!back.currentWeightText);
        } else if (wholeEntries == 1) {
            QCOMPARE(timeline, kept.mid(0, 1));
            QCOMPARE(back.weightValue, std::optional<double>(1.25));
        } else if (wholeEntries == 2) {
            QCOMPARE(timeline, kept.mid(0, 2) + QStringList{"9000000000:ร้าน: 2.6 kg"});
            QCOMPARE(back.currentWeightText, std::optional<QString>("2.500 kg"));
        } else {
            QCOMPARE(timeline, kept);
            QCOMPARE(back.weightValue, std::optional<double>(3.0));
            QCOMPARE(back.weightUnit, std::optional<QString>("kg"));
        }
        await(journal.remove(*record));
        QVERIFY(!QFileInfo::exists(logPath));
    }

    // The road run to its end leaves no record behind, and the next start has nothing to say. A
    // road whose database insert failed leaves the filed video and its record: the next start
    // indexes it from its metadata file.
    void roadRunToItsEnd_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("indexedByTheNextStart");
        QTest::newRow("stored") << QStringLiteral("complete") << false;
        QTest::newRow("insert failed") << QStringLiteral("unindexed") << true;
    }

    void roadRunToItsEnd() {
        QFETCH(QString, stage);
        QFETCH(bool, indexedByTheNextStart);
        QTemporaryDir home;
        useHome(home);
        QProcess road;
        road.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        road.start(driver_, {stage});
        QVERIFY(road.waitForFinished(180'000));
        QVERIFY2(road.exitStatus() == QProcess::NormalExit && road.exitCode() == 0,
                 road.readAllStandardOutput().constData());
        QStringList left = entriesUnder(privateTempDirectory());
        // The capture's logs go with the camera's processes; a record's lock and weight log go
        // with it.
        left.removeIf([](const QString& entry) {
            return entry.endsWith(QStringLiteral(".log")) ||
                   entry.endsWith(QStringLiteral(".lock")) ||
                   entry.endsWith(QStringLiteral(".weights"));
        });
        QCOMPARE(left.size(), indexedByTheNextStart ? 1 : 0);
        if (indexedByTheNextStart) {
            QVERIFY(left.first().endsWith(QStringLiteral(".json")));
        }

        BootstrapEnvironment environment;
        environment.logOutput = LogOutput::Silent;
        const AppBootstrapResult started = await(AppBootstrap::initialize(environment));
        QCOMPARE(started.container->startupNotice().contains(QStringLiteral("TH0001234567")),
                 indexedByTheNextStart);
        QCOMPARE(await(started.container->recordingRepository()->getRecent(10))->size(), size_t(1));
        QCOMPARE(entriesUnder(privateTempDirectory()), QStringList());
    }

    // A compression under way when the program dies goes with it and spoils nothing: the stored
    // video stays playable and in the list.
    void compressionEndsWithTheProgram() {
        std::unique_ptr<QTemporaryDir> home;
        crashOnANewHome(QStringLiteral("compress"), home);
        if (QTest::currentTestFailed()) {
            return;
        }
        BootstrapEnvironment environment;
        environment.logOutput = LogOutput::Silent;
        const AppBootstrapResult started = await(AppBootstrap::initialize(environment));
        const SharedRecordingList rows =
            await(started.container->recordingRepository()->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QVERIFY(durationOf(rows->front().localPath) > 0.5);
        // The half-made copy never had the copy's name, and the next start removed it before
        // any screen could list the recording as being compressed.
        const Recording& stored = rows->front();
        QVERIFY(!QFileInfo::exists(compressedCopyPath(stored.localPath)));
        QVERIFY(!QFileInfo::exists(compressionWorkPath(stored.localPath)));
        QCOMPARE(stored.compressionStatus, CompressionStatusWords::none);
        QVERIFY(!stored.compressedPath);
    }

    // A second instance of the program finishes nothing: the recordings under way are the first
    // one's.
    void anotherInstanceKeepsItsRecordings() {
        QTemporaryDir folder;
        const QString privateFolder = folder.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(privateFolder));
        RecordingJournal journal(privateFolder);
        RecordingSnapshot snapshot;
        snapshot.trackingNumber = QStringLiteral("TH0001234567");
        const JournalRecord record = await(journal.begin(snapshot));

        QProcess firstInstance;
        firstInstance.start(QStringLiteral("flock"),
                            {QStringLiteral("-x"), privateFolder + QStringLiteral(".lock"),
                             QStringLiteral("-c"), QStringLiteral("echo held; sleep 60")});
        QVERIFY(firstInstance.waitForReadyRead(10'000));
        QCOMPARE(firstInstance.readLine(), QByteArray("held\n"));

        RecordingRecoveryDependencies dependencies;
        dependencies.journal = std::make_shared<RecordingJournal>(privateFolder);
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(dependencies));
        firstInstance.kill();
        firstInstance.waitForFinished();
        QVERIFY(outcome.recovered.isEmpty() && outcome.notRecovered.isEmpty() && !outcome.failure);
        QCOMPARE(recoveryNotice(outcome), QString());
        QVERIFY(QFileInfo::exists(record.path));
    }

    // A record is finished only once its owner is gone: while this program (a recording under
    // way) or another running copy holds it, the recovery leaves it and its camera file, and
    // sweeps nothing; once the owner let it go, the next recovery files and indexes it.
    void recordsOfARunningOwnerStay_data() {
        QTest::addColumn<QString>("owner");
        QTest::newRow("this program, recording") << QStringLiteral("this");
        QTest::newRow("another running copy") << QStringLiteral("other");
        QTest::newRow("gone") << QStringLiteral("gone");
    }

    void recordsOfARunningOwnerStay() {
        QFETCH(QString, owner);
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("6f1c2a4e-2b1d-4c55-9d2e-0a6b7c8d9e0f");
        snapshot.trackingNumber = QStringLiteral("TH0001234567");
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-3);
        std::optional<JournalRecord> live = await(RecordingJournal().begin(std::move(snapshot)));
        const QString recordPath = live->path;
        const QString cameraFile = cameraFileOf(privateFolder, live->createdAtMicros);
        QVERIFY(writeCameraVideo(cameraFile));
        // A capture log of the camera that records, which a sweep would take.
        QFile log(privateFolder + QStringLiteral("/vantoro_capture.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("frame=1\n");
        log.close();

        QProcess otherCopy;
        if (owner != QLatin1String("this")) {
            live.reset(); // this program lets it go
            // Its last copy may still sit in a finished future, taken down at the next turn.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (owner == QLatin1String("other")) {
            otherCopy.start(QStringLiteral("flock"),
                            {QStringLiteral("-x"), RecordingJournal::lockPathOf(recordPath),
                             QStringLiteral("-c"), QStringLiteral("echo held; sleep 60")});
            QVERIFY(otherCopy.waitForReadyRead(10'000));
            QCOMPARE(otherCopy.readLine(), QByteArray("held\n"));
        }

        RecoveryParts parts;
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(parts.dependencies()));
        otherCopy.kill();
        otherCopy.waitForFinished();
        const SharedRecordingList rows = await(parts.repository->getRecent(10));
        if (owner == QLatin1String("gone")) {
            QCOMPARE(outcome.recovered, QStringList{QStringLiteral("TH0001234567")});
            QCOMPARE(parts.progress, (QList<int>{1, 0}));
            QCOMPARE(rows->size(), size_t(1));
            QVERIFY(durationOf(rows->front().localPath) > 0.5);
            QCOMPARE(entriesUnder(privateFolder), QStringList());
            return;
        }
        QVERIFY(outcome.recovered.isEmpty() && outcome.notRecovered.isEmpty() && !outcome.failure);
        QCOMPARE(recoveryNotice(outcome), QString());
        QVERIFY(parts.progress.isEmpty());
        QVERIFY(rows->empty());
        QVERIFY(QFileInfo::exists(recordPath));
        QVERIFY(QFileInfo(cameraFile).size() > 0);
        QVERIFY(log.exists());
    }

    // A crash (or a capture that died) before the camera's first picture leaves a file with
    // nothing but its header: it is no evidence. The start drops it with its record and names
    // the parcel to record again; the next start finds nothing and says nothing.
    void cameraFileWithOnlyItsHeaderIsDropped() {
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("5d0c1b2a-3e4f-4a5b-8c6d-7e8f9a0b1c2d");
        snapshot.trackingNumber = QStringLiteral("TH0001234567");
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-3);
        std::optional<JournalRecord> live = await(RecordingJournal().begin(std::move(snapshot)));
        const QString cameraFile = cameraFileOf(privateFolder, live->createdAtMicros);
        // The camera's own header: a fragmented video cut before its first fragment.
        QVERIFY(writeCameraVideo(cameraFile));
        QFile file(cameraFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qsizetype firstFragment = file.readAll().indexOf("moof") - 4;
        QVERIFY(firstFragment > 0);
        QVERIFY(file.resize(firstFragment));
        file.close();
        QVERIFY(holdsNoPicture(cameraFile));
        live.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        for (int start = 0; start < 2; ++start) {
            RecoveryParts parts;
            const RecoveryOutcome outcome =
                await(recoverInterruptedRecordings(parts.dependencies()));
            QVERIFY(outcome.recovered.isEmpty());
            QVERIFY(outcome.notRecovered.isEmpty());
            const QStringList dropped =
                start == 0 ? QStringList{QStringLiteral("TH0001234567")} : QStringList();
            QCOMPARE(outcome.nothingRecorded, dropped);
            QCOMPARE(recoveryNotice(outcome).contains(QStringLiteral("TH0001234567")), start == 0);
            QVERIFY(await(parts.repository->getRecent(10))->empty());
            QCOMPARE(entriesUnder(privateFolder), QStringList());
        }
    }

    // A record that cannot be read still leaves what its camera wrote: that video is filed as it
    // is (no sidebar: the texts are lost), with its digest and metadata, and indexed; the tracking
    // number is read from what is left of the record when it is still there, and the frame rate,
    // the sound and the size from the video itself; the station is today's. The log and the
    // notice say so.
    void unreadableRecordFilesWhatTheCameraWrote_data() {
        QTest::addColumn<bool>("cutInHalf"); // else its bytes are overwritten
        QTest::addColumn<QString>("tracking");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QSize>("size");
        QTest::newRow("cut in half")
            << true << QStringLiteral("TH0009876543") << true << QSize(320, 240);
        QTest::newRow("overwritten") << false << QString() << false << QSize(352, 288);
    }

    void unreadableRecordFilesWhatTheCameraWrote() {
        QFETCH(bool, cutInHalf);
        QFETCH(QString, tracking);
        QFETCH(bool, sound);
        QFETCH(QSize, size);
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        RecordingSnapshot snapshot;
        snapshot.trackingNumber = QStringLiteral("TH0009876543");
        snapshot.overlays.tracking = true;
        QString recordPath;
        QString cameraFile;
        {
            const JournalRecord record = await(RecordingJournal().begin(snapshot));
            recordPath = record.path;
            cameraFile = cameraFileOf(privateFolder, record.createdAtMicros);
        }
        QVERIFY(writeCameraVideo(
            cameraFile, sound ? SampleVideo::Sound::tone : SampleVideo::Sound::none, size));
        QFile recordFile(recordPath);
        if (cutInHalf) {
            QVERIFY(recordFile.resize(recordFile.size() / 2));
        } else {
            QVERIFY(recordFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            recordFile.write(QByteArray(300, '\x7f'));
            recordFile.close();
        }
        QVERIFY(RecordingJournal().readAll().unreadable.contains(recordPath));

        RecoveryParts parts;
        QStringList logged;
        parts.logger = std::make_shared<AppLogger>(
            LogOutput::Console, [&logged](LogLevel, const QString& line) { logged << line; });
        RecordingRecoveryDependencies dependencies = parts.dependencies();
        dependencies.stationName = QStringLiteral("Packing-07");
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(dependencies));

        const QString named = tracking.isEmpty() ? kUnknownTrackingNumberText : tracking;
        QCOMPARE(outcome.recovered, QStringList{named});
        // No burn-in was tried: its failure is not what is told.
        QCOMPARE(outcome.withoutSidebar, QStringList());
        QCOMPARE(outcome.unreadable, QStringList{named});
        QVERIFY(outcome.notRecovered.isEmpty());
        // Told once, with its own cause.
        const QString notice = recoveryNotice(outcome);
        QVERIFY2(notice.contains(QStringLiteral("อ่านข้อมูลการอัดวิดีโอที่ค้างของ %1 ไม่ได้").arg(named)),
                 qPrintable(notice));
        QCOMPARE(notice.count(named), 1);
        QVERIFY2(!notice.contains(QStringLiteral("เพราะใส่แถบข้อมูลไม่สำเร็จ")), qPrintable(notice));
        QVERIFY2(logged.join(u'\n').contains(recordPath), qPrintable(logged.join(u'\n')));

        const SharedRecordingList rows = await(parts.repository->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        const Recording& row = rows->front();
        QCOMPARE(row.trackingNumber, tracking);
        QVERIFY(row.localPath.startsWith(home.path() + QStringLiteral("/Movies/Vantoro/")));
        QVERIFY(row.localPath.endsWith(QStringLiteral(".unburned.mp4")));
        QVERIFY(durationOf(row.localPath) > 1.5);
        QCOMPARE(sha256HexOf(row.localPath), row.sha256);
        const QJsonObject metadata = metadataOf(row.localPath);
        QCOMPARE(metadata.value(QStringLiteral("sha256")).toString(), row.sha256);
        QCOMPARE(metadata.value(QStringLiteral("uuid")).toString(), row.uuid);
        QCOMPARE(metadata.value(QStringLiteral("withoutSidebar")), QJsonValue(true));
        QCOMPARE(row.fps, std::int64_t(15));
        QCOMPARE(row.audioEnabled, sound);
        QCOMPARE(row.resolutionWidth.value_or(0), std::int64_t(size.width()));
        QCOMPARE(row.resolutionHeight.value_or(0), std::int64_t(size.height()));
        QCOMPARE(metadata.value(QStringLiteral("fps")).toInt(), 15);
        QCOMPARE(metadata.value(QStringLiteral("audioEnabled")).toBool(), sound);
        QCOMPARE(metadata.value(QStringLiteral("resolution")).toString(),
                 QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        QCOMPARE(metadata.value(QStringLiteral("station")).toString(),
                 QStringLiteral("Packing-07"));
        QCOMPARE(entriesUnder(privateFolder), QStringList());
    }

    // The video of a record that cannot be read, filed by a start that died before its row and
    // before the record's own rewrite, is indexed by the next start and never filed a second time.
    void unreadableRecordsVideoIsFiledOnce() {
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        const QString root = home.path() + QStringLiteral("/Movies/Vantoro");
        RecordingSnapshot snapshot;
        snapshot.trackingNumber = QStringLiteral("TH0009876543");
        QString recordPath;
        {
            const JournalRecord record = await(RecordingJournal().begin(snapshot));
            recordPath = record.path;
            QVERIFY(writeCameraVideo(cameraFileOf(privateFolder, record.createdAtMicros)));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile recordFile(recordPath);
        QVERIFY(recordFile.resize(recordFile.size() / 2));
        QVERIFY(recordFile.open(QIODevice::ReadOnly));
        const QByteArray cutRecord = recordFile.readAll();
        recordFile.close();
        const auto filedVideos = [&root] {
            return entriesUnder(root).filter(QRegularExpression(QStringLiteral("\\.mp4$")));
        };

        RecoveryParts parts;
        RecordingRecoveryDependencies broken = parts.dependencies();
        // A database that was never opened: every insert fails.
        broken.repository = std::make_shared<SqliteRecordingRepository>(
            std::make_shared<AppDatabase>(parts.logger));
        const RecoveryOutcome failed = await(recoverInterruptedRecordings(broken));
        QCOMPARE(failed.notRecovered, QStringList{QStringLiteral("TH0009876543")});
        QCOMPARE(filedVideos().size(), 1);
        // As a kill before the record said "filed" would have left it.
        QVERIFY(recordFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        recordFile.write(cutRecord);
        recordFile.close();

        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(parts.dependencies()));
        QCOMPARE(outcome.recovered, QStringList{QStringLiteral("TH0009876543")});
        const SharedRecordingList rows = await(parts.repository->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(filedVideos(), QStringList{QDir(root).relativeFilePath(rows->front().localPath)});
        QCOMPARE(entriesUnder(privateFolder), QStringList());
    }

    // When the burn cannot be redone at the next start (here: no ffmpeg for it), the camera's
    // video is filed as it is, named as unburned, and indexed.
    void unburnableRecordingIsFiledAsItIs() {
        std::unique_ptr<QTemporaryDir> home;
        crashOnANewHome(QStringLiteral("recording"), home);
        if (QTest::currentTestFailed()) {
            return;
        }

        auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
        auto database = std::make_shared<AppDatabase>(logger);
        await(database->initialize());
        auto repository = std::make_shared<SqliteRecordingRepository>(database);
        QTemporaryDir emptyBundle;
        VideoOverlayDependencies noFfmpeg;
        noFfmpeg.locator = FfmpegLocator(emptyBundle.filePath(QStringLiteral("bin")),
                                         FfmpegLocator::defaultArchitecture());
        RecordingRecoveryDependencies dependencies;
        dependencies.journal = std::make_shared<RecordingJournal>();
        dependencies.overlay = std::make_shared<VideoOverlayService>(noFfmpeg);
        dependencies.storage = std::make_shared<RecordingStorage>(logger);
        dependencies.repository = repository;
        const RecoveryOutcome outcome = await(recoverInterruptedRecordings(dependencies));

        QCOMPARE(outcome.recovered, QStringList{QStringLiteral("TH0001234567")});
        QCOMPARE(outcome.withoutSidebar, QStringList{QStringLiteral("TH0001234567")});
        QVERIFY(recoveryNotice(outcome).contains(QStringLiteral("TH0001234567")));
        const SharedRecordingList rows = await(repository->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QVERIFY(rows->front().localPath.endsWith(QStringLiteral(".unburned.mp4")));
        QVERIFY(durationOf(rows->front().localPath) > 0.5);
        QCOMPARE(entriesUnder(privateTempDirectory()), QStringList());
    }

    // A recovery that fails at the start (here: the database cannot take the row) never loses
    // anything: the video is held, the notice names the recording and where its video really is
    // (filed in the recordings folder, only its row missing), every file of it stays, and the
    // held retry of this session or a later start, with a working database, finishes it.
    void failedRecoveryKeepsEverythingForTheNextStart_data() {
        QTest::addColumn<bool>("retriedInThisSession");
        QTest::newRow("a later start") << false;
        QTest::newRow("the held retry") << true;
    }

    void failedRecoveryKeepsEverythingForTheNextStart() {
        QFETCH(bool, retriedInThisSession);
        std::unique_ptr<QTemporaryDir> home;
        crashOnANewHome(QStringLiteral("recording"), home);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString privateFolder = privateTempDirectory();
        const QString root = home->path() + QStringLiteral("/Movies/Vantoro");
        QCOMPARE(entriesUnder(privateFolder).filter(QStringLiteral(".recording.mp4")).size(), 1);

        auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
        RecordingRecoveryDependencies broken;
        broken.journal = std::make_shared<RecordingJournal>();
        broken.overlay = std::make_shared<VideoOverlayService>(VideoOverlayDependencies{});
        broken.storage = std::make_shared<RecordingStorage>(logger);
        // A database that was never opened: every insert fails.
        broken.repository =
            std::make_shared<SqliteRecordingRepository>(std::make_shared<AppDatabase>(logger));
        std::optional<RecoveryOutcome> failed = await(recoverInterruptedRecordings(broken));
        QCOMPARE(failed->held.size(), size_t(1));
        QVERIFY(failed->recovered.isEmpty() && failed->notRecovered.isEmpty());
        const HeldVideo& held = failed->held.front();
        QVERIFY(held.problem && held.problem->cause == HeldVideoCause::databaseUnavailable);
        QVERIFY2(held.location.startsWith(root + u'/') && QFileInfo(held.location).isFile(),
                 qPrintable(held.location));
        const QString notice = recoveryNotice(*failed);
        QVERIFY(notice.contains(QStringLiteral("TH0001234567")));
        QVERIFY2(notice.contains(held.location), qPrintable(notice));
        QVERIFY(!notice.contains(privateFolder + u' '));
        if (retriedInThisSession) {
            RecoveryParts parts;
            const HeldFilingResult result =
                await(fileHeldRecording(parts.dependencies(), held.record, held.heldAtMicros));
            QCOMPARE(result.outcome, RecoveryEnd::filed);
            const SharedRecordingList rows = await(parts.repository->getRecent(10));
            QCOMPARE(rows->size(), size_t(1));
            QCOMPARE(rows->front().localPath, held.location);
            QCOMPARE(entriesUnder(privateFolder)
                         .filter(QRegularExpression(QStringLiteral("\\.(json|mp4)$"))),
                     QStringList());
            return;
        }
        failed.reset(); // this session lets the record go
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Its record stays, and so does a playable video of it (burned and filed by now, or
        // still the camera's).
        const QStringList kept = entriesUnder(privateFolder);
        QVERIFY2(kept.filter(QRegularExpression(QStringLiteral("\\.json$"))).size() == 1,
                 qPrintable(kept.join(u',')));
        QStringList playable;
        for (const QString& folder : {privateFolder, root}) {
            for (const QString& entry : entriesUnder(folder)) {
                if (entry.endsWith(QStringLiteral(".mp4")) &&
                    durationOf(QDir(folder).filePath(entry)) > 0.5) {
                    playable << entry;
                }
            }
        }
        QVERIFY2(!playable.isEmpty(),
                 qPrintable(kept.join(u',') + u'\n' + entriesUnder(root).join(u',')));

        BootstrapEnvironment environment;
        environment.logOutput = LogOutput::Silent;
        const AppBootstrapResult started = await(AppBootstrap::initialize(environment));
        QVERIFY(started.container->startupNotice().contains(QStringLiteral("TH0001234567")));
        const SharedRecordingList rows =
            await(started.container->recordingRepository()->getRecent(10));
        QCOMPARE(rows->size(), size_t(1));
        QVERIFY(durationOf(rows->front().localPath) > 0.5);
        QCOMPARE(entriesUnder(privateFolder), QStringList());
    }

    void crashAtEachStage_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("cutShort"); // a file name ending cut to half, as a power cut
        // The camera or the burn-in was still at work when the program died.
        QTest::addColumn<bool>("killedMidRun");
        QTest::newRow("recording") << QStringLiteral("recording") << QString() << true;
        QTest::newRow("stop, remux") << QStringLiteral("remux") << QString() << false;
        QTest::newRow("burn-in") << QStringLiteral("burn") << QString() << true;
        QTest::newRow("filing copy") << QStringLiteral("filing") << QString() << false;
        QTest::newRow("after filing, before the insert")
            << QStringLiteral("insert") << QString() << false;
        QTest::newRow("power cut while recording")
            << QStringLiteral("recording") << QStringLiteral(".recording.mp4") << true;
        QTest::newRow("power cut in the burn-in")
            << QStringLiteral("burn") << QStringLiteral(".overlay.mp4") << true;
    }

    void crashAtEachStage() {
        QFETCH(QString, stage);
        QFETCH(QString, cutShort);
        QFETCH(bool, killedMidRun);
        std::unique_ptr<QTemporaryDir> home;
        crashOnANewHome(stage, home);
        if (QTest::currentTestFailed()) {
            return;
        }
        if (killedMidRun) {
            QCOMPARE(ffmpegsRunningAtTheKill_, 1);
        }

        const QString privateFolder = privateTempDirectory();
        const QString root = home->path() + QStringLiteral("/Movies/Vantoro");
        if (!cutShort.isEmpty()) {
            for (const QString& entry : entriesUnder(privateFolder)) {
                if (entry.endsWith(cutShort)) {
                    truncateToHalf(QDir(privateFolder).filePath(entry));
                }
            }
        }
        const QStringList left = entriesUnder(privateFolder) + entriesUnder(root);
        Recording row;
        QString notice;
        startAndFindTheOneFiledVideo(privateFolder, root, row, notice);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(notice.contains(QStringLiteral("TH0001234567")));
        const double duration = durationOf(row.localPath);
        QVERIFY2(duration > 0.5, qPrintable(QString::number(duration)));

        // The weights a stop would have filed: the last reading in the row and the metadata; the
        // burned tile shows the first reading, then the change a second later (unless the cut
        // took that second away).
        QCOMPARE(row.weightValue, std::optional<double>(2.5));
        QCOMPARE(row.weightUnit, std::optional<QString>(QStringLiteral("kg")));
        QCOMPARE(metadataOf(row.localPath).value(QStringLiteral("weightValue")).toDouble(), 2.5);
        QCOMPARE(weightDrawnIn(frameAt(row.localPath, 0.3)), QStringLiteral("1.250 kg"));
        if (cutShort.isEmpty()) {
            QCOMPARE(weightDrawnIn(frameAt(row.localPath, duration - 0.2)),
                     QStringLiteral("2.500 kg"));
        }

        // The figures of the closing note: where the video ends, and what was lost of the two
        // seconds recorded.
        qInfo("%s: %s, %.2f s playable, indexed, %.2f s lost; left by the crash: %s",
              qPrintable(stage + (cutShort.isEmpty() ? QString() : QStringLiteral(" (cut short)"))),
              qPrintable(QFileInfo(row.localPath).fileName()), duration,
              std::max(0.0, 2.0 - duration), qPrintable(left.join(QStringLiteral(", "))));
    }

    // A power cut after any step of a recovery: each state the disk could be left in (what was
    // not yet flushed lost, what was removed gone) is rebuilt in the home and started on. A
    // playable video of the parcel is always there (filed, burned or the camera's), the start
    // files and indexes it, and a parcel whose row was already committed is never told as
    // recovered.
    void powerCutAtEachStepOfARecovery_data() {
        QTest::addColumn<QString>("stage"); // of the record the recovery finds
        QTest::newRow("cut while recording: burn, file, index") << QStringLiteral("recording");
        QTest::newRow("camera stopped: burn, file, index") << QStringLiteral("saving");
        // The broken copy is set aside, never removed before the new one is filed.
        QTest::newRow("camera stopped, a broken burned copy beside: burn anew, file, index")
            << QStringLiteral("broken copy");
        QTest::newRow("filed and indexed, only the record left") << QStringLiteral("filed");
    }

    void powerCutAtEachStepOfARecovery() {
        QFETCH(QString, stage);
        const bool filedAndIndexed = stage == QStringLiteral("filed");
        const QString tracking = QStringLiteral("TH0001234567");
        QTemporaryDir home;
        useHome(home);
        const QString privateFolder = privateTempDirectory();
        RecordingSnapshot snapshot;
        snapshot.uuid = QStringLiteral("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d");
        snapshot.trackingNumber = tracking;
        snapshot.startedAt = QDateTime::currentDateTime().addSecs(-3);
        snapshot.finishedAt = QDateTime::currentDateTime();
        snapshot.overlays.tracking = snapshot.overlays.weight = snapshot.overlays.evidenceBar =
            true;
        snapshot.weightTimeline = {{std::chrono::microseconds(0), QStringLiteral("1.250 kg")}};
        snapshot.currentWeightText = QStringLiteral("1.250 kg");
        std::optional<JournalRecord> record = await(RecordingJournal().begin(snapshot));
        const QString camera = cameraFileOf(privateFolder, record->createdAtMicros);
        QVERIFY(writeCameraVideo(camera));
        if (stage == QStringLiteral("broken copy")) {
            QFile burned(camera + QStringLiteral(".overlay.mp4"));
            QVERIFY(burned.open(QIODevice::WriteOnly));
            burned.write(QByteArray(4096, 'x'));
        }
        if (stage != QStringLiteral("recording")) {
            record->stage = JournalStage::saving;
            record->cameraFile = camera;
        } else {
            record->snapshot.finishedAt = QDateTime();
        }
        std::optional<Recording> committedRow;
        if (filedAndIndexed) {
            RecoveryParts parts;
            const RecordingRecoveryDependencies d = parts.dependencies();
            committedRow = await(d.storage->finalize(finalizeRequestOf(snapshot, camera)));
            await(d.repository->insert(*committedRow));
            record->stage = JournalStage::filed;
            record->filedPath = committedRow->localPath;
        }
        await(RecordingJournal().write(*record));
        // Given up, as by the crash.
        record.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        PowerCutDisk disk(home.path(),
                          [](const QString& name) { return name.contains(QStringLiteral(".db")); });
        {
            auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
            auto database = std::make_shared<AppDatabase>(logger);
            await(database->initialize());
            auto repository = std::make_shared<CommitTellingRepository>(database);
            repository->committed = [&](const Recording& row) {
                committedRow = row;
                disk.mark(QStringLiteral("row committed"));
            };
            RecordingRecoveryDependencies d;
            d.journal = std::make_shared<RecordingJournal>();
            d.overlay = std::make_shared<VideoOverlayService>(VideoOverlayDependencies{});
            d.storage = std::make_shared<RecordingStorage>(logger);
            d.repository = repository;
            d.logger = logger;
            disk.watch();
            const RecoveryOutcome outcome = await(recoverInterruptedRecordings(d));
            disk.stopWatching();
            QCOMPARE(outcome.recovered, filedAndIndexed ? QStringList() : QStringList{tracking});
            QVERIFY(committedRow.has_value());
        }

        const std::vector<PowerCutDisk::State> states = disk.states();
        qInfo("%lld file steps, %zu power-cut states", static_cast<long long>(disk.steps().size()),
              states.size());
        for (std::size_t i = 0; i < states.size(); ++i) {
            const PowerCutDisk::State& state = states[i];
            const QString where = QStringLiteral("power cut after \"%1\" (state %2 of %3)\n%4")
                                      .arg(state.step)
                                      .arg(i + 1)
                                      .arg(states.size())
                                      .arg(disk.steps().join(u'\n'));
            QVERIFY(QDir(home.path()).removeRecursively());
            PowerCutDisk::rebuild(state.disk, home.path(), home.path());
            QVERIFY2(!playableVideosUnder(home.path()).isEmpty(), qPrintable(where));

            const bool committed =
                filedAndIndexed || state.disk.marks.contains(QStringLiteral("row committed"));
            RecoveryParts parts;
            const RecordingRecoveryDependencies d = parts.dependencies();
            if (committed) {
                await(d.repository->insert(*committedRow));
            }
            const RecoveryOutcome outcome = await(recoverInterruptedRecordings(d));
            QVERIFY2(outcome.recovered == (committed ? QStringList() : QStringList{tracking}),
                     qPrintable(where + u'\n' + recoveryNotice(outcome)));
            QVERIFY2(outcome.notRecovered.isEmpty() && outcome.held.empty(),
                     qPrintable(where + u'\n' + recoveryNotice(outcome)));
            const SharedRecordingList rows = await(parts.repository->getRecent(10));
            QVERIFY2(rows->size() == 1, qPrintable(where));
            QVERIFY2(durationOf(rows->front().localPath) > 0.5, qPrintable(where));
            QCOMPARE(QFileInfo(rows->front().localPath).size(), rows->front().fileSize);
        }
    }
};

QTEST_GUILESS_MAIN(TestCrashRecovery)
#include "tst_crash_recovery.moc"
