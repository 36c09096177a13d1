#pragma once

#include "core/state/state_notifier.h"
#include "core/storage/recording_storage.h"
#include "features/record/data/recording_journal.h"
#include "features/record/data/recording_recovery.h"
#include "features/record/data/recording_weight_log.h"
#include "features/record/domain/camera_interruption.h"
#include "features/record/domain/recording_snapshot.h"
#include "features/record/domain/recording_state.h"
#include "features/record/domain/weight_timeline_sampler.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/recordings/domain/recording.h"
#include "features/scale/domain/scale_reading.h"

#include <QCoroTask>
#include <QDateTime>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class RecordingRepository;
class RecordingStorage;
class ScaleController;
class SettingsController;
class VideoOverlayService;

// What the recording controller works with.
struct RecordingControllerDependencies {
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<ScaleController> scale;
    std::shared_ptr<CameraSessionController> cameraSession;
    std::shared_ptr<VideoOverlayService> overlay;
    std::shared_ptr<RecordingStorage> storage;
    std::shared_ptr<RecordingRepository> repository;
    // Called after a recording was stored, so that the shared list of recordings is read again.
    std::function<void()> recordingStored;
    // Takes the failure reports; standard error when empty.
    std::function<void(const QString&)> writeFailureReport;
    // Keeps a record of each recording under way for the next start; none keeps no records.
    std::shared_ptr<RecordingJournal> journal;
    // Time that only goes forward, for the weight timeline; the steady clock when empty.
    std::function<std::chrono::microseconds()> steadyClock;
    // Files and indexes a recording whose stop failed (held with its record), once that can be
    // done, into the recordings folder of the moment when its own cannot take it; tells what
    // became of it (a failure counts as held again). None keeps such recordings for the next
    // start.
    std::function<QCoro::Task<HeldFilingResult>(JournalRecord record, std::int64_t heldAtMicros)>
        fileHeldRecording;
    // How often held recordings are tried again while nothing else tries them.
    std::chrono::milliseconds heldRetryInterval{60'000};
    // Told the tracking numbers of held recordings once they are filed and indexed, or dropped
    // because they hold no picture; never for those held again.
    std::function<void(const HeldFilingReport& report)> heldSettled;
};

// What a scan or the start button starts.
struct RecordingStart {
    QString trackingNumber;
    QString orderNumber;
    bool isReturnedProduct = false;
};

// The recording under way, from the scanned tracking number to the burned, filed and indexed
// video. It holds the camera from the start until its own close at the stop, samples the scale
// into a weight timeline, stops by itself after the configured maximum length, and writes a
// failure report to standard error whenever a start or a stop fails. Everything runs on the
// interface thread; a start or a stop refuses to run over another.
class RecordingController : public StateNotifier<RecordingState> {
    Q_OBJECT
public:
    explicit RecordingController(RecordingControllerDependencies dependencies,
                                 QObject* parent = nullptr);
    ~RecordingController() override;

    // Runs only from ready, completed or error. Its failures end in the status error.
    QCoro::Task<> startRecording(RecordingStart start);
    // Runs only while recording. Its failures end in the status error.
    QCoro::Task<> stopRecording();
    // Back to ready; the screen offers it only when nothing runs.
    void reset();
    // Nobody is signed in any more: the next packer does not meet the last one's failure. The
    // last stored path stays; a failure that still holds a video back stays too, since it tells
    // about the station, not about a scan. Nothing changes while a recording runs.
    void forgetFailure();
    // Another number was scanned while recording: shown, and the recording goes on.
    void reportTrackingMismatch();
    void setReturnedProduct(bool value);
    // For the container's disposal: nothing stops the recording by itself any more.
    void dispose();

    const std::vector<WeightTimelineSample>& weightTimeline() const { return sampler_.samples(); }
    bool automaticStopArmed() const { return automaticStop_.isActive(); }
    // Recordings whose stop failed and that wait to be filed.
    std::size_t heldCount() const { return held_.size(); }
    // Each video held now: its record (the tracking number in its snapshot), what holds it back
    // and where the video is; heldVideosChanged() tells each change.
    const std::vector<HeldVideo>& heldVideos() const { return held_; }
    // Tries to file the held recordings now; also runs at each start and on a timer.
    QCoro::Task<> fileHeldRecordings();
    // Recordings that an earlier run left and that could not be filed at this start: filed with
    // those of this run's failed stops.
    void holdRecordings(std::vector<HeldVideo> videos);

signals:
    void heldVideosChanged();

private:
    // Frozen when stopped; a stopped stopwatch is kept until the timeline is reset.
    struct Stopwatch {
        std::chrono::microseconds startedAt;
        std::optional<std::chrono::microseconds> frozen;
    };

    // What one stop carries from step to step.
    struct StopRoad {
        QString stage;
        std::optional<QString> cameraFile;
        std::optional<QString> failureText;
        // The burn-in's failure, when the camera's video is filed without the sidebar.
        std::exception_ptr burnFailure;
        QString burnText;
    };
    struct FinalWeight {
        std::optional<ScaleReading> reading;
        std::optional<QString> text;
    };

    // The steps of the stop road, in their order. Each names its stage in the road first.
    // Synchronous: the final weight, the stopwatch stopped, the status stopping.
    FinalWeight beginStop(StopRoad* road);
    // The camera's video handed back and the camera closed; the status saving. Gives the stop time.
    QCoro::Task<QDateTime> stopCamera(StopRoad* road);
    // The one snapshot of the settings, the recording and its weight that every later step uses.
    QCoro::Task<RecordingSnapshot> snapshotAtStop(QDateTime stoppedAt, FinalWeight weight,
                                                  StopRoad* road);
    // The burned video; none when the burn-in failed for good (the road then holds the failure,
    // and the camera's video is filed as it is).
    QCoro::Task<std::optional<QString>> burnOverlay(RecordingSnapshot snapshot, StopRoad* road);
    // The video filed in its dated folder with its digest and metadata.
    QCoro::Task<Recording> fileRecording(RecordingSnapshot snapshot, QString videoPath,
                                         FiledVideoForm form, StopRoad* road);
    // False when the insert failed; the state then says so.
    QCoro::Task<bool> indexRecording(Recording recording, StopRoad* road);
    // The shared list told, the timeline emptied, the status completed.
    QCoro::Task<> completeRecording(Recording recording);
    // The camera's video is filed and indexed without the sidebar: the shared list told, the
    // burn-in's failure reported with the filed video's path, the status error with that path.
    QCoro::Task<> completeWithoutSidebar(Recording recording, StopRoad road);
    // Any failed step but the insert: reported with the road's stage, camera closed, status error.
    QCoro::Task<> failStop(std::exception_ptr failure, StopRoad road);
    // The one mapping from the current settings and state into a recording's snapshot; the start
    // takes one for the recording's record too.
    RecordingSnapshot takeSnapshot(const QDateTime& startedAt, const QDateTime& finishedAt,
                                   const FinalWeight& weight) const;

    // The recording's record on disk.
    QCoro::Task<> beginJournal();
    QCoro::Task<> updateJournal();
    QCoro::Task<> endJournal();

    void onCameraInterrupted(const CameraInterruption& interruption);
    // What the packer is told about the camera that stopped on its own; empty without one.
    RecordingFailureDetail interruptionDetail() const;
    // A failed stop's record stays on disk; it is kept here too, to be filed once it can be.
    // True when the stop's video is held that way.
    bool holdRecord(std::optional<HeldVideoFolder> problem);
    // Every folder that holds a video back, each once, in the order they were held.
    std::vector<HeldVideoFolder> heldFolders() const;
    // The camera stopped before its first picture: the packer was told, the failure reported;
    // its empty file and the recording's record go.
    QCoro::Task<> dropEmptyRecording(QString cameraFile, std::optional<JournalRecord> record);

    void onScaleChanged();
    // The weight a stop taken now would file: the reading of a connected scale only.
    FinalWeight weightNow() const;
    // Ends the timeline as a stop does: with the weight now, or, when the scale lost the weight it
    // gave before, with no weight.
    void closeTimeline(WeightTimelineSampler& sampler, const FinalWeight& weight) const;
    // The recording's weight log takes what changed of the weight a stop taken now would file;
    // false when nothing did. The entry waits for the next flush.
    bool keepWeightInRecord(const FinalWeight& weight);
    void onRecordWeightDue();
    QCoro::Task<> flushWeightLog(std::shared_ptr<RecordingWeightLog> log);
    std::optional<QString> formattedReading(const std::optional<ScaleReading>& reading) const;
    std::chrono::microseconds elapsed() const;
    void stopStopwatch();
    void resetWeightTimeline();
    void scheduleAutomaticStop();
    void onAutomaticStop();
    QCoro::Task<> failStart(std::exception_ptr failure);
    QCoro::Task<> closeCamera();
    void writeRecordingErrorLog(const QString& errorText, const QString& stackTrace,
                                const QString& stage, const std::optional<QString>& path) const;

    RecordingControllerDependencies dependencies_;
    WeightTimelineSampler sampler_;
    std::optional<Stopwatch> stopwatch_;
    std::optional<QDateTime> startedAt_;
    QTimer automaticStop_;
    // Gathers the weight changes of a recording into one entry of its weight log.
    QTimer recordWeight_;
    std::shared_ptr<RecordingWeightLog> weightLog_;
    WeightLogCursor loggedWeight_;
    CameraSessionHold hold_;
    std::optional<JournalRecord> journalRecord_;
    // The camera ended the recording under way on its own.
    std::optional<CameraInterruption> interruption_;
    std::vector<HeldVideo> held_;
    // What the screen showed before the last recording began (ready, or the last stored path):
    // shown again once no failure is left to tell.
    RecordingState settled_;
    // The record of the held video whose failure the screen shows: cleared once it is filed.
    std::optional<QString> shownHeld_;
    bool filingHeld_ = false;
    // Asked for while a try ran: another try follows it.
    bool heldTryAsked_ = false;
    QTimer heldRetry_;
    // The recordings folder last seen in the settings: a new one is tried for held videos at once.
    QString storageFolder_;
};
