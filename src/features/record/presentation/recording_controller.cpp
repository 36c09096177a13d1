#include "features/record/presentation/recording_controller.h"

#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/errors/stack_trace_text.h"
#include "core/errors/system_error_text.h"
#include "core/media/video_check.h"
#include "core/platform/private_temp.h"
#include "core/storage/file_transfer.h"
#include "core/storage/recording_directory.h"
#include "core/storage/recording_storage.h"
#include "features/record/data/overlay_report_files.h"
#include "features/record/data/recording_journal.h"
#include "features/record/data/recording_weight_log.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/domain/evidence_overlay_request.h"
#include "features/record/domain/overlay_burn_error.h"
#include "features/record/domain/recording_failure_report.h"
#include "features/record/domain/recording_snapshot.h"
#include "features/record/domain/tracking_number_validator.h"
#include "features/record/domain/weight_timeline.h"
#include "features/recordings/data/recording_repository.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

using std::chrono::microseconds;

void flushWeightLogNow(std::shared_ptr<RecordingWeightLog> log) {
    log->flush();
}

const QString kStartStage = QStringLiteral("start-recording");
const QString kFinalWeightStage = QStringLiteral("capture-final-weight");
const QString kStopCameraStage = QStringLiteral("stop-camera-recording");
const QString kSuspendCameraStage = QStringLiteral("suspend-camera");
const QString kBurnStage = QStringLiteral("burn-overlay");
const QString kFinalizeStage = QStringLiteral("finalize-storage");
const QString kInsertStage = QStringLiteral("insert-database");

// How long the weight's changes are gathered before the recording's record takes them: a crash
// loses at most the last half second of the weight.
constexpr std::chrono::milliseconds kRecordWeightDelay{500};

bool acceptsStart(RecordingStatus status) {
    return status == RecordingStatus::ready || status == RecordingStatus::completed ||
           status == RecordingStatus::error;
}

// Where the camera writes its video: the private folder.
QString cameraWorkFolder() {
    try {
        return privateTempDirectory();
    } catch (...) {
        return {};
    }
}

// The folder of a failure that a full disk caused; none for any other failure.
std::optional<QString> fullFolderOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        if (error.problem() == FileSystemProblem::noSpace) {
            const QFileInfo path(error.path());
            return path.isDir() || error.path().isEmpty() ? error.path() : path.absolutePath();
        }
    } catch (const ChannelError& error) {
        // The camera's host words a full disk as the system does, with what it was doing.
        if (fileSystemProblemIn(error.message()) == FileSystemProblem::noSpace) {
            return cameraWorkFolder();
        }
    } catch (...) {
    }
    return std::nullopt;
}

// The folder whose full disk failed a burn-in; none when the burn failed for another reason.
std::optional<QString> burnFullFolderOf(const std::exception_ptr& burnFailure) {
    if (!burnFailure) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(burnFailure);
    } catch (const OverlayBurnError& error) {
        return fullFolderOf(error.cause());
    } catch (...) {
    }
    return std::nullopt;
}

bool isFileSystemFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The camera's file when the camera stopped before it recorded a picture; none for any other
// failure.
std::optional<QString> nothingRecordedFileOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ChannelError& error) {
        if (error.code() == QLatin1String("NothingRecorded")) {
            return error.details().toString();
        }
    } catch (...) {
    }
    return std::nullopt;
}

// The camera's file when the camera's service could not vouch for it (ffprobe failed, gave no
// answer, or found it unplayable): it stays where it is, to be checked again; none for any other
// failure.
std::optional<QString> uncheckedCameraFileOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ChannelError& error) {
        const QString path = error.details().toString();
        if (error.code() == QLatin1String("RecordingNotSaved") && QFileInfo(path).isFile()) {
            return path;
        }
    } catch (...) {
    }
    return std::nullopt;
}

// Only the folder's own failure is a write failure at the start, and a full disk says so; anything
// else (camera permission, a missing camera, a camera that does not open or record) is the
// encoder's.
RecordingFailure startFailureKind(const std::exception_ptr& failure) {
    if (fullFolderOf(failure)) {
        return RecordingFailure::diskFull;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        if (error.problem() == FileSystemProblem::recordingFolderUnusable) {
            return RecordingFailure::fileWriteError;
        }
    } catch (...) {
    }
    return RecordingFailure::encoderError;
}

std::int64_t microsNow() {
    return std::chrono::duration_cast<microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void writeToStandardError(const QString& text) {
    writeRecordingFailureReport(text);
}

void putWeight(RecordingSnapshot& snapshot, const std::optional<ScaleReading>& reading,
               const std::optional<QString>& text) {
    snapshot.currentWeightText = text;
    snapshot.weightValue.reset();
    snapshot.weightUnit.reset();
    snapshot.weightMeasuredAt.reset();
    if (reading) {
        snapshot.weightValue = reading->value;
        snapshot.weightUnit = scaleWeightUnitName(reading->unit);
        snapshot.weightMeasuredAt = reading->measuredAt;
    }
}

std::optional<CameraDevice> selectedCamera(const CameraSessionValue& session) {
    if (!session.data || !session.data->selectedDeviceId) {
        return std::nullopt;
    }
    for (const CameraDevice& device : session.data->devices) {
        if (device.id == *session.data->selectedDeviceId) {
            return device;
        }
    }
    return std::nullopt;
}

} // namespace

RecordingController::RecordingController(RecordingControllerDependencies dependencies,
                                         QObject* parent)
    : StateNotifier<RecordingState>(RecordingState{}, parent)
    , dependencies_(std::move(dependencies)) {
    if (!dependencies_.writeFailureReport) {
        dependencies_.writeFailureReport = writeToStandardError;
    }
    if (!dependencies_.steadyClock) {
        dependencies_.steadyClock = [] {
            return std::chrono::duration_cast<microseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    }
    automaticStop_.setSingleShot(true);
    QObject::connect(&automaticStop_, &QTimer::timeout, this,
                     &RecordingController::onAutomaticStop);
    recordWeight_.setSingleShot(true);
    recordWeight_.setInterval(kRecordWeightDelay);
    QObject::connect(&recordWeight_, &QTimer::timeout, this,
                     &RecordingController::onRecordWeightDue);
    // Fires on every change of the scale's state, not only on new readings; equal texts are
    // dropped by the sampler.
    QObject::connect(dependencies_.scale.get(), &StateNotifierBase::stateChanged, this,
                     &RecordingController::onScaleChanged);
    if (const auto& camera = dependencies_.cameraSession->cameraService()) {
        QPointer<RecordingController> self(this);
        camera->setInterruptionListener([self](const CameraInterruption& interruption) {
            if (self) {
                self->onCameraInterrupted(interruption);
            }
        });
    }
    heldRetry_.setInterval(dependencies_.heldRetryInterval);
    QObject::connect(&heldRetry_, &QTimer::timeout, this, [this] { launch(fileHeldRecordings()); });
    // A shop whose folder holds videos back chooses another: they go there at once.
    storageFolder_ = dependencies_.settings->state().storageFolder;
    QObject::connect(dependencies_.settings.get(), &StateNotifierBase::stateChanged, this, [this] {
        const QString folder = dependencies_.settings->state().storageFolder;
        if (folder == storageFolder_) {
            return;
        }
        storageFolder_ = folder;
        if (!held_.empty()) {
            launch(fileHeldRecordings());
        }
    });
}

RecordingController::~RecordingController() = default;

void RecordingController::dispose() {
    automaticStop_.stop();
    recordWeight_.stop();
    heldRetry_.stop();
    stopStopwatch();
}

// The camera ended the recording by itself (its process died, it stopped writing, its disk is
// full): the recording stops at once and what was recorded goes the whole road, but the packer is
// told, never shown a plain "completed".
void RecordingController::onCameraInterrupted(const CameraInterruption& interruption) {
    const RecordingStatus status = state().status;
    if (status != RecordingStatus::starting && status != RecordingStatus::recording &&
        status != RecordingStatus::stopping) {
        return;
    }
    if (!interruption_) {
        interruption_ = interruption;
    }
    if (status == RecordingStatus::recording) {
        launch(stopRecording());
    }
}

RecordingFailureDetail RecordingController::interruptionDetail() const {
    RecordingFailureDetail detail;
    if (!interruption_) {
        return detail;
    }
    detail.interruptedTrackingNumber = state().trackingNumber.value_or(QString());
    const QDateTime end = interruption_->lastWrittenAt.isValid() ? interruption_->lastWrittenAt
                                                                 : QDateTime::currentDateTime();
    detail.keptSeconds =
        startedAt_ ? std::max<std::int64_t>(0, startedAt_->msecsTo(end) / 1000) : 0;
    // The host measures the disk when the camera ends; the camera's own last words may tell a
    // full disk too.
    if (interruption_->cause == CameraInterruptionCause::diskFull ||
        fileSystemProblemIn(interruption_->detail) == FileSystemProblem::noSpace) {
        detail.fullFolder = interruption_->folder.value_or(cameraWorkFolder());
        detail.interruptedByFullDisk = true;
    }
    return detail;
}

bool RecordingController::holdRecord(std::optional<HeldVideoFolder> problem) {
    if (!journalRecord_) {
        return false;
    }
    const JournalRecord& record = *journalRecord_;
    // Without a file of its own the record could name a later recording's files: only the next
    // start's recovery, with nothing recording, may look for them.
    if (!record.cameraFile && !record.videoFile && !record.filedPath) {
        return false;
    }
    if (dependencies_.fileHeldRecording) {
        const QString location = record.filedPath.value_or(
            dependencies_.journal ? dependencies_.journal->folder() : QString());
        held_.push_back(HeldVideo{record, microsNow(), std::move(problem), location});
        shownHeld_ = record.path;
        if (!heldRetry_.isActive()) {
            heldRetry_.start();
        }
        emit heldVideosChanged();
    }
    return true;
}

void RecordingController::holdRecordings(std::vector<HeldVideo> videos) {
    if (videos.empty() || !dependencies_.fileHeldRecording) {
        return;
    }
    for (HeldVideo& video : videos) {
        held_.push_back(std::move(video));
    }
    if (!heldRetry_.isActive()) {
        heldRetry_.start();
    }
    emit heldVideosChanged();
}

std::vector<HeldVideoFolder> RecordingController::heldFolders() const {
    std::vector<HeldVideoFolder> folders;
    for (const HeldVideo& held : held_) {
        if (held.problem &&
            std::find(folders.cbegin(), folders.cend(), *held.problem) == folders.cend()) {
            folders.push_back(*held.problem);
        }
    }
    return folders;
}

// What a failed stop kept is filed as soon as it can be (space again on the disk, the database
// back): at each start and on the timer, not only at the next start of the program.
QCoro::Task<> RecordingController::fileHeldRecordings() {
    if (filingHeld_) {
        heldTryAsked_ = true;
        co_return;
    }
    if (held_.empty() || !dependencies_.fileHeldRecording) {
        co_return;
    }
    QPointer<RecordingController> self(this);
    filingHeld_ = true;
    heldTryAsked_ = false;
    const auto file = dependencies_.fileHeldRecording;
    const std::vector<HeldVideo> waiting = held_;
    QStringList settled;
    HeldFilingReport report;
    report.privateFolder = dependencies_.journal ? dependencies_.journal->folder() : QString();
    std::vector<std::pair<QString, HeldFilingResult>> heldAgain;
    for (const HeldVideo& held : waiting) {
        HeldFilingResult result;
        try {
            result = co_await file(held.record, held.heldAtMicros);
        } catch (...) {
            // Still not possible; tried again later.
            result.outcome = RecoveryEnd::heldAgain;
        }
        if (!self) {
            co_return;
        }
        const QString& tracking = held.record.snapshot.trackingNumber;
        if (result.notCleaned) {
            report.notCleaned << tracking;
        }
        if (result.filedElsewhere && (result.outcome == RecoveryEnd::filed ||
                                      result.outcome == RecoveryEnd::filedWithoutSidebar)) {
            report.moved.push_back({tracking, *result.filedElsewhere});
        }
        switch (result.outcome) {
        case RecoveryEnd::filed:
        case RecoveryEnd::alreadySaved: // its row was there: filed and indexed all the same
            report.filed << tracking;
            break;
        case RecoveryEnd::filedWithoutSidebar:
            report.withoutSidebar << tracking;
            break;
        case RecoveryEnd::dropped:
            report.dropped << tracking;
            break;
        case RecoveryEnd::heldAgain:
            heldAgain.emplace_back(held.record.path, result);
            continue;
        }
        settled << held.record.path;
    }
    filingHeld_ = false;
    std::erase_if(held_,
                  [&settled](const HeldVideo& held) { return settled.contains(held.record.path); });
    // What holds each one back now, and where its video is now.
    bool changed = !settled.isEmpty();
    for (HeldVideo& held : held_) {
        for (const auto& [path, result] : heldAgain) {
            if (path != held.record.path) {
                continue;
            }
            if (result.problem && result.problem != held.problem) {
                held.problem = result.problem;
                changed = true;
            }
            if (!result.location.isEmpty() && result.location != held.location) {
                held.location = result.location;
                changed = true;
            }
            // What the try learnt (a burned copy, a filed video, a new folder) stays with it,
            // also when its record could not be written.
            if (result.record) {
                held.record = *result.record;
            }
        }
    }
    if (held_.empty()) {
        heldRetry_.stop();
    }
    if (changed) {
        emit heldVideosChanged();
    }
    if (heldTryAsked_) {
        launch(fileHeldRecordings());
    }
    if (report.empty()) {
        co_return;
    }
    if (dependencies_.recordingStored &&
        (!report.filed.isEmpty() || !report.withoutSidebar.isEmpty())) {
        dependencies_.recordingStored();
    }
    if (dependencies_.heldSettled) {
        dependencies_.heldSettled(report);
    }
    const RecordingState& current = state();
    // The parcel whose failure is shown is filed and indexed: its failure goes at once, whatever
    // else is still held (the held line names those), also when its cause named no folder.
    const bool shownSettled = shownHeld_ && settled.contains(*shownHeld_);
    if (current.status != RecordingStatus::error ||
        (!current.failureDetail.videoHeld && current.failureDetail.heldFolders.empty() &&
         !shownSettled)) {
        co_return;
    }
    RecordingState next = current;
    next.failureDetail.heldFolders = heldFolders();
    if (!held_.empty() && !shownSettled) {
        // Still held: only the folders that still hold one are named.
        publish(std::move(next));
        co_return;
    }
    if (shownSettled) {
        shownHeld_.reset();
    }
    const bool shownWasHeld = current.failureDetail.videoHeld || shownSettled;
    // The failure shown no longer holds a video back.
    next.failureDetail.videoHeld = false;
    next.failureDetail.fullFolder.reset();
    if (next.failureDetail.interruptedTrackingNumber) {
        // The parcel was cut short all the same: that stays told.
        next.failure = current.failure == RecordingFailure::nothingRecorded
                           ? RecordingFailure::nothingRecorded
                           : RecordingFailure::cameraStopped;
        publish(std::move(next));
        co_return;
    }
    if (shownWasHeld && current.outputPath) {
        // Filed before, and its row is there now: the parcel is stored as any other.
        settled_ =
            RecordingState{.status = RecordingStatus::completed, .outputPath = current.outputPath};
        publish(settled_);
        co_return;
    }
    if (current.failure == RecordingFailure::diskFull ||
        current.failure == RecordingFailure::fileWriteError ||
        (shownWasHeld && current.failure == RecordingFailure::encoderError)) {
        // Nothing is left to tell: the screen shows what it showed before that parcel.
        publish(settled_);
        co_return;
    }
    publish(std::move(next));
}

std::optional<QString>
RecordingController::formattedReading(const std::optional<ScaleReading>& reading) const {
    if (!reading) {
        return std::nullopt;
    }
    return reading->format(dependencies_.settings->state().scaleSettings.decimalPlaces);
}

microseconds RecordingController::elapsed() const {
    if (!stopwatch_) {
        return microseconds{0};
    }
    return stopwatch_->frozen.value_or(dependencies_.steadyClock() - stopwatch_->startedAt);
}

void RecordingController::stopStopwatch() {
    if (stopwatch_ && !stopwatch_->frozen) {
        stopwatch_->frozen = elapsed();
    }
}

void RecordingController::onScaleChanged() {
    if (state().status != RecordingStatus::recording) {
        return;
    }
    if (const FinalWeight weight = weightNow(); weight.text) {
        sampler_.append(elapsed(), *weight.text, SampleKind::regular);
    } else if (!sampler_.samples().empty()) {
        // The scale that gave the weight is gone: from now on this parcel's weight is unknown.
        sampler_.append(elapsed(), kNoWeightText, SampleKind::forced);
    }
    if (journalRecord_ && !recordWeight_.isActive()) {
        recordWeight_.start();
    }
}

RecordingController::FinalWeight RecordingController::weightNow() const {
    FinalWeight weight;
    weight.reading = dependencies_.scale->state().liveReading();
    weight.text = formattedReading(weight.reading);
    return weight;
}

void RecordingController::closeTimeline(WeightTimelineSampler& sampler,
                                        const FinalWeight& weight) const {
    if (weight.text) {
        sampler.append(elapsed(), *weight.text, SampleKind::forced);
    } else if (!sampler.samples().empty()) {
        sampler.append(elapsed(), kNoWeightText, SampleKind::forced);
    }
}

// A crash while recording or stopping files what the record holds: its weight log keeps the
// timeline and the weight as a stop at the moment of its last entry would have filed them. Each
// entry holds only what changed, so its cost never grows with the recording.
bool RecordingController::keepWeightInRecord(const FinalWeight& weight) {
    if (!journalRecord_ || !weightLog_) {
        return false;
    }
    std::optional<WeightTimelineSample> closing;
    if (weight.text) {
        closing = sampler_.wouldKeep(elapsed(), *weight.text);
    } else if (!sampler_.samples().empty()) {
        closing = sampler_.wouldKeep(elapsed(), kNoWeightText);
    }
    RecordingSnapshot carried;
    putWeight(carried, weight.reading, weight.text);
    const std::optional<WeightLogEntry> entry =
        loggedWeight_.next(sampler_.samples(), closing, carried);
    if (!entry) {
        return false;
    }
    weightLog_->add(*entry);
    return true;
}

void RecordingController::onRecordWeightDue() {
    if (state().status == RecordingStatus::recording && keepWeightInRecord(weightNow())) {
        launch(flushWeightLog(weightLog_));
    }
}

QCoro::Task<> RecordingController::flushWeightLog(std::shared_ptr<RecordingWeightLog> log) {
    try {
        co_await QtConcurrent::run(flushWeightLogNow, std::move(log));
    } catch (...) {
        // What was not written stays in the log's queue for its next flush; until then the
        // record keeps the weight of the last flush that ended well.
    }
}

void RecordingController::resetWeightTimeline() {
    stopwatch_.reset();
    sampler_.clear();
}

void RecordingController::scheduleAutomaticStop() {
    automaticStop_.stop();
    const std::int64_t seconds = dependencies_.settings->state().maximumRecordingSeconds;
    if (seconds <= 0) {
        return;
    }
    // QTimer counts in int milliseconds: longer limits wait as long as it can count.
    const std::int64_t milliseconds = std::min<std::int64_t>(seconds, INT_MAX / 1000) * 1000;
    automaticStop_.start(static_cast<int>(milliseconds));
}

void RecordingController::onAutomaticStop() {
    if (state().status == RecordingStatus::recording) {
        launch(stopRecording());
    }
}

void RecordingController::reset() {
    resetWeightTimeline();
    settled_ = RecordingState{};
    publish(RecordingState{});
}

void RecordingController::forgetFailure() {
    const RecordingState& current = state();
    if (!current.failure || current.status == RecordingStatus::recording ||
        isBusy(current.status) || current.failureDetail.videoHeld ||
        !current.failureDetail.heldFolders.empty()) {
        return;
    }
    publish(RecordingState{.status = current.outputPath ? RecordingStatus::completed
                                                        : RecordingStatus::ready,
                           .isReturnedProduct = current.isReturnedProduct,
                           .outputPath = current.outputPath});
}

void RecordingController::reportTrackingMismatch() {
    publish(state().copyWith({.failure = RecordingFailure::trackingNumberMismatch}));
}

void RecordingController::setReturnedProduct(bool value) {
    publish(state().copyWith({.isReturnedProduct = value}));
}

void RecordingController::writeRecordingErrorLog(const QString& errorText,
                                                 const QString& stackTrace, const QString& stage,
                                                 const std::optional<QString>& path) const {
    dependencies_.writeFailureReport(recordingFailureReportText(
        stage, path, recordingStatusName(state().status), errorText, stackTrace));
}

QCoro::Task<> RecordingController::closeCamera() {
    const auto session = dependencies_.cameraSession;
    QPointer<RecordingController> self(this);
    try {
        if (hold_.isHeld()) {
            co_await session->suspend(hold_);
        } else {
            co_await session->suspend();
        }
    } catch (...) {
        // Closing never fails in practice; a failure here must not hide the one reported.
    }
    if (self) {
        hold_.release();
    }
}

QCoro::Task<> RecordingController::startRecording(RecordingStart start) {
    // A start runs only when nothing else does: a second scan within one frame, or a stale
    // screen, must neither start twice nor end a running recording.
    if (!acceptsStart(state().status)) {
        co_return;
    }
    launch(fileHeldRecordings());
    interruption_.reset();
    shownHeld_.reset();
    const std::optional<QString> trackingNumber =
        TrackingNumberValidator::normalize(start.trackingNumber);
    if (!trackingNumber) {
        publish(state().copyWith({.status = RecordingStatus::error,
                                  .failure = RecordingFailure::invalidTrackingNumber}));
        co_return;
    }
    resetWeightTimeline();
    if (state().status != RecordingStatus::error) {
        settled_ = RecordingState{.status = state().status, .outputPath = state().outputPath};
    }
    const QString orderNumber = start.orderNumber.trimmed();
    publish(state().copyWith({.status = RecordingStatus::starting,
                              .trackingNumber = *trackingNumber,
                              .orderNumber = orderNumber,
                              .isReturnedProduct = start.isReturnedProduct,
                              .failureChange = FailureChange::Clear}));

    QPointer<RecordingController> self(this);
    const auto settings = dependencies_.settings;
    const auto session = dependencies_.cameraSession;
    const auto camera = session->cameraService();
    std::exception_ptr failure;
    try {
        co_await ensureRecordingDirectory(settings->state().storageFolder);
        CameraSessionHold hold = co_await session->holdForRecording();
        if (!self) {
            co_return;
        }
        hold_ = std::move(hold);
        co_await session->activate();
        if (!self) {
            co_return;
        }
        co_await beginJournal();
        if (!self) {
            co_return;
        }
        co_await camera->startVideoRecording();
        if (!self) {
            co_return;
        }
        startedAt_ = QDateTime::currentDateTime();
        stopwatch_ = Stopwatch{.startedAt = dependencies_.steadyClock()};
        if (journalRecord_) {
            journalRecord_->snapshot.startedAt = *startedAt_;
            co_await updateJournal();
            if (!self) {
                co_return;
            }
        }
        if (const FinalWeight weight = weightNow(); weight.text) {
            sampler_.append(microseconds{0}, *weight.text, SampleKind::forced);
        } else if (settings->state().scaleSettings.enabled) {
            // The scale is on but gives no weight: none is shown until it does.
            sampler_.append(microseconds{0}, kNoWeightText, SampleKind::forced);
        }
        if (journalRecord_) {
            recordWeight_.start();
        }
        scheduleAutomaticStop();
        publish(state().copyWith({.status = RecordingStatus::recording,
                                  .trackingNumber = *trackingNumber,
                                  .orderNumber = orderNumber,
                                  .isReturnedProduct = start.isReturnedProduct}));
        // The camera ended on its own before the recording was told as begun.
        if (interruption_) {
            launch(stopRecording());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        co_await failStart(failure);
    }
}

QCoro::Task<> RecordingController::failStart(std::exception_ptr failure) {
    QPointer<RecordingController> self(this);
    stopStopwatch();
    writeRecordingErrorLog(errorText(failure), stackTraceText(failure), kStartStage, std::nullopt);
    co_await endJournal();
    if (!self) {
        co_return;
    }
    co_await closeCamera();
    if (!self) {
        co_return;
    }
    interruption_.reset();
    RecordingFailureDetail detail;
    detail.fullFolder = fullFolderOf(failure);
    publish(state().copyWith({.status = RecordingStatus::error,
                              .failure = startFailureKind(failure),
                              .failureDetail = detail}));
}

RecordingSnapshot RecordingController::takeSnapshot(const QDateTime& startedAt,
                                                    const QDateTime& finishedAt,
                                                    const FinalWeight& weight) const {
    const AppSettings settings = dependencies_.settings->state();
    const RecordingState current = state();
    RecordingSnapshot snapshot;
    snapshot.uuid = journalRecord_ ? journalRecord_->snapshot.uuid : QString();
    snapshot.trackingNumber = current.trackingNumber.value_or(QString());
    snapshot.orderNumber = current.orderNumber;
    snapshot.isReturnedProduct = current.isReturnedProduct;
    snapshot.startedAt = startedAt;
    snapshot.finishedAt = finishedAt;
    snapshot.storageFolder = settings.storageFolder;
    snapshot.shopName = settings.shopName;
    snapshot.stationName = settings.stationName;
    snapshot.aspectRatio = previewAspectRatioValue(settings.previewAspectRatio);
    snapshot.aspectRatioLabel = previewAspectRatioLabel(settings.previewAspectRatio);
    snapshot.overlays = settings.overlaySwitches();
    snapshot.fps = settings.cameraFps;
    snapshot.audioEnabled = settings.recordAudio;
    const CameraResolutionInfo& resolution = cameraResolutionInfo(settings.cameraResolution);
    if (resolution.width) {
        snapshot.resolutionWidth = *resolution.width;
    }
    if (resolution.height) {
        snapshot.resolutionHeight = *resolution.height;
    }
    if (const std::optional<CameraDevice> device =
            selectedCamera(dependencies_.cameraSession->state())) {
        snapshot.cameraId = device->id;
        snapshot.cameraName = device->name;
    }
    snapshot.weightTimeline = sampler_.samples();
    putWeight(snapshot, weight.reading, weight.text);
    return snapshot;
}

QCoro::Task<> RecordingController::beginJournal() {
    journalRecord_.reset();
    const auto journal = dependencies_.journal;
    if (!journal) {
        co_return;
    }
    QPointer<RecordingController> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    RecordingSnapshot snapshot = takeSnapshot(now, QDateTime(), FinalWeight{});
    snapshot.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Without its record a crash would lose the recording: the start fails instead.
    JournalRecord record = co_await journal->begin(std::move(snapshot));
    if (self) {
        weightLog_ = std::make_shared<RecordingWeightLog>(RecordingWeightLog::pathOf(record.path));
        loggedWeight_ = {};
        journalRecord_ = std::move(record);
    }
}

QCoro::Task<> RecordingController::updateJournal() {
    const auto journal = dependencies_.journal;
    if (!journal || !journalRecord_) {
        co_return;
    }
    try {
        co_await journal->write(*journalRecord_);
    } catch (...) {
        // The record of the stage before stays, and with it all that the next start needs to
        // find this recording's files; the road goes on.
    }
}

QCoro::Task<> RecordingController::endJournal() {
    const auto journal = dependencies_.journal;
    if (!journal || !journalRecord_) {
        co_return;
    }
    const JournalRecord record = *journalRecord_;
    journalRecord_.reset();
    try {
        co_await journal->remove(record);
    } catch (...) {
        // A record left behind only makes the next start look for a recording that is safe.
    }
}

RecordingController::FinalWeight RecordingController::beginStop(StopRoad* road) {
    automaticStop_.stop();
    road->stage = kFinalWeightStage;
    // The weight at the stop is the parcel's: the packer lifts it off the scale right after the
    // stop scan, so later readings belong to nobody. It is burned and stored alike.
    const FinalWeight weight = weightNow();
    closeTimeline(sampler_, weight);
    stopStopwatch();
    recordWeight_.stop();
    // Kept on disk before the camera stops, for a crash while it does.
    if (keepWeightInRecord(weight)) {
        launch(flushWeightLog(weightLog_));
    }
    publish(state().copyWith({.status = RecordingStatus::stopping}));
    return weight;
}

QCoro::Task<QDateTime> RecordingController::stopCamera(StopRoad* road) {
    QPointer<RecordingController> self(this);
    const auto camera = dependencies_.cameraSession->cameraService();
    road->stage = kStopCameraStage;
    QString cameraFile = co_await camera->stopVideoRecording();
    if (!self) {
        co_return QDateTime();
    }
    road->cameraFile = std::move(cameraFile);
    QDateTime stoppedAt = QDateTime::currentDateTime();
    // A camera that ended on its own recorded until it last wrote, not until now.
    if (interruption_ && interruption_->lastWrittenAt.isValid() && startedAt_ &&
        interruption_->lastWrittenAt < stoppedAt) {
        stoppedAt = std::max(interruption_->lastWrittenAt, *startedAt_);
    }

    road->stage = kSuspendCameraStage;
    co_await closeCamera();
    if (!self) {
        co_return QDateTime();
    }
    publish(state().copyWith({.status = RecordingStatus::saving}));
    co_return stoppedAt;
}

QCoro::Task<RecordingSnapshot>
RecordingController::snapshotAtStop(QDateTime stoppedAt, FinalWeight weight, StopRoad* road) {
    RecordingSnapshot snapshot = takeSnapshot(startedAt_.value_or(stoppedAt), stoppedAt, weight);
    if (journalRecord_) {
        journalRecord_->stage = JournalStage::saving;
        journalRecord_->snapshot = snapshot;
        journalRecord_->cameraFile = road->cameraFile;
    }
    co_await updateJournal();
    co_return snapshot;
}

QCoro::Task<std::optional<QString>> RecordingController::burnOverlay(RecordingSnapshot snapshot,
                                                                     StopRoad* road) {
    QPointer<RecordingController> self(this);
    const auto overlay = dependencies_.overlay;
    road->stage = kBurnStage;
    const QString cameraFile = road->cameraFile.value_or(QString());
    std::optional<QString> videoPath;
    EvidenceOverlayRequest request = overlayRequestOf(snapshot, cameraFile);
    // A burned copy that cannot be checked is neither filed nor taken for the camera's file: the
    // recording is held with both.
    request.uncheckedBurn = UncheckedBurn::fails;
    std::exception_ptr unchecked;
    try {
        videoPath = co_await overlay->burnEvidenceOverlay(std::move(request));
    } catch (const OverlayBurnError& error) {
        road->burnFailure = std::current_exception();
        // The error's own text names the camera's video, which is filed next.
        road->burnText = error.message();
    } catch (const VideoNotCheckedError&) {
        unchecked = std::current_exception();
    }
    if (!self) {
        throw StateError(QStringLiteral("The recording controller is gone."));
    }
    if (unchecked) {
        // The record names the burned copy, made whole by ffmpeg, for the tries that follow.
        if (journalRecord_) {
            try {
                std::rethrow_exception(unchecked);
            } catch (const VideoNotCheckedError& error) {
                journalRecord_->stage = JournalStage::burned;
                journalRecord_->videoFile = error.videoPath();
            }
        }
        co_await updateJournal();
        std::rethrow_exception(unchecked);
    }
    if (!videoPath) {
        co_return std::nullopt;
    }
    if (journalRecord_) {
        journalRecord_->stage = JournalStage::burned;
        journalRecord_->videoFile = videoPath;
    }
    co_await updateJournal();
    co_return videoPath;
}

QCoro::Task<Recording> RecordingController::fileRecording(RecordingSnapshot snapshot,
                                                          QString videoPath, FiledVideoForm form,
                                                          StopRoad* road) {
    QPointer<RecordingController> self(this);
    const auto storage = dependencies_.storage;
    road->stage = kFinalizeStage;
    RecordingFinalizeRequest filing = finalizeRequestOf(snapshot, videoPath);
    filing.form = form;
    Recording recording;
    try {
        recording = co_await storage->finalize(std::move(filing));
    } catch (...) {
        if (road->burnFailure) {
            // Both failures go into the one report; the camera's video stays in the private
            // folder with its record, and the next start files it.
            road->failureText = road->burnText +
                                QStringLiteral("\nThe camera video could not be filed: ") +
                                errorText(std::current_exception()) +
                                QStringLiteral("\nThe camera video is kept at: ") + videoPath;
        }
        throw;
    }
    if (!self) {
        co_return recording;
    }
    if (journalRecord_) {
        journalRecord_->stage = JournalStage::filed;
        journalRecord_->filedPath = recording.localPath;
    }
    co_await updateJournal();
    co_return recording;
}

QCoro::Task<bool> RecordingController::indexRecording(Recording recording, StopRoad* road) {
    QPointer<RecordingController> self(this);
    const auto repository = dependencies_.repository;
    road->stage = kInsertStage;
    std::exception_ptr insertFailure;
    try {
        co_await repository->insert(recording);
    } catch (...) {
        insertFailure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (insertFailure) {
        // The video and its metadata are filed; only the index lacks them. The recording's record
        // stays, so that the next start indexes it.
        writeRecordingErrorLog(errorText(insertFailure), stackTraceText(insertFailure),
                               kInsertStage, recording.localPath);
        // A database whose disk is full is told as a full disk, with the database's folder.
        const std::optional<HeldVideoFolder> problem = heldVideoFolderOf(insertFailure);
        const bool full = problem && problem->cause == HeldVideoCause::diskFull;
        const bool held = holdRecord(problem);
        journalRecord_.reset();
        RecordingFailureDetail detail = interruptionDetail();
        if (full) {
            detail.fullFolder = problem->folder;
        }
        detail.videoHeld = held;
        detail.heldFolders = heldFolders();
        publish(state().copyWith(
            {.status = RecordingStatus::error,
             .outputPath = recording.localPath,
             .failure = full ? RecordingFailure::diskFull : RecordingFailure::databaseError,
             .failureDetail = detail}));
        interruption_.reset();
        co_return false;
    }
    co_return true;
}

QCoro::Task<> RecordingController::completeRecording(Recording recording) {
    QPointer<RecordingController> self(this);
    co_await endJournal();
    if (!self) {
        co_return;
    }
    if (dependencies_.recordingStored) {
        dependencies_.recordingStored();
    }
    RecordingState completed;
    completed.status = RecordingStatus::completed;
    completed.outputPath = recording.localPath;
    if (interruption_) {
        // Stored as usual, but the packer must know that the camera stopped early.
        completed.status = RecordingStatus::error;
        completed.failure = RecordingFailure::cameraStopped;
        completed.failureDetail = interruptionDetail();
        completed.failureDetail.keptSeconds = recording.durationSeconds;
        interruption_.reset();
    }
    startedAt_.reset();
    resetWeightTimeline();
    publish(std::move(completed));
}

QCoro::Task<> RecordingController::completeWithoutSidebar(Recording recording, StopRoad road) {
    QPointer<RecordingController> self(this);
    const QString cameraFile = road.cameraFile.value_or(QString());
    co_await QtConcurrent::run(moveOverlayReports, cameraFile, recording.localPath);
    if (!self) {
        co_return;
    }
    writeRecordingErrorLog(road.burnText +
                               QStringLiteral("\nThe camera video is filed without the sidebar "
                                              "at: ") +
                               recording.localPath,
                           stackTraceText(road.burnFailure), kBurnStage, recording.localPath);
    co_await endJournal();
    if (!self) {
        co_return;
    }
    if (dependencies_.recordingStored) {
        dependencies_.recordingStored();
    }
    // A parcel that the camera cut short is told as such beside the burn-in's failure.
    RecordingFailureDetail detail = interruptionDetail();
    if (interruption_) {
        detail.keptSeconds = recording.durationSeconds;
    }
    if (!detail.fullFolder) {
        detail.fullFolder = burnFullFolderOf(road.burnFailure);
    }
    interruption_.reset();
    startedAt_.reset();
    resetWeightTimeline();
    publish(state().copyWith({.status = RecordingStatus::error,
                              .outputPath = recording.localPath,
                              .failure = RecordingFailure::overlayError,
                              .failureDetail = detail}));
}

QCoro::Task<> RecordingController::failStop(std::exception_ptr failure, StopRoad road) {
    QPointer<RecordingController> self(this);
    const std::optional<QString> emptyCameraFile = nothingRecordedFileOf(failure);
    const std::optional<HeldVideoFolder> problem = heldVideoFolderOf(failure);
    // The recording's record stays (unless its video already left the private folder), and this
    // program lets it go: it is filed once that can be done, at the latest by the next start. A
    // camera that recorded nothing leaves nothing to file: its record goes once that is told.
    std::optional<JournalRecord> emptyRecord;
    bool held = false;
    if (emptyCameraFile) {
        emptyRecord = journalRecord_;
    } else if (const std::optional<QString> unchecked = uncheckedCameraFileOf(failure);
               unchecked && !problem) {
        // The camera's file that could not be vouched for is named in the record before the
        // recording is held with it: nothing stays in the private folder unnamed.
        if (journalRecord_ && !journalRecord_->cameraFile) {
            journalRecord_->cameraFile = unchecked;
            co_await updateJournal();
            if (!self) {
                co_return;
            }
        }
        held = holdRecord(
            HeldVideoFolder{QFileInfo(*unchecked).absolutePath(), HeldVideoCause::videoNotChecked});
    } else {
        held = holdRecord(problem);
    }
    journalRecord_.reset();
    QString report = road.failureText.value_or(errorText(failure));
    if (interruption_) {
        report += QStringLiteral("\nThe camera had ended the recording on its own: ") +
                  interruption_->detail;
    }
    writeRecordingErrorLog(report, stackTraceText(failure), road.stage,
                           emptyCameraFile ? emptyCameraFile : road.cameraFile);
    co_await closeCamera();
    if (!self) {
        co_return;
    }
    RecordingFailure kind = RecordingFailure::encoderError;
    RecordingFailureDetail detail = interruptionDetail();
    if (emptyCameraFile) {
        kind = RecordingFailure::nothingRecorded;
        detail.interruptedTrackingNumber = state().trackingNumber.value_or(QString());
        detail.keptSeconds.reset();
    } else if (problem && problem->cause == HeldVideoCause::diskFull) {
        kind = RecordingFailure::diskFull;
        detail.fullFolder = problem->folder;
    } else if (detail.fullFolder) {
        kind = RecordingFailure::diskFull;
    } else if (const std::optional<QString> full = fullFolderOf(failure)) {
        kind = RecordingFailure::diskFull;
        detail.fullFolder = full;
    } else if ((problem && problem->cause != HeldVideoCause::videoNotChecked) ||
               isFileSystemFailure(failure)) {
        // Only a failed write into a folder asks for another folder.
        kind = RecordingFailure::fileWriteError;
    } else if (interruption_) {
        kind = RecordingFailure::cameraStopped;
    }
    if (kind == RecordingFailure::diskFull || problem || (held && uncheckedCameraFileOf(failure))) {
        detail.videoHeld = held;
    }
    // A burn-in that failed before the filing did is told with it: the video lacks its sidebar,
    // and a full disk under the burn is named.
    detail.withoutSidebar = road.burnFailure != nullptr;
    if (!detail.fullFolder) {
        detail.fullFolder = burnFullFolderOf(road.burnFailure);
    }
    detail.heldFolders = heldFolders();
    interruption_.reset();
    RecordingState failed = state().copyWith(
        {.status = RecordingStatus::error, .failure = kind, .failureDetail = detail});
    // The last stored path belongs to the parcel before: this one was not stored.
    failed.outputPath.reset();
    publish(std::move(failed));
    if (emptyCameraFile) {
        co_await dropEmptyRecording(*emptyCameraFile, emptyRecord);
    }
}

QCoro::Task<> RecordingController::dropEmptyRecording(QString cameraFile,
                                                      std::optional<JournalRecord> record) {
    QPointer<RecordingController> self(this);
    // Only a file that still holds nothing but its header goes: anything else is kept for the
    // next start to look at.
    if (!cameraFile.isEmpty() && co_await QtConcurrent::run(holdsNoPicture, cameraFile)) {
        try {
            removeIfPresent(cameraFile);
        } catch (...) {
            // An empty leftover: the next start sweeps it.
        }
    } else if (!cameraFile.isEmpty()) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    const auto journal = dependencies_.journal;
    if (!journal || !record) {
        co_return;
    }
    try {
        co_await journal->remove(*record);
    } catch (...) {
        // A record left behind names no video; the next start drops it.
    }
}

// The stop road, one named step after the other over one snapshot of the settings taken once the
// camera stopped. Each step names its stage for the failure report, and the recording's record on
// disk follows each step, so that a crash anywhere leaves what the next start needs to finish it.
QCoro::Task<> RecordingController::stopRecording() {
    // A stop runs only while recording: never before the camera records, never twice.
    if (state().status != RecordingStatus::recording) {
        co_return;
    }
    QPointer<RecordingController> self(this);
    StopRoad road;
    const FinalWeight finalWeight = beginStop(&road);
    std::exception_ptr failure;
    try {
        const QDateTime stoppedAt = co_await stopCamera(&road);
        if (!self) {
            co_return;
        }
        const RecordingSnapshot snapshot = co_await snapshotAtStop(stoppedAt, finalWeight, &road);
        if (!self) {
            co_return;
        }
        const std::optional<QString> burned = co_await burnOverlay(snapshot, &road);
        if (!self) {
            co_return;
        }
        // A burn-in that failed for good leaves the camera's video: it is filed and indexed as
        // it is, marked as without the sidebar.
        const FiledVideoForm form = burned ? FiledVideoForm::evidence : FiledVideoForm::unburned;
        const QString videoPath = burned.value_or(road.cameraFile.value_or(QString()));
        const Recording recording = co_await fileRecording(snapshot, videoPath, form, &road);
        if (!self) {
            co_return;
        }
        const bool indexed = co_await indexRecording(recording, &road);
        if (!self || !indexed) {
            co_return;
        }
        if (road.burnFailure) {
            co_await completeWithoutSidebar(recording, road);
        } else {
            co_await completeRecording(recording);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        co_await failStop(failure, road);
    }
}
