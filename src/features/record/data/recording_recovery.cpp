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

class Recovery {
public:
    explicit Recovery(RecordingRecoveryDependencies dependencies)
        : d_(std::move(dependencies)) {}

    QCoro::Task<Recovered> recoverOne(JournalRecord record, std::int64_t nextCreatedAtMicros,
                                      RecordText text) {
        filedPath_.clear();
        failedAtIndex_ = false;
        movedInto_.reset();
        answerSpent_ = std::chrono::milliseconds(0);
        Situation at = co_await lookAt(std::move(record), nextCreatedAtMicros, text);
        const RecoveryStep step = co_await decide(at);
        switch (step) {
        case RecoveryStep::indexFiledVideo: {
            filedPath_ = *at.filed;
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
        if (text == RecordText::read) {
            co_await noteCameraFile(at);
        }
        FiledVideoForm form = FiledVideoForm::evidence;
        const QString source = co_await videoToFile(step, at, form);
        if (at.findings.text == RecordText::lost) {
            co_await describeFromVideo(step, at.record.snapshot, source);
        }
        co_await fileAndIndex(at.record, at.root, source, form, at.leftovers, text);
        co_return form == FiledVideoForm::unburned ? Recovered::filedWithoutSidebar
                                                   : Recovered::filed;
    }

    // Where the video of the last recording tried is now: filed in a recordings folder (only
    // its row missing), else still in the private folder.
    QString whereVideoIs() const {
        return filedPath_.isEmpty() ? d_.journal->folder() : filedPath_;
    }

    // What keeps the last recording tried from being filed for now; none when that is no passing
    // cause.
    std::optional<HeldVideoFolder> passingProblemOf(const std::exception_ptr& failure) const {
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

    // The recordings folder the last recording tried went into instead of its own; none when it
    // kept its own.
    std::optional<QString> movedInto() const { return movedInto_; }

private:
    // One interrupted recording as the disk shows it.
    struct Situation {
        JournalRecord record;
        QString root;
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
        QStringList roots;
        at.root = co_await rootFor(record, text, roots);
        at.burnedBeside = at.camera.burnedBeside;
        at.leftovers = at.camera.all;
        if (record.videoFile) {
            at.leftovers << *record.videoFile;
        }
        at.leftovers << at.burnedBeside;
        if (record.filedPath && isFile(*record.filedPath)) {
            at.filed = record.filedPath;
        } else {
            at.filed = co_await answerFrom(
                roots.join(QStringLiteral(", ")),
                awaited(QtConcurrent::run(findFiledVideo, roots, record.snapshot,
                                          record.createdAtMicros)));
        }
        QStringList all = at.camera.all;
        if (record.videoFile) {
            all << *record.videoFile;
        }
        at.findings = {
            .filedVideo = at.filed.has_value(),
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
            co_await d_.journal->write(record);
        }
    }

    // The record names the camera file and the end time before anything is made of them, so
    // that what is made is found again after the next fault.
    QCoro::Task<> noteCameraFile(Situation& at) {
        JournalRecord& record = at.record;
        if (!record.cameraFile && !at.camera.video.isEmpty()) {
            record.cameraFile = at.camera.video;
        }
        co_await d_.journal->write(record);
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
        // A burned copy begun before the crash is never written over: it may still be open in a
        // process that outlived the program. The camera's video it was made from is still here.
        QFile::remove(cameraVideo + kBurnedSuffix);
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
            co_await d_.journal->write(record);
        }
        leftovers << source;
        co_return source;
    }

    // Files the video the way a stop does, notes it in the record, indexes it and clears up.
    // When the record's recordings folder turns out full or unwritable and another folder is the
    // recordings folder now, the video goes there.
    QCoro::Task<> fileAndIndex(JournalRecord record, QString root, QString source,
                               FiledVideoForm form, QStringList leftovers, RecordText text) {
        RecordingSnapshot& snapshot = record.snapshot;
        if (!snapshot.finishedAt.isValid()) {
            snapshot.finishedAt = QFileInfo(source).lastModified();
        }
        std::exception_ptr failure;
        Recording recording;
        try {
            recording = co_await fileVideo(root, snapshot, source, form);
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
            recording = co_await fileVideo(current, snapshot, source, form);
        }
        filedPath_ = recording.localPath;
        record.stage = JournalStage::filed;
        record.filedPath = recording.localPath;
        co_await d_.journal->write(record);
        co_await index(recording);
        co_await finish(record, leftovers);
    }

    QCoro::Task<Recording> fileVideo(QString root, RecordingSnapshot snapshot, QString source,
                                     FiledVideoForm form) {
        co_await QtConcurrent::run(removeUnfinishedFiling, root, snapshot, source);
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

    RecordingRecoveryDependencies d_;
    // The video of the recording under way is filed here (its row may be missing still).
    QString filedPath_;
    // The insert of its row failed.
    bool failedAtIndex_ = false;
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
            std::exception_ptr failure;
            Recovered result = Recovered::nothing;
            try {
                result = co_await recovery.recoverOne(record, next, text);
            } catch (...) {
                failure = std::current_exception();
            }
            // A record whose texts are lost is not held: its video is filed as it is, which only
            // the start's own road does.
            const std::optional<HeldVideoFolder> problem = failure && text == RecordText::read
                                                               ? recovery.passingProblemOf(failure)
                                                               : std::nullopt;
            if (failure && text == RecordText::read && (problem || recovery.filedButNotIndexed())) {
                // Filed in this session once the folder or the database takes it; only files
                // made before this start can be its own.
                allSafe = false;
                outcome.held.push_back(HeldVideo{
                    .record = record,
                    .heldAtMicros = std::min(next, startedAtMicros),
                    .problem = problem,
                    .location = recovery.whereVideoIs(),
                });
                if (logger) {
                    logger->error(QStringLiteral("An interrupted recording of %1 is held; its "
                                                 "video is at %2")
                                      .arg(tracking, recovery.whereVideoIs()),
                                  failure);
                }
            } else if (failure) {
                allSafe = false;
                outcome.notRecovered << tracking;
                if (logger) {
                    logger->error(QStringLiteral("An interrupted recording could not be finished"),
                                  failure);
                }
            } else if (result == Recovered::alreadyComplete) {
                // Stored before the crash but for the removal of its record: nothing to tell.
            } else if (result == Recovered::nothing) {
                outcome.nothingRecorded << tracking;
                if (logger) {
                    logger->warning(QStringLiteral("The program closed before the camera recorded "
                                                   "a picture of %1: nothing to file")
                                        .arg(tracking));
                }
            } else {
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
    // The record on disk may say more than the one held (a burned copy, a new folder) since an
    // earlier try.
    if (dependencies.journal && QFileInfo::exists(record.path)) {
        try {
            JournalRecord now =
                co_await QtConcurrent::run(readRecordAt, dependencies.journal, record.path);
            now.ownership = record.ownership;
            record = std::move(now);
        } catch (...) {
        }
    }
    const auto logger = dependencies.logger;
    Recovery recovery(std::move(dependencies));
    HeldFilingResult result;
    std::exception_ptr failure;
    Recovered recovered = Recovered::nothing;
    try {
        recovered = co_await recovery.recoverOne(record, heldAtMicros, RecordText::read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        result.outcome = HeldFiling::heldAgain;
        result.problem = recovery.passingProblemOf(failure);
        result.location = recovery.whereVideoIs();
        if (logger) {
            logger->warning(
                QStringLiteral("A held video of %1 is still not filed (%2); it is at "
                               "%3")
                    .arg(record.snapshot.trackingNumber, errorText(failure), result.location));
        }
        co_return result;
    }
    result.location = recovery.whereVideoIs();
    const QString folderNow = recovery.movedInto().value_or(record.snapshot.storageFolder);
    if (folderNow != ownFolder) {
        // Told by the folder the shop chose, or by the filed video's own when that is the default.
        result.filedElsewhere =
            folderNow.isEmpty() ? QFileInfo(result.location).absolutePath() : folderNow;
    }
    switch (recovered) {
    case Recovered::filed:
    case Recovered::alreadyComplete: // its row was already there: filed and indexed all the same
        result.outcome = HeldFiling::filed;
        break;
    case Recovered::filedWithoutSidebar:
        result.outcome = HeldFiling::filedWithoutSidebar;
        break;
    case Recovered::nothing:
        result.outcome = HeldFiling::dropped;
        break;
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
    if (!outcome.withoutSidebar.isEmpty()) {
        sentences << withoutSidebarSentence(outcome.withoutSidebar);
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
