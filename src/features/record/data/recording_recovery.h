#pragma once

#include "core/media/ffmpeg_locator.h"

#include "features/record/data/recording_journal.h"
#include "features/record/domain/recording_state.h"
#include "features/recordings/domain/tracking_number_label.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLogger;
class RecordingJournal;
class RecordingRepository;
class RecordingStorage;
class VideoOverlayService;

struct RecordingRecoveryDependencies {
    std::shared_ptr<RecordingJournal> journal;
    std::shared_ptr<VideoOverlayService> overlay;
    std::shared_ptr<RecordingStorage> storage;
    std::shared_ptr<RecordingRepository> repository;
    // ffprobe checks what a crash left; ffmpeg makes an interrupted camera file ordinary again.
    FfmpegLocator locator;
    std::shared_ptr<AppLogger> logger;
    // The configured recordings folder and station: where the video of a record that cannot be
    // read is filed, and the station named in its row.
    QString storageFolder;
    QString stationName;
    // Told how many recordings are left to finish, before each one and 0 at the end; only when
    // there is at least one.
    std::function<void(int left)> progress;
    // How long one record's folders and ffprobe checks may take to answer, all told: past it the
    // record is held (a share that stalls, an ffprobe that hangs) and tried again later. A burn
    // or a copy that runs is never cut short by it.
    std::chrono::milliseconds answerLimit{20'000};
    // Makes and write-tests a recordings folder; ensureRecordingDirectory when empty.
    std::function<QCoro::Task<QString>(QString storageFolder)> ensureFolder;
};

// A recording whose video could not be filed yet, kept with its record until it can be.
struct HeldVideo {
    JournalRecord record;
    // Only files made before this moment (microseconds since the epoch) can be its own.
    std::int64_t heldAtMicros = 0;
    // What holds it back: a folder (its disk full, or not writable), or the database; none for
    // any other failure.
    std::optional<HeldVideoFolder> problem;
    // Where its video is now: the filed video when only the index lacks it, else the private
    // folder.
    QString location;
};

// The folder that keeps a video from being filed (its disk full, not writable, giving no answer),
// or the folder of a video that ffprobe could not check, and why; none for any other failure.
std::optional<HeldVideoFolder> heldVideoFolderOf(const std::exception_ptr& failure);

// What became of one try to finish a recording, at the start or while the program runs.
enum class RecoveryEnd {
    filed,
    // Filed and indexed, but without the burned sidebar (the burn could not be redone).
    filedWithoutSidebar,
    // Filed and indexed before the program went: only its record was left.
    alreadySaved,
    // Still not filed and indexed: it stays held, its record and files where they are.
    heldAgain,
    // The camera wrote no picture of it: there is no video, and its record and files are gone.
    dropped,
};

struct HeldFilingResult {
    RecoveryEnd outcome = RecoveryEnd::heldAgain;
    // Why it is held again, and where its video is now.
    std::optional<HeldVideoFolder> problem;
    QString location;
    // Filed and indexed, but what it was made from (or its record) could not all be removed:
    // why, and the folder where they stay.
    std::optional<QString> notCleaned;
    // The record as the try left it, every field it knew kept: what the next try starts from.
    std::optional<JournalRecord> record;
    // Filed into another recordings folder than its own (its own could not take it): that one.
    std::optional<QString> filedElsewhere;
};

// A held video filed into another recordings folder than its own.
struct HeldVideoMoved {
    QString trackingNumber;
    QString folder;
};

// The tracking numbers of one round of held recordings, by what became of them.
struct HeldFilingReport {
    QStringList filed;          // filed and indexed, the sidebar included
    QStringList withoutSidebar; // filed and indexed without it
    QStringList dropped;        // no picture was recorded
    // Filed and indexed, with what could not be removed after (among those above), and the
    // private folder where it stays.
    QStringList notCleaned;
    QString privateFolder;
    // Those among the filed that went into another recordings folder than their own.
    std::vector<HeldVideoMoved> moved;
    bool empty() const { return filed.isEmpty() && withoutSidebar.isEmpty() && dropped.isEmpty(); }
};

// What the start found and did.
struct RecoveryOutcome {
    // Tracking numbers of recordings now filed and indexed, in the order they were recorded.
    QStringList recovered;
    // Those among them filed without the burned sidebar (the burn could not be redone).
    QStringList withoutSidebar;
    // Filed and indexed before the program went (only the record was left): saved, told once.
    QStringList alreadySaved;
    // Filed and indexed now or before, each with what could not be removed after it (the files
    // it was made from, its record) and why.
    QStringList notCleaned;
    // Tracking numbers of recordings whose files stay where they are.
    QStringList notRecovered;
    // Tracking numbers of recordings dropped because the program closed before the camera wrote
    // a single picture of them: nothing was filed, they must be recorded again.
    QStringList nothingRecorded;
    // Recordings that a full disk or a folder that cannot be written keeps from being filed now:
    // their records stay claimed, to be filed in this session once the folder allows it.
    std::vector<HeldVideo> held;
    // Records that could not be read, by the tracking number read from what is left of each, or
    // kUnknownTrackingNumberText: the video the camera wrote for each is filed as it is (and
    // named in `recovered` too, but never among those whose burn-in failed: none was tried).
    QStringList unreadable;
    // Why the recovery itself could not run, when it could not.
    std::optional<QString> failure;
    // Where the files that stay are.
    QString privateFolder;
};

// Finishes every recording that a crash interrupted, from what is on disk: a camera file is burned
// with the texts and settings of its own recording (or, when the burn cannot be redone, filed as it
// is), filed and indexed; a video filed but not indexed is indexed from its metadata file. Before
// anything is made from the camera's file, the record names that file and the end time, and a new
// burned copy is named in the record before it is filed, so that the next fault finds the same
// files. The leftovers of a recording (camera files, a burned copy, ".partial" and ".tmp" files)
// are removed only once its video is filed and indexed, or when none of its files holds a picture;
// burn-in work folders, capture logs and empty files in the private folder go at the end. A record
// whose recordings folder cannot take files goes into `storageFolder` when that is another one.
// What a full disk, a folder or the database keeps from being finished is held, with where its
// video is now. A record whose owner still runs (a recording under way in
// this program or another) is left alone, with its files, and then nothing is swept. A record
// that cannot be read gives what its camera wrote, filed as it is (never burned: its texts are
// lost). Never fails: what could not be done is in the outcome, and its files stay.
QCoro::Task<RecoveryOutcome>
recoverInterruptedRecordings(RecordingRecoveryDependencies dependencies);

// Files and indexes one held recording (a stop of this run that failed, or one the start could
// not finish) the way the start finishes an interrupted one, from its record as it is now on
// disk. Only files made before `heldAtMicros` (microseconds since the epoch) can be this
// recording's, so a recording under way meanwhile is never taken. When its own recordings folder
// cannot take it, it goes into `dependencies.storageFolder`. Never fails: held again when it still
// cannot be filed, its files and record then stay.
QCoro::Task<HeldFilingResult> fileHeldRecording(RecordingRecoveryDependencies dependencies,
                                                JournalRecord record, std::int64_t heldAtMicros);

// The one notice for the packer; empty when there is nothing to say.
QString recoveryNotice(const RecoveryOutcome& outcome);

// What the packer is told once held videos are filed and indexed after all, or dropped; empty
// when none was.
QString heldVideosSettledNotice(const HeldFilingReport& report);
