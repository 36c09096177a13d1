#include "features/record/data/recording_recovery.h"

#include "core/database/sqlite_error.h"
#include "core/errors/app_error.h"
#include "core/json/json.h"
#include "core/logging/app_logger.h"
#include "core/media/video_check.h"
#include "core/media/video_remux.h"
#include "core/storage/file_transfer.h"
#include "core/storage/filed_video_metadata.h"
#include "core/storage/recording_directory.h"
#include "core/storage/recording_storage.h"
#include "core/time/stored_time.h"
#include "features/record/data/recording_journal.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/domain/overlay_burn_error.h"
#include "features/record/domain/overlay_reports.h"
#include "features/record/domain/tracking_number_validator.h"
#include "features/recordings/data/recording_repository.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {

// The camera's files: "vantoro_capture_<µs>_<n>.recording.mp4" while it records (fragmented),
// "vantoro_capture_<µs>_<n>.mp4" once the stop made it ordinary, "vantoro_camera_<µs>.mp4" when
// the capture handed back bytes.
const QRegularExpression kCameraFile(
    QStringLiteral("^(vantoro_(?:capture|camera)_(\\d+)(?:_\\d+)?)(\\.recording)?\\.mp4$"));

enum class Recovered { nothing, filed, filedWithoutSidebar };

// Whether a record's texts could be read back.
enum class RecordText { read, lost };

// One record found in the private folder, and what the recovery may do with it.
struct FoundRecord {
    QString path;
    std::int64_t createdAtMicros = 0;
    // Read back under its lock; none when it cannot be read.
    std::optional<JournalRecord> record;
    // The record's lock, held while the recovery works on it; none while its owner runs.
    std::shared_ptr<const RecordOwnership> ownership;
    // The record went away while it was looked at: its owner finished it.
    bool finished = false;
    // What is left of a record that cannot be read, to look for its tracking number in.
    QByteArray remains;
};

// A text member of a record that cannot be parsed any more, when its bytes are still there.
QString salvagedText(const QByteArray& remains, const char* key) {
    const QRegularExpression member(
        QStringLiteral("\"%1\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\")").arg(QString::fromLatin1(key)));
    const auto match = member.match(QString::fromUtf8(remains));
    if (!match.hasMatch()) {
        return {};
    }
    try {
        return fromStd(Json::parse(match.captured(1).toStdString()).get<std::string>());
    } catch (...) {
        return {};
    }
}

// Every record in the private folder, oldest first, each claimed from an owner that is gone and
// read again under its lock (the owner may have moved it on before it went).
std::vector<FoundRecord> claimRecords(std::shared_ptr<RecordingJournal> journal) {
    const RecordingJournal::Contents contents = journal->readAll();
    std::vector<FoundRecord> found;
    for (const JournalRecord& record : contents.records) {
        found.push_back({.path = record.path, .createdAtMicros = record.createdAtMicros});
    }
    for (const QString& path : contents.unreadable) {
        found.push_back(
            {.path = path, .createdAtMicros = RecordingJournal::createdAtMicrosOf(path)});
    }
    std::sort(found.begin(), found.end(), [](const FoundRecord& a, const FoundRecord& b) {
        return a.createdAtMicros < b.createdAtMicros;
    });
    for (FoundRecord& entry : found) {
        entry.ownership = journal->claim(entry.path);
        if (!entry.ownership) {
            continue;
        }
        if (!QFileInfo::exists(entry.path)) {
            entry.finished = true;
            QFile::remove(RecordingJournal::lockPathOf(entry.path));
            entry.ownership.reset();
            continue;
        }
        try {
            entry.record = journal->read(entry.path);
            entry.record->ownership = entry.ownership;
        } catch (...) {
            QFile file(entry.path);
            if (file.open(QIODevice::ReadOnly)) {
                entry.remains = file.read(1 << 20);
            }
        }
    }
    return found;
}

// What can still be known of a recording whose record cannot be read: when it began (the
// record's name), its tracking number when the bytes still hold it, the folder of today.
JournalRecord recordInPlaceOf(const FoundRecord& found, const QString& storageFolder) {
    JournalRecord record;
    record.path = found.path;
    record.createdAtMicros = found.createdAtMicros;
    record.ownership = found.ownership;
    record.snapshot.storageFolder = storageFolder;
    const QString tracking = salvagedText(found.remains, "trackingNumber");
    if (TrackingNumberValidator::normalize(tracking) == tracking) {
        record.snapshot.trackingNumber = tracking;
    }
    return record;
}

struct CameraFiles {
    // The video to burn: the file still being written when the crash came wins over its ordinary
    // copy, which the stop deletes only once that copy is checked.
    QString video;
    // Every file of the recording in the private folder, the burned copies and reports included.
    QStringList all;
};

bool isFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

qint64 sizeOf(const QString& path) {
    return QFileInfo(path).size();
}

// The camera files of one recording: the one the record names, or those made after the record
// and before the next one.
CameraFiles findCameraFiles(const QString& folder, const JournalRecord& record,
                            std::int64_t nextCreatedAtMicros) {
    CameraFiles files;
    const QDir dir(folder);
    QString stem;
    if (record.cameraFile && isFile(*record.cameraFile) &&
        QFileInfo(*record.cameraFile).absolutePath() == QFileInfo(folder).absoluteFilePath()) {
        const auto match = kCameraFile.match(QFileInfo(*record.cameraFile).fileName());
        stem = match.hasMatch() ? match.captured(1) : QString();
        files.video = *record.cameraFile;
    }
    if (stem.isEmpty()) {
        std::int64_t newest = -1;
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            const auto match = kCameraFile.match(name);
            if (!match.hasMatch()) {
                continue;
            }
            const std::int64_t micros = match.captured(2).toLongLong();
            if (micros < record.createdAtMicros || micros >= nextCreatedAtMicros) {
                continue;
            }
            if (micros >= newest) {
                newest = micros;
                stem = match.captured(1);
            }
        }
    }
    if (stem.isEmpty()) {
        if (record.cameraFile && isFile(*record.cameraFile)) {
            files.all << *record.cameraFile;
        }
        return files;
    }
    const QString live = dir.filePath(stem + QStringLiteral(".recording.mp4"));
    const QString ordinary = dir.filePath(stem + QStringLiteral(".mp4"));
    if (files.video.isEmpty()) {
        files.video = isFile(live) ? live : (isFile(ordinary) ? ordinary : QString());
    }
    for (const QString& name : dir.entryList({stem + u'*'}, QDir::Files | QDir::Hidden)) {
        files.all << dir.filePath(name);
    }
    return files;
}

// The filed video of this recording, found by its uuid in the metadata files of its day folder.
std::optional<QString> findFiledVideo(const QString& root, const RecordingSnapshot& snapshot) {
    if (snapshot.uuid.isEmpty() || !snapshot.finishedAt.isValid()) {
        return std::nullopt;
    }
    const QDir day(QDir(root).filePath(
        QLocale::c().toString(snapshot.finishedAt.toLocalTime(), QStringLiteral("yyyy/MM/dd/")) +
        sanitizePathSegment(snapshot.trackingNumber)));
    for (const QString& name : day.entryList({QStringLiteral("*.metadata.json")}, QDir::Files)) {
        QFile file(day.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        try {
            const Json metadata = Json::parse(file.readAll().toStdString());
            if (readText(metadata, "uuid", QString()) == snapshot.uuid) {
                const QString video = day.filePath(readText(metadata, "fileName", QString()));
                if (isFile(video)) {
                    return video;
                }
            }
        } catch (...) {
        }
    }
    return std::nullopt;
}

// The row of a filed video, from its metadata file and what the record adds (start, camera id).
Recording recordingFromMetadata(const QString& videoPath, const RecordingSnapshot& snapshot) {
    return ::recordingFromMetadata(videoPath, FiledVideoFacts{
                                                  .uuid = snapshot.uuid,
                                                  .trackingNumber = snapshot.trackingNumber,
                                                  .startedAt = snapshot.startedAt,
                                                  .finishedAt = snapshot.finishedAt,
                                                  .isReturnedProduct = snapshot.isReturnedProduct,
                                                  .fps = snapshot.fps,
                                                  .audioEnabled = snapshot.audioEnabled,
                                                  .cameraId = snapshot.cameraId,
                                                  .resolutionWidth = snapshot.resolutionWidth,
                                                  .resolutionHeight = snapshot.resolutionHeight,
                                              });
}

void removeFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        if (!path.isEmpty()) {
            QFile::remove(path);
        }
    }
}

// What a filing cut short leaves in the day folder: ".partial" copies and ".tmp" metadata, and a
// video moved to its name whose metadata was never written (a copy of the source, which is still
// there and is filed again).
void removeUnfinishedFiling(const QString& root, const RecordingSnapshot& snapshot,
                            const QString& source) {
    if (!snapshot.finishedAt.isValid()) {
        return;
    }
    const QDir day(QDir(root).filePath(
        QLocale::c().toString(snapshot.finishedAt.toLocalTime(), QStringLiteral("yyyy/MM/dd/")) +
        sanitizePathSegment(snapshot.trackingNumber)));
    if (!day.exists()) {
        return;
    }
    const QString base =
        QStringLiteral("Vantoro_") +
        QLocale::c().toString(snapshot.finishedAt.toLocalTime(), QStringLiteral("yyyyMMdd_HHmmss"));
    for (const QString& name : day.entryList(
             {base + QStringLiteral("*.partial"), base + QStringLiteral("*.metadata.json.tmp")},
             QDir::Files | QDir::Hidden)) {
        QFile::remove(day.filePath(name));
    }
    for (const QString& name : day.entryList({base + QStringLiteral("*.mp4")}, QDir::Files)) {
        const QString video = day.filePath(name);
        if (!QFileInfo::exists(metadataPathOfVideo(video)) && sizeOf(video) == sizeOf(source)) {
            QFile::remove(video);
        }
    }
}

// Burn-in work folders, capture logs, half-written records and empty files: nothing in them is
// evidence.
void sweepPrivateFolder(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("vantoro_timeline_*")},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QDir(dir.filePath(name)).removeRecursively();
    }
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = entry.fileName();
        if (name.startsWith(QStringLiteral("vantoro_record_")) &&
            (name.endsWith(QStringLiteral(".lock")) ||
             name.endsWith(QStringLiteral(".lock.new")))) {
            continue; // the records' own, removed with them
        }
        if (entry.size() == 0 || name.endsWith(QStringLiteral(".log")) ||
            name.endsWith(QStringLiteral(".json.tmp"))) {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

class Recovery {
public:
    explicit Recovery(RecordingRecoveryDependencies dependencies)
        : d_(std::move(dependencies)) {}

    QCoro::Task<Recovered> recoverOne(JournalRecord record, std::int64_t nextCreatedAtMicros,
                                      RecordText text) {
        const QString folder = d_.journal->folder();
        const CameraFiles camera =
            co_await QtConcurrent::run(findCameraFiles, folder, record, nextCreatedAtMicros);
        RecordingSnapshot& snapshot = record.snapshot;
        if (!snapshot.finishedAt.isValid() && !camera.video.isEmpty()) {
            // Cut short while recording or stopping: the camera wrote until the end.
            snapshot.finishedAt = QFileInfo(camera.video).lastModified();
        }
        if (!snapshot.startedAt.isValid()) {
            snapshot.startedAt = QDateTime::fromMSecsSinceEpoch(record.createdAtMicros / 1000);
        }
        const QString root = co_await ensureRecordingDirectory(snapshot.storageFolder);
        QStringList leftovers = camera.all;
        if (record.videoFile) {
            leftovers << *record.videoFile;
        }
        // The burn writes beside the camera file the record names (gone once the burned copy
        // was checked), else beside the one found.
        const QString cameraBase = record.cameraFile.value_or(camera.video);
        const QString burnedBeside =
            cameraBase.isEmpty() ? QString() : cameraBase + QStringLiteral(".overlay.mp4");
        leftovers << burnedBeside;

        // Filed already: only the index may lack it.
        std::optional<QString> filed;
        if (record.filedPath && isFile(*record.filedPath)) {
            filed = record.filedPath;
        } else {
            filed = co_await QtConcurrent::run(findFiledVideo, root, snapshot);
        }
        if (filed) {
            co_await index(recordingFromMetadata(*filed, snapshot));
            co_await finish(record, leftovers);
            co_return filed->endsWith(QStringLiteral(".unburned.mp4"))
                ? Recovered::filedWithoutSidebar
                : Recovered::filed;
        }

        // The video to file: a burned copy that was made whole, or the camera's video burned
        // again, or, when the burn cannot be redone, the camera's video as it is.
        QString source;
        FiledVideoForm form = FiledVideoForm::evidence;
        bool burnedIsWhole = false;
        if (record.stage == JournalStage::burned && record.videoFile && isFile(*record.videoFile)) {
            burnedIsWhole = co_await check(*record.videoFile) == VideoCheck::playable;
        }
        bool cameraIsUsable = false;
        if (!burnedIsWhole && !camera.video.isEmpty() && sizeOf(camera.video) > 0) {
            cameraIsUsable = co_await check(camera.video) != VideoCheck::broken;
        }
        bool burnedBesideIsWhole = false;
        if (!burnedIsWhole && !cameraIsUsable && isFile(burnedBeside)) {
            burnedBesideIsWhole = co_await check(burnedBeside) == VideoCheck::playable;
        }
        if (burnedIsWhole) {
            source = *record.videoFile;
        } else if (cameraIsUsable && text == RecordText::lost) {
            // Without its record the sidebar's texts are gone: what the camera wrote is filed.
            source = co_await ordinaryCopy(camera.video);
            form = FiledVideoForm::unburned;
            leftovers << source;
        } else if (cameraIsUsable) {
            // A burned copy begun before the crash is never written over: it may still be
            // open in a process that outlived the program.
            QFile::remove(camera.video + QStringLiteral(".overlay.mp4"));
            try {
                source = co_await d_.overlay->burnEvidenceOverlay(
                    overlayRequestOf(snapshot, camera.video));
            } catch (const OverlayBurnError&) {
                source.clear();
            }
            if (source.isEmpty()) {
                for (const QString& report :
                     {kStageReportName, kFfmpegReportName, kTimelineFallbackReportName}) {
                    leftovers << overlayReportPath(camera.video, report);
                }
                source = co_await ordinaryCopy(camera.video);
                form = FiledVideoForm::unburned;
            }
            leftovers << source;
        } else if (burnedBesideIsWhole) {
            source = burnedBeside;
        } else {
            const bool anyVideo =
                std::any_of(camera.all.cbegin(), camera.all.cend(), [](const QString& path) {
                    return path.endsWith(QStringLiteral(".mp4")) && sizeOf(path) > 0;
                });
            if (anyVideo) {
                throw FileSystemError(QStringLiteral("No playable video of this recording."),
                                      folder);
            }
            // Nothing was recorded (the crash came before the camera wrote anything).
            co_await finish(record, leftovers);
            co_return Recovered::nothing;
        }

        if (!snapshot.finishedAt.isValid()) {
            snapshot.finishedAt = QFileInfo(source).lastModified();
        }
        co_await QtConcurrent::run(removeUnfinishedFiling, root, snapshot, source);
        RecordingFinalizeRequest filing = finalizeRequestOf(snapshot, source);
        filing.form = form;
        const Recording recording = co_await d_.storage->finalize(std::move(filing));
        record.stage = JournalStage::filed;
        record.filedPath = recording.localPath;
        co_await d_.journal->write(record);
        co_await index(recording);
        co_await finish(record, leftovers);
        co_return form == FiledVideoForm::unburned ? Recovered::filedWithoutSidebar
                                                   : Recovered::filed;
    }

private:
    QCoro::Task<VideoCheck> check(QString path) {
        QString ffprobe;
        try {
            ffprobe = d_.locator.ffprobePath();
        } catch (...) {
            co_return VideoCheck::unknown;
        }
        co_return co_await checkFinishedVideo(ffprobe, path);
    }

    // A camera file cut off while it was written is made an ordinary MP4 (streams copied) before
    // it is filed; when that fails it is filed as it is, which plays too.
    QCoro::Task<QString> ordinaryCopy(QString cameraVideo) {
        if (!cameraVideo.endsWith(QStringLiteral(".recording.mp4"))) {
            co_return cameraVideo;
        }
        const QString copy = cameraVideo + QStringLiteral(".remux.mp4");
        QFile::remove(copy);
        VideoRemux remux;
        try {
            remux.ffmpegPath = d_.locator.ffmpegPath();
        } catch (...) {
            co_return cameraVideo;
        }
        try {
            remux.ffprobePath = d_.locator.ffprobePath();
        } catch (...) {
            // Without ffprobe the copy cannot be checked, and so is not used.
        }
        remux.timeLimit = std::chrono::minutes(10);
        const bool remuxed = co_await remuxToOrdinaryMp4(remux, cameraVideo, copy);
        co_return remuxed ? copy : cameraVideo;
    }

    // An index row already there counts as indexed.
    QCoro::Task<> index(Recording recording) {
        try {
            co_await d_.repository->insert(std::move(recording));
        } catch (const SqliteError& error) {
            if (error.code() != SQLITE_CONSTRAINT_UNIQUE &&
                error.code() != SQLITE_CONSTRAINT_PRIMARYKEY) {
                throw;
            }
        }
    }

    // The video is filed and indexed: what it was made from goes, then its record.
    QCoro::Task<> finish(JournalRecord record, QStringList leftovers) {
        leftovers.removeAll(record.filedPath.value_or(QString()));
        co_await QtConcurrent::run(removeFiles, leftovers);
        co_await d_.journal->remove(record);
    }

    RecordingRecoveryDependencies d_;
};

} // namespace

QCoro::Task<RecoveryOutcome>
recoverInterruptedRecordings(RecordingRecoveryDependencies dependencies) {
    RecoveryOutcome outcome;
    const auto logger = dependencies.logger;
    try {
        const auto journal = dependencies.journal;
        outcome.privateFolder = journal->folder();
        if (!journal->claimForThisProcess()) {
            // Another instance of the program is running: what is in the folder is its own.
            if (logger) {
                logger->warning(QStringLiteral("Another instance holds the private folder; "
                                               "no recording is recovered"));
            }
            co_return outcome;
        }
        const std::vector<FoundRecord> found = co_await QtConcurrent::run(claimRecords, journal);
        const QString storageFolder = dependencies.storageFolder;
        const auto progress = dependencies.progress;
        Recovery recovery(std::move(dependencies));
        bool allSafe = true;
        const int orphans = static_cast<int>(
            std::count_if(found.cbegin(), found.cend(),
                          [](const FoundRecord& entry) { return entry.ownership != nullptr; }));
        int done = 0;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const FoundRecord& entry = found[i];
            if (!entry.ownership) {
                if (!entry.finished) {
                    // Its owner runs: the recording and every file of the folder stay.
                    allSafe = false;
                }
                continue;
            }
            if (progress) {
                progress(orphans - done);
            }
            ++done;
            const std::int64_t next = i + 1 < found.size()
                                          ? found[i + 1].createdAtMicros
                                          : std::numeric_limits<std::int64_t>::max();
            const RecordText text = entry.record ? RecordText::read : RecordText::lost;
            const JournalRecord record =
                entry.record ? *entry.record : recordInPlaceOf(entry, storageFolder);
            const QString tracking = record.snapshot.trackingNumber.isEmpty()
                                         ? kUnknownTrackingNumberText
                                         : record.snapshot.trackingNumber;
            if (text == RecordText::lost) {
                if (logger) {
                    logger->warning(QStringLiteral("The recording record %1 cannot be read; what "
                                                   "its camera wrote is filed without the "
                                                   "sidebar")
                                        .arg(entry.path));
                }
            }
            std::exception_ptr failure;
            Recovered result = Recovered::nothing;
            try {
                result = co_await recovery.recoverOne(record, next, text);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                allSafe = false;
                outcome.notRecovered << tracking;
                if (logger) {
                    logger->error(QStringLiteral("An interrupted recording could not be finished"),
                                  failure);
                }
            } else if (result != Recovered::nothing) {
                if (text == RecordText::lost) {
                    ++outcome.unreadableRecords;
                }
                outcome.recovered << tracking;
                if (result == Recovered::filedWithoutSidebar) {
                    outcome.withoutSidebar << tracking;
                }
            }
        }
        if (progress && orphans > 0) {
            progress(0);
        }
        if (allSafe) {
            co_await QtConcurrent::run(sweepPrivateFolder, outcome.privateFolder);
        }
    } catch (...) {
        outcome.failure = errorText(std::current_exception());
        if (logger) {
            logger->error(QStringLiteral("The search for interrupted recordings failed"),
                          std::current_exception());
        }
    }
    co_return outcome;
}

QCoro::Task<> fileHeldRecording(RecordingRecoveryDependencies dependencies, JournalRecord record,
                                std::int64_t heldAtMicros) {
    Recovery recovery(std::move(dependencies));
    co_await recovery.recoverOne(std::move(record), heldAtMicros, RecordText::read);
}

QString recoveryNotice(const RecoveryOutcome& outcome) {
    QStringList sentences;
    if (!outcome.recovered.isEmpty()) {
        sentences << QStringLiteral("กู้คืนวิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อนและบันทึกเรียบร้อยแล้ว: ") +
                         outcome.recovered.join(QStringLiteral(", "));
    }
    if (!outcome.withoutSidebar.isEmpty()) {
        sentences << QStringLiteral("วิดีโอของ %1 บันทึกโดยไม่มีแถบข้อมูล เพราะใส่แถบข้อมูลไม่สำเร็จ")
                         .arg(outcome.withoutSidebar.join(QStringLiteral(", ")));
    }
    if (outcome.unreadableRecords > 0) {
        sentences << QStringLiteral("อ่านข้อมูลการอัดวิดีโอที่ค้างไม่ได้ %1 รายการ "
                                    "จึงบันทึกวิดีโอที่กล้องอัดไว้ตามที่เป็นอยู่ โดยไม่มีแถบข้อมูล")
                         .arg(outcome.unreadableRecords);
    }
    if (!outcome.notRecovered.isEmpty()) {
        sentences << QStringLiteral("กู้คืนวิดีโอของ %1 ไม่สำเร็จ ไฟล์ยังเก็บไว้ที่ %2 "
                                    "กรุณาอย่าลบโฟลเดอร์นี้และแจ้งผู้ดูแลระบบ")
                         .arg(outcome.notRecovered.join(QStringLiteral(", ")),
                              outcome.privateFolder);
    }
    if (outcome.failure) {
        sentences << QStringLiteral("ตรวจหาวิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อนไม่สำเร็จ (%1) "
                                    "ไฟล์ทั้งหมดยังอยู่ที่เดิม กรุณาแจ้งผู้ดูแลระบบ")
                         .arg(*outcome.failure);
    }
    return sentences.join(u'\n');
}
