#include "features/record/presentation/recording_controller.h"

#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/errors/stack_trace_text.h"
#include "core/storage/recording_directory.h"
#include "core/storage/recording_storage.h"
#include "features/record/data/unburned_video.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/domain/evidence_overlay_request.h"
#include "features/record/domain/overlay_burn_error.h"
#include "features/record/domain/recording_failure_report.h"
#include "features/record/domain/tracking_number_validator.h"
#include "features/recordings/data/recording_repository.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"

#include <QPointer>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

using std::chrono::microseconds;

const QString kStartStage = QStringLiteral("start-recording");
const QString kFinalWeightStage = QStringLiteral("capture-final-weight");
const QString kStopCameraStage = QStringLiteral("stop-camera-recording");
const QString kSuspendCameraStage = QStringLiteral("suspend-camera");
const QString kBurnStage = QStringLiteral("burn-overlay");
const QString kFinalizeStage = QStringLiteral("finalize-storage");
const QString kInsertStage = QStringLiteral("insert-database");

bool acceptsStart(RecordingStatus status) {
    return status == RecordingStatus::ready || status == RecordingStatus::completed ||
           status == RecordingStatus::error;
}

// Only the folder's own failure is a write failure at the start; anything else (camera
// permission, a missing camera, a camera that does not open or record) is the encoder's.
RecordingFailure startFailureKind(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        if (error.message() == kFolderNotWritableMessage) {
            return RecordingFailure::fileWriteError;
        }
    } catch (...) {
    }
    return RecordingFailure::encoderError;
}

void writeToStandardError(const QString& text) {
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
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

std::optional<std::int64_t> toStoredInteger(std::optional<int> value) {
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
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
    // Fires on every change of the scale's state, not only on new readings; equal texts are
    // dropped by the sampler.
    QObject::connect(dependencies_.scale.get(), &StateNotifierBase::stateChanged, this,
                     &RecordingController::onScaleChanged);
}

RecordingController::~RecordingController() = default;

void RecordingController::dispose() {
    automaticStop_.stop();
    stopStopwatch();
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
    if (const auto text = formattedReading(dependencies_.scale->state().reading)) {
        sampler_.append(elapsed(), *text, SampleKind::regular);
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
    publish(RecordingState{});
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
    const std::optional<QString> trackingNumber =
        TrackingNumberValidator::normalize(start.trackingNumber);
    if (!trackingNumber) {
        publish(state().copyWith({.status = RecordingStatus::error,
                                  .failure = RecordingFailure::invalidTrackingNumber}));
        co_return;
    }
    resetWeightTimeline();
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
        co_await camera->startVideoRecording();
        if (!self) {
            co_return;
        }
        startedAt_ = QDateTime::currentDateTime();
        stopwatch_ = Stopwatch{.startedAt = dependencies_.steadyClock()};
        if (const auto text = formattedReading(dependencies_.scale->state().reading)) {
            sampler_.append(microseconds{0}, *text, SampleKind::forced);
        }
        scheduleAutomaticStop();
        publish(state().copyWith({.status = RecordingStatus::recording,
                                  .trackingNumber = *trackingNumber,
                                  .orderNumber = orderNumber,
                                  .isReturnedProduct = start.isReturnedProduct}));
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
    co_await closeCamera();
    if (!self) {
        co_return;
    }
    publish(
        state().copyWith({.status = RecordingStatus::error, .failure = startFailureKind(failure)}));
}

QCoro::Task<> RecordingController::stopRecording() {
    // A stop runs only while recording: never before the camera records, never twice.
    if (state().status != RecordingStatus::recording) {
        co_return;
    }
    automaticStop_.stop();
    QString stage = kFinalWeightStage;
    std::optional<QString> cameraFile;
    QPointer<RecordingController> self(this);
    const auto settingsController = dependencies_.settings;
    const auto session = dependencies_.cameraSession;
    const auto camera = session->cameraService();
    const auto overlay = dependencies_.overlay;
    const auto storage = dependencies_.storage;
    const auto repository = dependencies_.repository;

    // The weight at the stop is the parcel's: the packer lifts it off the scale right after the
    // stop scan, so later readings belong to nobody. It is burned and stored alike.
    const std::optional<ScaleReading> finalReading = dependencies_.scale->state().reading;
    const std::optional<QString> finalWeightText = formattedReading(finalReading);
    if (finalWeightText) {
        sampler_.append(elapsed(), *finalWeightText, SampleKind::forced);
    }
    stopStopwatch();
    publish(state().copyWith({.status = RecordingStatus::stopping}));

    std::optional<QString> failureText;
    std::exception_ptr failure;
    try {
        stage = kStopCameraStage;
        cameraFile = co_await camera->stopVideoRecording();
        if (!self) {
            co_return;
        }
        const QDateTime stoppedAt = QDateTime::currentDateTime();

        stage = kSuspendCameraStage;
        co_await closeCamera();
        if (!self) {
            co_return;
        }
        publish(state().copyWith({.status = RecordingStatus::saving}));

        const AppSettings settings = settingsController->state();
        const RecordingState current = state();
        const QDateTime startedAt = startedAt_.value_or(stoppedAt);

        stage = kBurnStage;
        EvidenceOverlayRequest request;
        request.inputPath = *cameraFile;
        request.isReturnedProduct = current.isReturnedProduct;
        request.orderNumber = current.orderNumber;
        request.previewAspectRatio = previewAspectRatioValue(settings.previewAspectRatio);
        request.previewAspectRatioLabel = previewAspectRatioLabel(settings.previewAspectRatio);
        request.shopName = settings.shopName;
        request.stationName = settings.stationName;
        request.showTrackingOverlay = settings.showTrackingOverlay;
        request.showDateTimeOverlay = settings.showDateTimeOverlay;
        request.showWeightOverlay = settings.showWeightOverlay;
        request.showEvidenceBarOverlay = settings.showEvidenceBarOverlay;
        request.showShopNameOverlay = settings.showShopNameOverlay;
        request.showStationOverlay = settings.showStationOverlay;
        request.showOrderOverlay = settings.showOrderOverlay;
        request.startedAt = startedAt;
        request.trackingNumber = current.trackingNumber.value_or(QString());
        request.currentWeightText = finalWeightText;
        request.weightTimeline = sampler_.samples();

        QString videoPath;
        std::exception_ptr burnFailure;
        QString burnText;
        try {
            videoPath = co_await overlay->burnEvidenceOverlay(std::move(request));
        } catch (const OverlayBurnError& error) {
            burnFailure = std::current_exception();
            // The error's own text names the temporary place, which is left behind next.
            burnText = error.message();
        }
        if (!self) {
            co_return;
        }
        if (burnFailure) {
            // The evidence must outlive the temporary folder: it goes into the recordings
            // folder, and the report says where.
            UnburnedVideo unburned;
            unburned.cameraFile = *cameraFile;
            unburned.storageFolder = settings.storageFolder;
            unburned.trackingNumber = current.trackingNumber.value_or(QString());
            unburned.finishedAt = stoppedAt;
            try {
                cameraFile = co_await keepUnburnedVideo(std::move(unburned));
            } catch (...) {
                burnText += QStringLiteral("\nThe camera video could not be moved into the "
                                           "recordings folder: ") +
                            errorText(std::current_exception());
            }
            failureText =
                burnText + QStringLiteral("\nThe camera video is kept at: ") + *cameraFile;
            std::rethrow_exception(burnFailure);
        }

        const std::optional<CameraDevice> device = selectedCamera(session->state());
        const CameraResolutionInfo& resolution = cameraResolutionInfo(settings.cameraResolution);

        stage = kFinalizeStage;
        RecordingFinalizeRequest filing;
        filing.temporaryPath = videoPath;
        filing.storageFolder = settings.storageFolder;
        filing.stationName = settings.stationName;
        filing.trackingNumber = current.trackingNumber.value_or(QString());
        filing.orderNumber = current.orderNumber;
        filing.isReturnedProduct = current.isReturnedProduct;
        filing.startedAt = startedAt;
        filing.finishedAt = stoppedAt;
        filing.fps = settings.cameraFps;
        filing.audioEnabled = settings.recordAudio;
        if (device) {
            filing.cameraId = device->id;
            filing.cameraName = device->name;
        }
        filing.resolutionWidth = toStoredInteger(resolution.width);
        filing.resolutionHeight = toStoredInteger(resolution.height);
        if (finalReading) {
            filing.weightValue = finalReading->value;
            filing.weightUnit = scaleWeightUnitName(finalReading->unit);
            filing.weightMeasuredAt = finalReading->measuredAt;
        }
        const Recording recording = co_await storage->finalize(std::move(filing));
        if (!self) {
            co_return;
        }

        stage = kInsertStage;
        std::exception_ptr insertFailure;
        try {
            co_await repository->insert(recording);
        } catch (...) {
            insertFailure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (insertFailure) {
            // The video and its metadata are filed; only the index lacks them.
            writeRecordingErrorLog(errorText(insertFailure), stackTraceText(insertFailure),
                                   kInsertStage, recording.localPath);
            publish(state().copyWith({.status = RecordingStatus::error,
                                      .outputPath = recording.localPath,
                                      .failure = RecordingFailure::databaseError}));
            co_return;
        }

        if (dependencies_.recordingStored) {
            dependencies_.recordingStored();
        }
        startedAt_.reset();
        resetWeightTimeline();
        RecordingState completed;
        completed.status = RecordingStatus::completed;
        completed.outputPath = recording.localPath;
        publish(std::move(completed));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self) {
        co_return;
    }
    writeRecordingErrorLog(failureText.value_or(errorText(failure)), stackTraceText(failure), stage,
                           cameraFile);
    co_await closeCamera();
    if (!self) {
        co_return;
    }
    publish(state().copyWith(
        {.status = RecordingStatus::error, .failure = RecordingFailure::fileWriteError}));
}
