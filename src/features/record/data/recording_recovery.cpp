#include "features/record/data/recording_recovery.h"

#include "core/async/time_limit.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {

// The camera's files: "vantoro_capture_<µs>_<n>.recording.mp4" while it records (fragmented),
// "vantoro_capture_<µs>_<n>.mp4" once the stop made it ordinary, "vantoro_camera_<µs>.mp4" when
// the capture handed back bytes; and what is made of them: a burned copy adds ".overlay.mp4", an
// ordinary copy of a cut-off file ".remux.mp4". Any of them may be all that is left.
const QRegularExpression kCameraFile(
    QStringLiteral("^(vantoro_(?:capture|camera)_(\\d+)(?:_\\d+)?)((?:\\.recording)?\\.mp4)"
                   "((?:\\.remux\\.mp4|\\.overlay\\.mp4)*)$"));
const QString kBurnedSuffix = QStringLiteral(".overlay.mp4");
const QString kRemuxSuffix = QStringLiteral(".remux.mp4");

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
            try {
                removeIfPresent(RecordingJournal::lockPathOf(entry.path));
            } catch (...) {
                // Only a leftover; the sweep tries again.
            }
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
    // Such a record is never written again, so its video gets the same uuid at every start: a
    // video filed by an earlier start whose row is missing is found by it and indexed, never filed
    // a second time.
    static const QUuid kUnreadableRecords(QStringLiteral("{6d1f0c3a-2e57-4b8e-9a41-7c5b2d3e8f90}"));
    record.snapshot.uuid = QUuid::createUuidV5(kUnreadableRecords, QFileInfo(found.path).fileName())
                               .toString(QUuid::WithoutBraces);
    const QString tracking = salvagedText(found.remains, "trackingNumber");
    if (TrackingNumberValidator::normalize(tracking) == tracking) {
        record.snapshot.trackingNumber = tracking;
    }
    return record;
}

struct CameraFiles {
    // The video to burn: the file still being written when the crash came wins over its ordinary
    // copy, which the stop deletes only once that copy is checked; the remux copy of the file
    // being written only when that file is gone.
    QString video;
    // The newest burned copy of any of the camera's files, whatever the record names.
    QString burnedBeside;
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

// The newest of the burned copies that are there.
QString newestFile(const QStringList& candidates) {
    QString newest;
    for (const QString& path : candidates) {
        if (isFile(path) && (newest.isEmpty() ||
                             QFileInfo(path).lastModified() > QFileInfo(newest).lastModified())) {
            newest = path;
        }
    }
    return newest;
}

// The camera files of one recording and every copy made of them: those of the camera file the
// record names, or of the newest camera made after the record and before the next one. The
// files are found by their names, so a copy that the record never came to name is found too.
CameraFiles findCameraFiles(const QString& folder, const JournalRecord& record,
                            std::int64_t nextCreatedAtMicros) {
    CameraFiles files;
    const QDir dir(folder);
    QString stem;
    const bool namedHere = record.cameraFile && QFileInfo(*record.cameraFile).absolutePath() ==
                                                    QFileInfo(folder).absoluteFilePath();
    if (namedHere) {
        const auto match = kCameraFile.match(QFileInfo(*record.cameraFile).fileName());
        stem = match.hasMatch() ? match.captured(1) : QString();
        if (isFile(*record.cameraFile)) {
            files.video = *record.cameraFile;
        }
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
    QStringList burned;
    if (record.cameraFile) {
        burned << *record.cameraFile + kBurnedSuffix;
    }
    if (stem.isEmpty()) {
        if (record.cameraFile && isFile(*record.cameraFile)) {
            files.all << *record.cameraFile;
        }
        files.burnedBeside = newestFile(burned);
        files.all << files.burnedBeside;
        files.all.removeAll(QString());
        return files;
    }
    const QString live = dir.filePath(stem + QStringLiteral(".recording.mp4"));
    const QString ordinary = dir.filePath(stem + QStringLiteral(".mp4"));
    const QString remuxed = live + kRemuxSuffix;
    if (files.video.isEmpty()) {
        for (const QString& candidate : {live, ordinary, remuxed}) {
            if (isFile(candidate)) {
                files.video = candidate;
                break;
            }
        }
    }
    burned << live + kBurnedSuffix << ordinary + kBurnedSuffix << remuxed + kBurnedSuffix;
    files.burnedBeside = newestFile(burned);
    // Only the stem followed by a dot: "…_1" must not take the files of "…_10".
    for (const QString& name :
         dir.entryList({stem + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        files.all << dir.filePath(name);
    }
    return files;
}

// The filed video of this recording, found by its uuid in the metadata files of its day folder.
std::optional<QString> findFiledVideoIn(const QString& folder, const QString& uuid) {
    const QDir day(folder);
    if (!day.exists()) {
        return std::nullopt;
    }
    for (const QString& name : day.entryList({u'*' + kMetadataSuffix}, QDir::Files)) {
        QFile file(day.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        try {
            const Json metadata = Json::parse(file.readAll().toStdString());
            if (readText(metadata, "uuid", QString()) == uuid) {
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

// A record cut off while recording has no end time: its video is filed in the day folder of
// whatever day it ended, from the day it began to today (a recording can run for hours, and the
// program may have been closed for days before the filing).
std::optional<QString> findFiledVideo(const QStringList& roots, const RecordingSnapshot& snapshot,
                                      std::int64_t createdAtMicros) {
    if (snapshot.uuid.isEmpty()) {
        return std::nullopt;
    }
    QList<QDate> days;
    if (snapshot.finishedAt.isValid()) {
        days << snapshot.finishedAt.date();
    }
    const QDate today = QDate::currentDate();
    QDate day = snapshot.startedAt.isValid()
                    ? snapshot.startedAt.date()
                    : QDateTime::fromMSecsSinceEpoch(createdAtMicros / 1000).date();
    constexpr int kMostDays = 400;
    for (int n = 0; day.isValid() && day <= today && n < kMostDays; ++n, day = day.addDays(1)) {
        if (!days.contains(day)) {
            days << day;
        }
    }
    for (const QString& root : roots) {
        for (const QDate& date : days) {
            const QString folder =
                filedVideoPlace(root, QDateTime(date, QTime(12, 0)), snapshot.trackingNumber)
                    .folder;
            if (auto video = findFiledVideoIn(folder, snapshot.uuid)) {
                return video;
            }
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

// Removes a leftover; one that stays is only a leftover.
void removeLeftoverFile(const QString& path) {
    try {
        removeIfPresent(path);
    } catch (...) {
    }
}

// The burned copy beside the camera's video, when there is one, takes a name of its own that no
// burn writes to; its new name, or empty when there was none.
QString setAsideBurnedCopy(const QString& cameraVideo) {
    const QString burned = cameraVideo + kBurnedSuffix;
    if (!pathTaken(burned)) {
        return {};
    }
    const QString aside =
        burned + QStringLiteral(".earlier-%1.mp4").arg(QDateTime::currentMSecsSinceEpoch() * 1000);
    moveFile(burned, aside, ExistingTarget::Keep);
    return aside;
}

// What a filing cut short leaves in the day folder: ".partial" copies and ".tmp" metadata, and a
// video moved to its name whose metadata was never written (a copy of the source, which is still
// there and is filed again). Looked for in every folder a filing of it may have been made in, so
// that a filing that failed in one folder leaves no second copy there once it is filed in
// another.
void removeUnfinishedFilings(const QStringList& roots, const RecordingSnapshot& snapshot,
                             const QString& source) {
    if (!snapshot.finishedAt.isValid()) {
        return;
    }
    for (const QString& root : roots) {
        const FiledVideoPlace place =
            filedVideoPlace(root, snapshot.finishedAt, snapshot.trackingNumber);
        const QDir day(place.folder);
        if (!day.exists()) {
            continue;
        }
        const QString& base = place.baseName;
        for (const QString& name :
             day.entryList({base + u'*' + kFilingPartialSuffix,
                            base + u'*' + kMetadataSuffix + kFilingTemporarySuffix},
                           QDir::Files | QDir::Hidden)) {
            removeLeftoverFile(day.filePath(name));
        }
        for (const QString& name : day.entryList({base + QStringLiteral("*.mp4")}, QDir::Files)) {
            const QString video = day.filePath(name);
            if (!QFileInfo::exists(metadataPathOfVideo(video)) && sizeOf(video) == sizeOf(source)) {
                removeLeftoverFile(video);
            }
        }
    }
}

// Burn-in work folders, capture logs, half-written records, empty files and the locks of records
// already gone: nothing in them is evidence.
void sweepPrivateFolder(std::shared_ptr<RecordingJournal> journal) {
    const QString folder = journal->folder();
    journal->removeAbandonedLocks();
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
                removeLeftoverFile(entry.absoluteFilePath());
            }
            continue;
        }
        if (entry.size() == 0 || name.endsWith(QStringLiteral(".log")) ||
            name.endsWith(QStringLiteral(".json.tmp"))) {
            removeLeftoverFile(entry.absoluteFilePath());
        }
    }
}

template <class T>
QCoro::Task<T> awaited(QFuture<T> future) {
    co_return co_await future;
}

// The folders asked something that has not answered yet (on the interface thread only).
QSet<QString>& foldersAwaited() {
    static QSet<QString> folders;
    return folders;
}

// The step, with its folder among those awaited until it ends, however late.
template <class T>
QCoro::Task<T> awaitedFolder(QString folder, QCoro::Task<T> step) {
    foldersAwaited().insert(folder);
    const auto answered = qScopeGuard([folder] { foldersAwaited().remove(folder); });
    co_return co_await std::move(step);
}

// A record cut short keeps what the recovery knows before it makes anything from the camera's
// files: the next fault (a full disk, a kill) then finds the same recording.
JournalRecord readRecordAt(std::shared_ptr<RecordingJournal> journal, QString path) {
    return journal->read(path);
}

// The record held in memory, with what only its copy on the disk names added: a later stage, a
// file it does not name yet.
JournalRecord withWhatOnlyTheDiskSays(JournalRecord held, const JournalRecord& onDisk) {
    if (static_cast<int>(onDisk.stage) > static_cast<int>(held.stage)) {
        held.stage = onDisk.stage;
    }
    const auto keep = [](std::optional<QString>& mine, const std::optional<QString>& theirs) {
        if (!mine && theirs) {
            mine = theirs;
        }
    };
    keep(held.cameraFile, onDisk.cameraFile);
    keep(held.videoFile, onDisk.videoFile);
    keep(held.filedPath, onDisk.filedPath);
    return held;
}

class Recovery {
public:
    explicit Recovery(RecordingRecoveryDependencies dependencies)
        : d_(std::move(dependencies)) {}

    // The one place where what became of a try is decided: filed (with or without the
    // sidebar), saved already, dropped, or held again with why and where its video is. A failure
    // that is no passing cause (a video ffprobe cannot vouch for, a broken file) is held again
    // too, `passing` false: the start leaves such a record for the administrator.
    struct Attempt {
        HeldFilingResult result;
        std::exception_ptr failure;
        bool passing = false;
    };

    QCoro::Task<Attempt> attempt(JournalRecord record, std::int64_t nextCreatedAtMicros,
                                 RecordText text) {
        Attempt tried;
        filedPath_.clear();
        failedAtIndex_ = false;
        heldProblem_.reset();
        notCleaned_.reset();
        lastRecord_ = record;
        movedInto_.reset();
        answerSpent_ = std::chrono::milliseconds(0);
        try {
            tried.result.outcome = co_await recoverOne(record, nextCreatedAtMicros, text);
        } catch (...) {
            tried.failure = std::current_exception();
        }
        tried.result.record = lastRecord_;
        tried.result.notCleaned = notCleaned_;
        if (tried.failure) {
            tried.result.outcome = RecoveryEnd::heldAgain;
            tried.result.problem = passingProblemOf(tried.failure);
            tried.result.location = whereVideoIs();
            tried.passing = tried.result.problem.has_value() || filedButNotIndexed();
        } else {
            tried.result.location = whereVideoIs();
        }
        co_return tried;
    }

    // The recordings folder the last recording tried went into instead of its own; none when it
    // kept its own.
    std::optional<QString> movedInto() const { return movedInto_; }

private:
    QCoro::Task<RecoveryEnd> recoverOne(JournalRecord record, std::int64_t nextCreatedAtMicros,
                                        RecordText text) {
        Situation at = co_await lookAt(std::move(record), nextCreatedAtMicros, text);
        lastRecord_ = at.record;
        const RecoveryStep step = co_await decide(at);
        switch (step) {
        case RecoveryStep::indexFiledVideo: {
            filedPath_ = *at.filed;
            const bool inserted =
                co_await index(recordingFromMetadata(*at.filed, at.record.snapshot));
            at.record.filedPath = at.filed;
            lastRecord_ = at.record;
            co_await finishFiled(at.record, at.leftovers);
            if (!inserted) {
                // Its stop (or an earlier recovery) had ended but for the removal of its record.
                co_return RecoveryEnd::alreadySaved;
            }
            co_return filedVideoFormOf(*at.filed) == FiledVideoForm::unburned
                ? RecoveryEnd::filedWithoutSidebar
                : RecoveryEnd::filed;
        }
        case RecoveryStep::holdForFiledVideo:
            // Never dropped nor filed a second time: the folder is waited for.
            filedPath_ = at.record.filedPath.value_or(QString());
            heldProblem_ = HeldVideoFolder{at.filedFolder, HeldVideoCause::filedFolderAway};
            throw FileSystemError(QStringLiteral("The filed video cannot be reached."),
                                  at.filedFolder);
        case RecoveryStep::failNoPlayableVideo:
            throw FileSystemError(QStringLiteral("No playable video of this recording."),
                                  d_.journal->folder());
        case RecoveryStep::dropEmptyRecording:
            co_await finish(at.record, at.leftovers);
            co_return RecoveryEnd::dropped;
        default:
            break;
        }
        if (text == RecordText::read) {
            co_await noteCameraFile(at);
        }
        FiledVideoForm form = FiledVideoForm::evidence;
        const QString source = co_await videoToFile(step, at, form);
        if (at.findings.text == RecordText::lost) {
            co_await describeFromVideo(step, at.record.snapshot, source);
        }
        co_await fileAndIndex(at.record, at.root, at.roots, source, form, at.leftovers, text);
        co_return form == FiledVideoForm::unburned ? RecoveryEnd::filedWithoutSidebar
                                                   : RecoveryEnd::filed;
    }

    // Where the video of the last recording tried is now: filed in a recordings folder (only
    // its row missing), else still in the private folder.
    QString whereVideoIs() const {
        return filedPath_.isEmpty() ? d_.journal->folder() : filedPath_;
    }

    // What keeps the last recording tried from being filed for now; none when that is no passing
    // cause.
    std::optional<HeldVideoFolder> passingProblemOf(const std::exception_ptr& failure) const {
        if (heldProblem_) {
            return heldProblem_;
        }
        if (auto folder = heldVideoFolderOf(failure)) {
            return folder;
        }
        if (failedAtIndex_) {
            return HeldVideoFolder{filedPath_, HeldVideoCause::databaseUnavailable};
        }
        return std::nullopt;
    }

    // A video filed but not indexed is held whatever failed: trying again only indexes it.
    bool filedButNotIndexed() const { return !filedPath_.isEmpty(); }

    // One interrupted recording as the disk shows it.
    struct Situation {
        JournalRecord record;
        QString root;
        // Every recordings folder its video may be filed in already (its own, the current one).
        QStringList roots;
        // The folder its filed video is in, when the record says it was filed.
        QString filedFolder;
        CameraFiles camera;
        // The newest burned copy of the camera's files, whichever the record names.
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
        const bool filedNamed = record.stage == JournalStage::filed || record.filedPath;
        at.filedFolder = filedFolderOf(record);
        if (filedNamed) {
            // Nothing is filed again: its folders are only looked in, never made (a folder
            // made in place of an unplugged drive would hide the drive when it comes back).
            at.roots = co_await existingRoots(record);
        } else {
            at.root = co_await rootFor(record, text, at.roots);
        }
        at.burnedBeside = at.camera.burnedBeside;
        at.leftovers = at.camera.all;
        if (record.videoFile) {
            at.leftovers << *record.videoFile;
        }
        at.leftovers << at.burnedBeside;
        if (record.filedPath && isFile(*record.filedPath)) {
            at.filed = record.filedPath;
        } else if (!at.roots.isEmpty()) {
            at.filed = co_await answerFrom(
                at.roots.join(QStringLiteral(", ")),
                awaited(QtConcurrent::run(findFiledVideo, at.roots, record.snapshot,
                                          record.createdAtMicros)));
        }
        QStringList all = at.camera.all;
        if (record.videoFile) {
            all << *record.videoFile;
        }
        at.findings = {
            .filedVideo = at.filed.has_value(),
            .filedNamed = filedNamed,
            .stage = record.stage,
            .burnedCopy = record.videoFile && isFile(*record.videoFile),
            .cameraVideo = holdsPictures(at.camera.video),
            .burnedBeside = isFile(at.burnedBeside),
            // A burned or remuxed copy is as much a video of the recording as the camera's.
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

    // The folder where the record says its video was filed: its recordings folder when the
    // filed video is in it, else the filed video's own folder.
    static QString filedFolderOf(const JournalRecord& record) {
        const QString own = record.snapshot.storageFolder;
        if (!record.filedPath) {
            return own;
        }
        if (!own.isEmpty() && record.filedPath->startsWith(QDir::cleanPath(own) + u'/')) {
            return QDir::cleanPath(own);
        }
        return QFileInfo(*record.filedPath).absolutePath();
    }

    // The record's recordings folder and the current one, those that are there.
    QCoro::Task<QStringList> existingRoots(const JournalRecord& record) {
        QStringList roots;
        const QStringList folders{record.snapshot.storageFolder, d_.storageFolder};
        for (const QString& folder : folders) {
            try {
                const QString root = co_await resolveRecordingRoot(folder);
                if (!roots.contains(root) && QFileInfo(root).isDir()) {
                    roots << root;
                }
            } catch (...) {
            }
        }
        co_return roots;
    }

    // The record is written as it is now; what it says is kept for the next try also when the
    // write fails.
    QCoro::Task<> writeRecord(const JournalRecord& record) {
        lastRecord_ = record;
        co_await d_.journal->write(record);
    }

    // The recordings folder the record names; when that one cannot take files (not there, not
    // writable) and another folder is the recordings folder now, that one, and the record says
    // so from then on. `roots` gets every folder where its video may be filed already.
    QCoro::Task<QString> rootFor(JournalRecord& record, RecordText text, QStringList& roots) {
        std::exception_ptr ownFailure;
        QString root;
        try {
            root = co_await answerFrom(record.snapshot.storageFolder,
                                       ensureFolder(record.snapshot.storageFolder));
            roots << root;
        } catch (...) {
            ownFailure = std::current_exception();
        }
        const bool otherFolder = record.snapshot.storageFolder != d_.storageFolder;
        if (otherFolder) {
            try {
                const QString current =
                    co_await answerFrom(d_.storageFolder, ensureFolder(d_.storageFolder));
                if (!roots.contains(current)) {
                    roots << current;
                }
            } catch (...) {
            }
        }
        if (!ownFailure) {
            co_return root;
        }
        const std::optional<HeldVideoFolder> ownProblem = heldVideoFolderOf(ownFailure);
        // A folder that does not answer may hold the video filed already: only a record that
        // never came to be filed goes elsewhere.
        const bool mayBeFiledThere = record.stage == JournalStage::filed || record.filedPath;
        if (!otherFolder || roots.isEmpty() || !ownProblem ||
            (ownProblem->cause == HeldVideoCause::folderNotAnswering && mayBeFiledThere)) {
            std::rethrow_exception(ownFailure);
        }
        co_await moveToCurrentFolder(record, text);
        const QString current = roots.front();
        co_return current;
    }

    // The record's recordings folder cannot take the video: it goes into the current one.
    QCoro::Task<> moveToCurrentFolder(JournalRecord& record, RecordText text) {
        if (d_.logger) {
            const auto named = [](const QString& folder) {
                return folder.isEmpty() ? QStringLiteral("(the default folder)") : folder;
            };
            d_.logger->warning(QStringLiteral("The recordings folder %1 of %2 cannot take its "
                                              "video; it is filed in %3")
                                   .arg(named(record.snapshot.storageFolder),
                                        record.snapshot.trackingNumber, named(d_.storageFolder)));
        }
        record.snapshot.storageFolder = d_.storageFolder;
        movedInto_ = d_.storageFolder;
        if (text == RecordText::read) {
            co_await writeRecord(record);
        }
    }

    // The record names the camera file and the end time before anything is made of them, so
    // that what is made is found again after the next fault.
    QCoro::Task<> noteCameraFile(Situation& at) {
        JournalRecord& record = at.record;
        if (!record.cameraFile && !at.camera.video.isEmpty()) {
            record.cameraFile = at.camera.video;
        }
        co_await writeRecord(record);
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
        co_return co_await burnAgain(at.record, at.camera.video, form, at.leftovers);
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
    // is (`form` then says so). What either leaves is added to the leftovers. The camera's file
    // stays until the video is filed and indexed; the burned copy is in the record before that.
    QCoro::Task<QString> burnAgain(JournalRecord& record, QString cameraVideo, FiledVideoForm& form,
                                   QStringList& leftovers) {
        // A burned copy made before is never written over nor removed before a new one is proven
        // playable: it may still be open in a process that outlived the program, and ffprobe may
        // have been wrong about it. It is set aside under a name of its own, a leftover from then.
        const QString earlier = co_await QtConcurrent::run(setAsideBurnedCopy, cameraVideo);
        if (!earlier.isEmpty()) {
            leftovers << earlier;
        }
        QString source;
        EvidenceOverlayRequest request = overlayRequestOf(record.snapshot, cameraVideo);
        request.cameraFileAfterBurn = CameraFileAfterBurn::kept;
        try {
            source = co_await d_.overlay->burnEvidenceOverlay(std::move(request));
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
        } else if (source != cameraVideo && d_.journal && !record.path.isEmpty()) {
            record.stage = JournalStage::burned;
            record.videoFile = source;
            co_await writeRecord(record);
            // Only a burned copy proven playable is filed, and only then does anything it was
            // made from go: a check without an answer leaves both with the record.
            if (co_await check(source) != VideoCheck::playable) {
                throw FileSystemError(QStringLiteral("The burned video could not be checked."),
                                      source);
            }
        }
        leftovers << source;
        co_return source;
    }

    // Files the video the way a stop does, notes it in the record, indexes it and clears up.
    // When the record's recordings folder turns out full or unwritable and another folder is the
    // recordings folder now, the video goes there.
    QCoro::Task<> fileAndIndex(JournalRecord record, QString root, QStringList roots,
                               QString source, FiledVideoForm form, QStringList leftovers,
                               RecordText text) {
        RecordingSnapshot& snapshot = record.snapshot;
        if (!snapshot.finishedAt.isValid()) {
            snapshot.finishedAt = QFileInfo(source).lastModified();
        }
        std::exception_ptr failure;
        Recording recording;
        try {
            recording = co_await fileVideo(root, roots, snapshot, source, form);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (snapshot.storageFolder == d_.storageFolder || !heldVideoFolderOf(failure)) {
                std::rethrow_exception(failure);
            }
            const QString current =
                co_await answerFrom(d_.storageFolder, ensureFolder(d_.storageFolder));
            co_await moveToCurrentFolder(record, text);
            // What the failed filing left in its folder goes before the video is filed here.
            if (!roots.contains(root)) {
                roots << root;
            }
            if (!roots.contains(current)) {
                roots << current;
            }
            recording = co_await fileVideo(current, roots, snapshot, source, form);
        }
        filedPath_ = recording.localPath;
        record.stage = JournalStage::filed;
        record.filedPath = recording.localPath;
        co_await writeRecord(record);
        co_await index(recording);
        co_await finishFiled(record, leftovers);
    }

    QCoro::Task<Recording> fileVideo(QString root, QStringList roots, RecordingSnapshot snapshot,
                                     QString source, FiledVideoForm form) {
        if (!roots.contains(root)) {
            roots << root;
        }
        co_await QtConcurrent::run(removeUnfinishedFilings, roots, snapshot, source);
        RecordingFinalizeRequest filing = finalizeRequestOf(snapshot, source);
        filing.form = form;
        co_return co_await d_.storage->finalize(std::move(filing));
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
        co_return co_await answerFor(path, checkFinishedVideo(ffprobe, path));
    }

    QCoro::Task<QString> ensureFolder(QString storageFolder) {
        return d_.ensureFolder ? d_.ensureFolder(std::move(storageFolder))
                               : ensureRecordingDirectory(std::move(storageFolder));
    }

    // What is left of the record's time for answers; each wait gets at least a tenth of it, so
    // that another folder can still answer after one that stalled.
    std::chrono::milliseconds answerTimeLeft() const {
        return std::max(d_.answerLimit / 10, d_.answerLimit - answerSpent_);
    }

    // The step's answer, or none once the record's time for answers is spent: the step then runs
    // on alone, and what it holds is its own.
    template <class T>
    QCoro::Task<std::optional<T>> answerOf(QCoro::Task<T> step) {
        QElapsedTimer waited;
        waited.start();
        std::optional<T> answer;
        try {
            answer = co_await withTimeLimit<T>(std::move(step), answerTimeLeft(), QString());
        } catch (const TimeoutError&) {
        }
        answerSpent_ += std::chrono::milliseconds(waited.elapsed());
        co_return answer;
    }

    // A folder's answer, or FolderNotAnsweringError naming it (the default folder by its path).
    // A folder that has not answered an earlier question yet is not asked again: each question
    // left waiting holds a thread.
    template <class T>
    QCoro::Task<T> answerFrom(QString storageFolder, QCoro::Task<T> step) {
        std::optional<T> answer;
        if (!foldersAwaited().contains(storageFolder)) {
            answer = co_await answerOf<T>(awaitedFolder<T>(storageFolder, std::move(step)));
        }
        if (!answer) {
            QString folder = storageFolder;
            try {
                folder = co_await resolveRecordingRoot(storageFolder);
            } catch (...) {
            }
            throw FolderNotAnsweringError(
                QStringLiteral("The folder gave no answer in time: ") + folder, folder);
        }
        co_return std::move(*answer);
    }

    QCoro::Task<VideoCheck> answerFor(QString video, QCoro::Task<VideoCheck> step) {
        const std::optional<VideoCheck> answer = co_await answerOf<VideoCheck>(std::move(step));
        if (!answer) {
            throw VideoNotCheckedError(QStringLiteral("ffprobe gave no answer in time: ") + video,
                                       video);
        }
        co_return *answer;
    }

    // A camera file cut off while it was written is made an ordinary MP4 (streams copied) before
    // it is filed; when that fails it is filed as it is, which plays too.
    QCoro::Task<QString> ordinaryCopy(QString cameraVideo) {
        if (!cameraVideo.endsWith(QStringLiteral(".recording.mp4"))) {
            co_return cameraVideo;
        }
        const QString copy = cameraVideo + QStringLiteral(".remux.mp4");
        co_await QtConcurrent::run(removeIfPresent, copy);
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
                failedAtIndex_ = true;
                throw;
            }
            co_return false;
        } catch (...) {
            failedAtIndex_ = true;
            throw;
        }
        co_return true;
    }

    // The video is filed and indexed: what it was made from goes, then its record.
    QCoro::Task<> finish(JournalRecord record, QStringList leftovers) {
        leftovers.removeAll(record.filedPath.value_or(QString()));
        co_await QtConcurrent::run(removeFilesAfter, record.filedPath, leftovers);
        co_await d_.journal->remove(record);
    }

    // Once the row is there the parcel is filed whatever fails after: what could not be removed
    // is noted with the outcome, never made a failure of it.
    QCoro::Task<> finishFiled(JournalRecord record, QStringList leftovers) {
        try {
            co_await finish(std::move(record), std::move(leftovers));
        } catch (...) {
            notCleaned_ = errorText(std::current_exception());
            if (d_.logger) {
                d_.logger->warning(QStringLiteral("A recovered video is filed and indexed at %1, "
                                                  "but what it was made from or its record could "
                                                  "not all be removed: %2")
                                       .arg(filedPath_, *notCleaned_));
            }
        }
    }

    RecordingRecoveryDependencies d_;
    // The video of the recording under way is filed here (its row may be missing still).
    QString filedPath_;
    // The insert of its row failed.
    bool failedAtIndex_ = false;
    // What holds it back when that is no failure of a folder or the database (a filed video
    // whose folder is away).
    std::optional<HeldVideoFolder> heldProblem_;
    // Why what it was made from could not all be removed once it was filed and indexed.
    std::optional<QString> notCleaned_;
    // The record as the try left it, written or not.
    JournalRecord lastRecord_;
    // The recordings folder it went into instead of its own.
    std::optional<QString> movedInto_;
    // How long the record's folders and checks took to answer so far.
    std::chrono::milliseconds answerSpent_{0};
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
            const Recovery::Attempt tried = co_await recovery.attempt(record, next, text);
            const HeldFilingResult& result = tried.result;
            if (result.notCleaned) {
                outcome.notCleaned << tracking;
            }
            // A record whose texts are lost is not held: its video is filed as it is, which only
            // the start's own road does.
            if (tried.failure && text == RecordText::read && tried.passing) {
                // Filed in this session once the folder or the database takes it; only files
                // made before this start can be its own.
                allSafe = false;
                outcome.held.push_back(HeldVideo{
                    .record = result.record.value_or(record),
                    .heldAtMicros = std::min(next, startedAtMicros),
                    .problem = result.problem,
                    .location = result.location,
                });
                if (logger) {
                    logger->error(QStringLiteral("An interrupted recording of %1 is held; its "
                                                 "video is at %2")
                                      .arg(tracking, result.location),
                                  tried.failure);
                }
                continue;
            }
            if (tried.failure) {
                allSafe = false;
                outcome.notRecovered << tracking;
                if (logger) {
                    logger->error(QStringLiteral("An interrupted recording could not be finished"),
                                  tried.failure);
                }
                continue;
            }
            switch (result.outcome) {
            case RecoveryEnd::alreadySaved:
                outcome.alreadySaved << tracking;
                break;
            case RecoveryEnd::dropped:
                outcome.nothingRecorded << tracking;
                if (logger) {
                    logger->warning(QStringLiteral("The program closed before the camera recorded "
                                                   "a picture of %1: nothing to file")
                                        .arg(tracking));
                }
                break;
            case RecoveryEnd::filed:
            case RecoveryEnd::filedWithoutSidebar:
                outcome.recovered << tracking;
                if (text == RecordText::lost) {
                    outcome.unreadable << tracking;
                } else if (result.outcome == RecoveryEnd::filedWithoutSidebar) {
                    outcome.withoutSidebar << tracking;
                }
                break;
            case RecoveryEnd::heldAgain:
                break;
            }
        }
        if (progress && orphans > 0) {
            progress(0);
        }
        if (allSafe) {
            co_await QtConcurrent::run(sweepPrivateFolder, journal);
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
    } catch (const FolderNotAnsweringError& error) {
        return HeldVideoFolder{error.folder(), HeldVideoCause::folderNotAnswering};
    } catch (const VideoNotCheckedError& error) {
        return HeldVideoFolder{QFileInfo(error.videoPath()).absolutePath(),
                               HeldVideoCause::videoNotChecked};
    } catch (...) {
    }
    return std::nullopt;
}

QCoro::Task<HeldFilingResult> fileHeldRecording(RecordingRecoveryDependencies dependencies,
                                                JournalRecord record, std::int64_t heldAtMicros) {
    const QString ownFolder = record.snapshot.storageFolder;
    // The record on disk may name what the one held lacks (written by an earlier try whose
    // record did not come back); the one held keeps every field it has, also one whose write
    // failed.
    if (dependencies.journal && QFileInfo::exists(record.path)) {
        try {
            const JournalRecord onDisk =
                co_await QtConcurrent::run(readRecordAt, dependencies.journal, record.path);
            record = withWhatOnlyTheDiskSays(std::move(record), onDisk);
        } catch (...) {
        }
    }
    const auto logger = dependencies.logger;
    Recovery recovery(std::move(dependencies));
    const Recovery::Attempt tried =
        co_await recovery.attempt(record, heldAtMicros, RecordText::read);
    if (tried.failure && logger) {
        logger->warning(QStringLiteral("A held video of %1 is still not filed (%2); it is at %3")
                            .arg(record.snapshot.trackingNumber, errorText(tried.failure),
                                 tried.result.location));
    }
    HeldFilingResult result = tried.result;
    if (!tried.failure) {
        const QString folderNow = recovery.movedInto().value_or(record.snapshot.storageFolder);
        if (folderNow != ownFolder) {
            // Told by the folder the shop chose, or by the filed video's own when that is the
            // default.
            result.filedElsewhere =
                folderNow.isEmpty() ? QFileInfo(result.location).absolutePath() : folderNow;
        }
    }
    if (result.record) {
        result.record->ownership = record.ownership;
    }
    co_return result;
}

namespace {

QString joinedTrackingNumbers(const QStringList& trackingNumbers) {
    QStringList named;
    for (const QString& tracking : trackingNumbers) {
        named << shownTrackingNumber(tracking);
    }
    return named.join(QStringLiteral(", "));
}

// Parcels with no video at all: the packer must record each again.
QString nothingRecordedSentence(const QStringList& trackingNumbers) {
    return QStringLiteral("โปรแกรมปิดไปก่อนที่กล้องจะบันทึกภาพได้ จึงไม่มีวิดีโอของพัสดุ %1 "
                          "กรุณาสแกนพัสดุนี้ใหม่อีกครั้ง")
        .arg(joinedTrackingNumbers(trackingNumbers));
}

// Parcels filed and indexed before the program went: their last sight was "saving".
QString alreadySavedSentence(const QStringList& trackingNumbers) {
    return QStringLiteral("วิดีโอของพัสดุ %1 บันทึกเรียบร้อยแล้วก่อนโปรแกรมปิด ไม่ต้องบันทึกพัสดุนี้ใหม่")
        .arg(joinedTrackingNumbers(trackingNumbers));
}

// Filed and indexed all the same: only what the video was made from stays behind.
QString notCleanedSentence(const QStringList& trackingNumbers, const QString& folder) {
    return QStringLiteral("วิดีโอของพัสดุ %1 บันทึกเรียบร้อยแล้ว แต่ลบไฟล์ที่ใช้ทำวิดีโอในโฟลเดอร์ %2 "
                          "ออกไม่ได้ทั้งหมด ไม่ต้องบันทึกพัสดุนี้ใหม่")
        .arg(joinedTrackingNumbers(trackingNumbers), folder);
}

QString withoutSidebarSentence(const QStringList& trackingNumbers) {
    return QStringLiteral("วิดีโอของ %1 บันทึกโดยไม่มีแถบข้อมูล เพราะใส่แถบข้อมูลไม่สำเร็จ")
        .arg(trackingNumbers.join(QStringLiteral(", ")));
}

} // namespace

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
    if (!outcome.alreadySaved.isEmpty()) {
        sentences << alreadySavedSentence(outcome.alreadySaved);
    }
    if (!outcome.withoutSidebar.isEmpty()) {
        sentences << withoutSidebarSentence(outcome.withoutSidebar);
    }
    if (!outcome.notCleaned.isEmpty()) {
        sentences << notCleanedSentence(outcome.notCleaned, outcome.privateFolder);
    }
    if (!outcome.nothingRecorded.isEmpty()) {
        sentences << nothingRecordedSentence(outcome.nothingRecorded);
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
        QStringList away;
        QStringList notAnswering;
        bool unchecked = false;
        bool database = false;
        bool otherCause = false;
        QStringList places;
        for (const HeldVideo& held : outcome.held) {
            trackingNumbers << shownTrackingNumber(held.record.snapshot.trackingNumber);
            const QString place = held.location.isEmpty() ? outcome.privateFolder : held.location;
            if (!places.contains(place)) {
                places << place;
            }
            if (!held.problem) {
                otherCause = true;
                continue;
            }
            if (held.problem->cause == HeldVideoCause::databaseUnavailable) {
                database = true;
                continue;
            }
            if (held.problem->cause == HeldVideoCause::videoNotChecked) {
                unchecked = true;
                continue;
            }
            QStringList& folders =
                held.problem->cause == HeldVideoCause::folderNotWritable    ? notWritable
                : held.problem->cause == HeldVideoCause::filedFolderAway    ? away
                : held.problem->cause == HeldVideoCause::folderNotAnswering ? notAnswering
                                                                            : full;
            if (!folders.contains(held.problem->folder)) {
                folders << held.problem->folder;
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
        if (!away.isEmpty()) {
            causes << QStringLiteral(
                          "เปิดโฟลเดอร์ %1 ที่เก็บวิดีโอไว้แล้วไม่ได้ (ไดรฟ์อาจถูกถอดออกหรือเชื่อมต่อไม่ได้)")
                          .arg(away.join(QStringLiteral(", ")));
        }
        if (!notAnswering.isEmpty()) {
            causes << QStringLiteral("โฟลเดอร์ %1 ไม่ตอบสนอง")
                          .arg(notAnswering.join(QStringLiteral(", ")));
        }
        if (unchecked) {
            causes << QStringLiteral("ตรวจไฟล์วิดีโอไม่ได้");
        }
        if (database) {
            causes << QStringLiteral("ฐานข้อมูลยังรับรายการวิดีโอไม่ได้");
        }
        if (otherCause) {
            causes << QStringLiteral("เกิดข้อผิดพลาดระหว่างบันทึก");
        }
        sentences << QStringLiteral("วิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อนของ %1 ยังบันทึกไม่ได้ เพราะ%2 "
                                    "วิดีโอยังเก็บไว้ที่ %3 และจะบันทึกให้เองเมื่อแก้ไขแล้ว")
                         .arg(trackingNumbers.join(QStringLiteral(", ")),
                              causes.join(QStringLiteral(" และ")),
                              places.join(QStringLiteral(", ")));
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

QString heldVideosSettledNotice(const HeldFilingReport& report) {
    QStringList sentences;
    const QStringList filed = report.filed + report.withoutSidebar;
    if (!filed.isEmpty()) {
        sentences << QStringLiteral("บันทึกวิดีโอที่เก็บไว้รอบันทึกเรียบร้อยแล้ว: ") +
                         joinedTrackingNumbers(filed);
    }
    if (!report.withoutSidebar.isEmpty()) {
        QStringList named;
        for (const QString& tracking : report.withoutSidebar) {
            named << shownTrackingNumber(tracking);
        }
        sentences << withoutSidebarSentence(named);
    }
    if (!report.notCleaned.isEmpty()) {
        sentences << notCleanedSentence(report.notCleaned, report.privateFolder);
    }
    for (const HeldVideoMoved& moved : report.moved) {
        sentences << QStringLiteral("วิดีโอของ %1 บันทึกไว้ในโฟลเดอร์ %2 "
                                    "เพราะโฟลเดอร์บันทึกเดิมของวิดีโอนี้ใช้งานไม่ได้")
                         .arg(shownTrackingNumber(moved.trackingNumber), moved.folder);
    }
    if (!report.dropped.isEmpty()) {
        sentences << QStringLiteral("กล้องไม่ได้บันทึกภาพของพัสดุ %1 ไว้เลย จึงไม่มีวิดีโอให้บันทึก "
                                    "กรุณาสแกนพัสดุนี้ใหม่อีกครั้ง")
                         .arg(joinedTrackingNumbers(report.dropped));
    }
    return sentences.join(u'\n');
}
