#include "features/record/data/recording_recovery.h"

#include "core/database/sqlite_error.h"
#include "core/errors/app_error.h"
#include "core/json/json.h"
#include "core/logging/app_logger.h"
#include "core/media/video_check.h"
#include "core/media/video_facts.h"
#include "core/media/video_remux.h"
#include "core/storage/file_transfer.h"
#include "core/storage/filed_video_metadata.h"
#include "core/storage/filed_video_place.h"
#include "core/storage/recording_directory.h"
#include "core/storage/recording_storage.h"
#include "core/time/stored_time.h"
#include "features/record/data/recording_journal.h"
#include "features/record/data/recovery_choice.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/domain/overlay_burn_error.h"
#include "features/record/domain/overlay_reports.h"
#include "features/record/domain/tracking_number_validator.h"
#include "features/recordings/data/recording_repository.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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

// `alreadyComplete`: filed and indexed before the crash; only its record was left.
enum class Recovered { nothing, filed, filedWithoutSidebar, alreadyComplete };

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
// record's name), its tracking number when the bytes still hold it, the folder and the station of
// today. What the camera recorded (frame rate, sound, size) its video tells once it is found.
JournalRecord recordInPlaceOf(const FoundRecord& found, const QString& storageFolder,
                              const QString& stationName) {
    JournalRecord record;
    record.path = found.path;
    record.createdAtMicros = found.createdAtMicros;
    record.ownership = found.ownership;
    record.snapshot.storageFolder = storageFolder;
    record.snapshot.stationName = stationName;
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

// A camera that stopped before its first picture left only the file's header: nothing to file.
bool holdsPictures(const QString& path) {
    return !path.isEmpty() && sizeOf(path) > 0 && !holdsNoPicture(path);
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
    const QDir day(filedVideoPlace(root, snapshot.finishedAt, snapshot.trackingNumber).folder);
    for (const QString& name : day.entryList({u'*' + kMetadataSuffix}, QDir::Files)) {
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

// What a video was made from goes only once the filed video, its name and every folder above it
// up to the recordings folder are on the disk: a filing done before a kill may still have been
// only in memory.
void removeFilesAfter(const std::optional<QString>& filedVideo, const QStringList& paths) {
    if (filedVideo && isFile(*filedVideo)) {
        flushFile(*filedVideo);
        // The tracking number's folder, the day, the month, the year and the recordings folder.
        QDir folder = QFileInfo(*filedVideo).absoluteDir();
        for (int level = 0; level < 5; ++level) {
            syncDirectory(folder.absolutePath());
            if (!folder.cdUp()) {
                break;
            }
        }
    }
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        try {
            removeIfPresent(path);
        } catch (...) {
            // A leftover that stays is only a leftover: the video is filed.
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
    const FiledVideoPlace place =
        filedVideoPlace(root, snapshot.finishedAt, snapshot.trackingNumber);
    const QDir day(place.folder);
    if (!day.exists()) {
        return;
    }
    const QString& base = place.baseName;
    for (const QString& name :
         day.entryList({base + u'*' + kFilingPartialSuffix,
                        base + u'*' + kMetadataSuffix + kFilingTemporarySuffix},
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
        if (name.startsWith(QStringLiteral("vantoro_record_")) &&
            name.endsWith(QStringLiteral(".weights"))) {
            // A weight log outlives its record only when a crash came between their removals.
            if (!dir.exists(name.chopped(8) + QStringLiteral(".json"))) {
                QFile::remove(entry.absoluteFilePath());
            }
            continue;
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
        Situation at = co_await lookAt(std::move(record), nextCreatedAtMicros, text);
        const RecoveryStep step = co_await decide(at);
        switch (step) {
        case RecoveryStep::indexFiledVideo: {
            const bool inserted =
                co_await index(recordingFromMetadata(*at.filed, at.record.snapshot));
            const bool wasIndexed = !inserted;
            at.record.filedPath = at.filed;
            co_await finish(at.record, at.leftovers);
            if (wasIndexed) {
                // Its stop had ended but for the removal of its record: nothing was recovered.
                co_return Recovered::alreadyComplete;
            }
            co_return filedVideoFormOf(*at.filed) == FiledVideoForm::unburned
                ? Recovered::filedWithoutSidebar
                : Recovered::filed;
        }
        case RecoveryStep::failNoPlayableVideo:
            throw FileSystemError(QStringLiteral("No playable video of this recording."),
                                  d_.journal->folder());
        case RecoveryStep::dropEmptyRecording:
            co_await finish(at.record, at.leftovers);
            co_return Recovered::nothing;
        default:
            break;
        }
        FiledVideoForm form = FiledVideoForm::evidence;
        const QString source = co_await videoToFile(step, at, form);
        if (at.findings.text == RecordText::lost) {
            co_await describeFromVideo(step, at.record.snapshot, source);
        }
        co_await fileAndIndex(at.record, at.root, source, form, at.leftovers);
        co_return form == FiledVideoForm::unburned ? Recovered::filedWithoutSidebar
                                                   : Recovered::filed;
    }

private:
    // One interrupted recording as the disk shows it.
    struct Situation {
        JournalRecord record;
        QString root;
        CameraFiles camera;
        // Where the burn writes: beside the camera file the record names (gone once the burned
        // copy was checked), else beside the one found.
        QString burnedBeside;
        std::optional<QString> filed;
        // Removed once the video is filed and indexed.
        QStringList leftovers;
        RecoveryFindings findings;
    };

    QCoro::Task<Situation> lookAt(JournalRecord record, std::int64_t nextCreatedAtMicros,
                                  RecordText text) {
        Situation at;
        at.camera = co_await QtConcurrent::run(findCameraFiles, d_.journal->folder(), record,
                                               nextCreatedAtMicros);
        completeTimes(record, at.camera);
        at.root = co_await ensureRecordingDirectory(record.snapshot.storageFolder);
        const QString cameraBase = record.cameraFile.value_or(at.camera.video);
        at.burnedBeside =
            cameraBase.isEmpty() ? QString() : cameraBase + QStringLiteral(".overlay.mp4");
        at.leftovers = at.camera.all;
        if (record.videoFile) {
            at.leftovers << *record.videoFile;
        }
        at.leftovers << at.burnedBeside;
        if (record.filedPath && isFile(*record.filedPath)) {
            at.filed = record.filedPath;
        } else {
            at.filed = co_await QtConcurrent::run(findFiledVideo, at.root, record.snapshot);
        }
        const QStringList& all = at.camera.all;
        at.findings = {
            .filedVideo = at.filed.has_value(),
            .stage = record.stage,
            .burnedCopy = record.videoFile && isFile(*record.videoFile),
            .cameraVideo = holdsPictures(at.camera.video),
            .burnedBeside = isFile(at.burnedBeside),
            .anyVideo = std::any_of(all.cbegin(), all.cend(),
                                    [](const QString& path) {
                                        return path.endsWith(QStringLiteral(".mp4")) &&
                                               holdsPictures(path);
                                    }),
            .text = text,
        };
        at.record = std::move(record);
        co_return at;
    }

    // Asks ffprobe about the files the choice depends on, one by one, until it is made.
    QCoro::Task<RecoveryStep> decide(Situation& at) {
        RecoveryFindings& found = at.findings;
        for (;;) {
            const RecoveryStep step = nextRecoveryStep(found);
            if (step == RecoveryStep::checkBurnedCopy) {
                found.burnedCopyCheck = co_await check(*at.record.videoFile);
            } else if (step == RecoveryStep::checkCameraVideo) {
                found.cameraVideoCheck = co_await check(at.camera.video);
            } else if (step == RecoveryStep::checkBurnedBeside) {
                found.burnedBesideCheck = co_await check(at.burnedBeside);
            } else {
                co_return step;
            }
        }
    }

    // The video the step files, made when it must be (an ordinary copy, a new burn).
    QCoro::Task<QString> videoToFile(RecoveryStep step, Situation& at, FiledVideoForm& form) {
        // Copied first: a co_return of what the situation holds would move it out.
        if (step == RecoveryStep::fileBurnedCopy) {
            const QString burnedCopy = *at.record.videoFile;
            co_return burnedCopy;
        }
        if (step == RecoveryStep::fileBurnedBeside) {
            const QString burnedBeside = at.burnedBeside;
            co_return burnedBeside;
        }
        if (step == RecoveryStep::fileCameraVideoUnburned) {
            // Without its record the sidebar's texts are gone: what the camera wrote is filed.
            const QString source = co_await ordinaryCopy(at.camera.video);
            form = FiledVideoForm::unburned;
            at.leftovers << source;
            co_return source;
        }
        co_return co_await burnAgain(at.record.snapshot, at.camera.video, form, at.leftovers);
    }

    // A recording cut short while recording or stopping ends when the camera stopped writing.
    static void completeTimes(JournalRecord& record, const CameraFiles& camera) {
        RecordingSnapshot& snapshot = record.snapshot;
        if (!snapshot.finishedAt.isValid() && !camera.video.isEmpty()) {
            snapshot.finishedAt = QFileInfo(camera.video).lastModified();
        }
        if (!snapshot.startedAt.isValid()) {
            snapshot.startedAt = QDateTime::fromMSecsSinceEpoch(record.createdAtMicros / 1000);
        }
    }

    // The camera's video burned again; when the burn cannot be redone, the camera's video as it
    // is (`form` then says so). What either leaves is added to the leftovers.
    QCoro::Task<QString> burnAgain(RecordingSnapshot snapshot, QString cameraVideo,
                                   FiledVideoForm& form, QStringList& leftovers) {
        // A burned copy begun before the crash is never written over: it may still be open in a
        // process that outlived the program.
        QFile::remove(cameraVideo + QStringLiteral(".overlay.mp4"));
        QString source;
        try {
            source =
                co_await d_.overlay->burnEvidenceOverlay(overlayRequestOf(snapshot, cameraVideo));
        } catch (const OverlayBurnError&) {
            source.clear();
        }
        if (source.isEmpty()) {
            for (const QString& report :
                 {kStageReportName, kFfmpegReportName, kTimelineFallbackReportName}) {
                leftovers << overlayReportPath(cameraVideo, report);
            }
            source = co_await ordinaryCopy(cameraVideo);
            form = FiledVideoForm::unburned;
        }
        leftovers << source;
        co_return source;
    }

    // Files the video the way a stop does, notes it in the record, indexes it and clears up.
    QCoro::Task<> fileAndIndex(JournalRecord record, QString root, QString source,
                               FiledVideoForm form, QStringList leftovers) {
        RecordingSnapshot& snapshot = record.snapshot;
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
    }

    // A record that cannot be read lost what the camera was set to: the video says what it holds.
    // A burned copy is wider than the camera's picture by its sidebar, so only the camera's own
    // video gives the size.
    QCoro::Task<> describeFromVideo(RecoveryStep step, RecordingSnapshot& snapshot, QString video) {
        QString ffprobe;
        try {
            ffprobe = d_.locator.ffprobePath();
        } catch (...) {
            co_return;
        }
        const std::optional<VideoFacts> facts = co_await probeVideoFacts(ffprobe, video);
        if (!facts) {
            co_return;
        }
        snapshot.fps = facts->framesPerSecond;
        snapshot.audioEnabled = facts->hasSound;
        if (step == RecoveryStep::fileCameraVideoUnburned && facts->width > 0 &&
            facts->height > 0) {
            snapshot.resolutionWidth = facts->width;
            snapshot.resolutionHeight = facts->height;
        }
    }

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

    // An index row already there counts as indexed; false then.
    QCoro::Task<bool> index(Recording recording) {
        try {
            co_await d_.repository->insert(std::move(recording));
        } catch (const SqliteError& error) {
            if (error.code() != SQLITE_CONSTRAINT_UNIQUE &&
                error.code() != SQLITE_CONSTRAINT_PRIMARYKEY) {
                throw;
            }
            co_return false;
        }
        co_return true;
    }

    // The video is filed and indexed: what it was made from goes, then its record.
    QCoro::Task<> finish(JournalRecord record, QStringList leftovers) {
        leftovers.removeAll(record.filedPath.value_or(QString()));
        co_await QtConcurrent::run(removeFilesAfter, record.filedPath, leftovers);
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
        const std::int64_t startedAtMicros = QDateTime::currentMSecsSinceEpoch() * 1000;
        const std::vector<FoundRecord> found = co_await QtConcurrent::run(claimRecords, journal);
        const QString storageFolder = dependencies.storageFolder;
        const QString stationName = dependencies.stationName;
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
                entry.record ? *entry.record : recordInPlaceOf(entry, storageFolder, stationName);
            const QString tracking = shownTrackingNumber(record.snapshot.trackingNumber);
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
            // A record whose texts are lost is not held: its video is filed as it is, which only
            // the start's own road does.
            const std::optional<HeldVideoFolder> problem =
                failure && text == RecordText::read ? heldVideoFolderOf(failure) : std::nullopt;
            if (problem) {
                // Filed in this session once the folder takes it; only files made before this
                // start can be its own.
                allSafe = false;
                outcome.held.push_back(HeldVideo{
                    .record = record,
                    .heldAtMicros = std::min(next, startedAtMicros),
                    .problem = problem,
                });
                if (logger) {
                    logger->warning(
                        QStringLiteral("An interrupted recording of %1 is held: its folder %2 "
                                       "cannot take it now")
                            .arg(tracking, problem->folder));
                }
            } else if (failure) {
                allSafe = false;
                outcome.notRecovered << tracking;
                if (logger) {
                    logger->error(QStringLiteral("An interrupted recording could not be finished"),
                                  failure);
                }
            } else if (result != Recovered::nothing && result != Recovered::alreadyComplete) {
                outcome.recovered << tracking;
                if (text == RecordText::lost) {
                    outcome.unreadable << tracking;
                } else if (result == Recovered::filedWithoutSidebar) {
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

std::optional<HeldVideoFolder> heldVideoFolderOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        if (error.problem() == FileSystemProblem::noSpace) {
            const QFileInfo path(error.path());
            return HeldVideoFolder{path.isDir() || error.path().isEmpty() ? error.path()
                                                                          : path.absolutePath(),
                                   HeldVideoCause::diskFull};
        }
        if (error.problem() == FileSystemProblem::recordingFolderUnusable) {
            return HeldVideoFolder{error.path(), HeldVideoCause::folderNotWritable};
        }
    } catch (...) {
    }
    return std::nullopt;
}

QCoro::Task<> fileHeldRecording(RecordingRecoveryDependencies dependencies, JournalRecord record,
                                std::int64_t heldAtMicros) {
    Recovery recovery(std::move(dependencies));
    co_await recovery.recoverOne(std::move(record), heldAtMicros, RecordText::read);
}

QString recoveryNotice(const RecoveryOutcome& outcome) {
    QStringList sentences;
    // A recording whose record could not be read is told once, by its own sentence.
    QStringList recovered = outcome.recovered;
    for (const QString& tracking : outcome.unreadable) {
        recovered.removeOne(tracking);
    }
    if (!recovered.isEmpty()) {
        sentences << QStringLiteral("กู้คืนวิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อนและบันทึกเรียบร้อยแล้ว: ") +
                         recovered.join(QStringLiteral(", "));
    }
    if (!outcome.withoutSidebar.isEmpty()) {
        sentences << QStringLiteral("วิดีโอของ %1 บันทึกโดยไม่มีแถบข้อมูล เพราะใส่แถบข้อมูลไม่สำเร็จ")
                         .arg(outcome.withoutSidebar.join(QStringLiteral(", ")));
    }
    if (!outcome.unreadable.isEmpty()) {
        sentences << QStringLiteral("อ่านข้อมูลการอัดวิดีโอที่ค้างของ %1 ไม่ได้ "
                                    "จึงบันทึกวิดีโอที่กล้องอัดไว้ตามที่เป็นอยู่ โดยไม่มีแถบข้อมูล")
                         .arg(outcome.unreadable.join(QStringLiteral(", ")));
    }
    if (!outcome.held.empty()) {
        QStringList trackingNumbers;
        QStringList full;
        QStringList notWritable;
        for (const HeldVideo& held : outcome.held) {
            trackingNumbers << shownTrackingNumber(held.record.snapshot.trackingNumber);
            QStringList& folders =
                held.problem && held.problem->cause == HeldVideoCause::folderNotWritable
                    ? notWritable
                    : full;
            const QString folder = held.problem ? held.problem->folder : QString();
            if (!folders.contains(folder)) {
                folders << folder;
            }
        }
        QStringList causes;
        if (!full.isEmpty()) {
            causes << QStringLiteral("พื้นที่ดิสก์เต็ม (โฟลเดอร์ %1)").arg(full.join(QStringLiteral(", ")));
        }
        if (!notWritable.isEmpty()) {
            causes << QStringLiteral("เขียนไฟล์ลงโฟลเดอร์ %1 ไม่ได้ (โฟลเดอร์อ่านได้อย่างเดียวหรือใช้งานไม่ได้)")
                          .arg(notWritable.join(QStringLiteral(", ")));
        }
        sentences << QStringLiteral("วิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อนของ %1 ยังบันทึกไม่ได้ เพราะ%2 "
                                    "วิดีโอยังเก็บไว้ และจะบันทึกให้เองเมื่อแก้ไขแล้ว")
                         .arg(trackingNumbers.join(QStringLiteral(", ")),
                              causes.join(QStringLiteral(" และ")));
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

QString heldVideosFiledNotice(const QStringList& trackingNumbers) {
    QStringList named;
    for (const QString& tracking : trackingNumbers) {
        named << shownTrackingNumber(tracking);
    }
    return QStringLiteral("บันทึกวิดีโอที่เก็บไว้รอบันทึกเรียบร้อยแล้ว: ") + named.join(QStringLiteral(", "));
}
