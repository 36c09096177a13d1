/*
 * Every SettingsController setter turns its change into a patch and goes through apply. apply
 * publishes the patched record, saves it unless an unreadable record is being held, and on failure
 * puts the stored record back and reports it. On success it records what was stored, then
 * optionally hands the record to automatic deletion. The published_ counter lets overlapping saves
 * tell whether they are still the latest.
 */
#include "features/settings/presentation/settings_controller.h"

#include "core/errors/app_error.h"
#include "core/errors/file_system_message.h"
#include "features/settings/data/settings_repository.h"

#include <QPointer>

#include <algorithm>

// A file-system message is preferred; otherwise a general notice wraps errorText. Either way the
// restored-settings line follows on its own line.
QString settingsSaveFailedText(std::exception_ptr failure) {
    const QString cause =
        fileSystemMessage(failure).value_or(QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ: ") +
                                            errorText(failure) + QStringLiteral(" กรุณาลองอีกครั้ง"));
    return cause + u'\n' + QString::fromUtf8(kSettingsRestoredText);
}

// holdUnreadable_ starts true only when a repository exists and reports the whole record
// unreadable.
SettingsController::SettingsController(AppSettings initial,
                                       std::shared_ptr<SettingsRepository> repository,
                                       HandOver handOverToAutoDelete)
    : StateNotifier<AppSettings>(initial)
    , repository_(std::move(repository))
    , handOverToAutoDelete_(std::move(handOverToAutoDelete))
    , stored_(std::move(initial))
    , holdUnreadable_(repository_ && repository_->readProblem().wholeRecord) {}

QCoro::Task<> SettingsController::apply(AppSettingsPatch patch, AutoDeleteHandOver handOver,
                                        SettingsChangeOrigin origin) {
    // The controller may be destroyed during the await, so after it only self is used.
    QPointer<SettingsController> self(this);
    AppSettings next = state().copyWith(patch);
    // Observers see the change before it is saved.
    publish(next);
    // Tags this publish. With change A (1) and change B (2), a failure of A finds 2 and restores
    // nothing; a failure of B finds 2, restores and moves the counter to 3.
    const quint64 mine = ++published_;
    // Copies taken before the await stay usable even if the controller is gone.
    auto repository = repository_;
    auto handOverFn = handOverToAutoDelete_;
    if (origin == SettingsChangeOrigin::automatic && holdUnreadable_) {
        // Writing now would put defaults over the unreadable record before anyone chose them.
        stored_ = next;
    } else {
        std::exception_ptr failure;
        try {
            co_await repository->save(next);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (self) {
                // A later change carries this one to the store; its own outcome decides.
                const bool latest = self->published_ == mine;
                if (latest) {
                    // Advancing the counter makes any earlier save that fails later see it is no
                    // longer the latest, so it does not publish the stored record again.
                    ++self->published_;
                    self->publish(self->stored_);
                    emit self->storedSettingsRestored();
                }
                emit self->saveFailed(settingsSaveFailedText(failure));
            }
            // The caller's await fails too, and the hand-over is skipped.
            std::rethrow_exception(failure);
        }
        if (self) {
            // stored_ moves only after a successful save. A user change ends the hold on the
            // unreadable record.
            self->stored_ = next;
            if (origin == SettingsChangeOrigin::user) {
                self->holdUnreadable_ = false;
            }
        }
    }
    // The hand-over runs on the held path as well, and also when the controller is gone.
    if (handOver == AutoDeleteHandOver::Run && handOverFn) {
        co_await handOverFn(std::move(next));
    }
}

// Names are trimmed; an absent name stays as it was. No hand-over.
QCoro::Task<> SettingsController::setGeneralSettings(GeneralSettingsChange change) {
    AppSettingsPatch patch;
    if (change.shopName) {
        patch.shopName = change.shopName->trimmed();
    }
    if (change.stationName) {
        patch.stationName = change.stationName->trimmed();
    }
    return apply(std::move(patch), AutoDeleteHandOver::Skip);
}

QCoro::Task<> SettingsController::setThemeMode(AppThemeModePreference themeMode) {
    return apply({.themeMode = themeMode}, AutoDeleteHandOver::Run);
}

// Only this setter takes an origin, so it is the only way an automatic change reaches apply.
QCoro::Task<> SettingsController::setCameraSettings(CameraSettingsChange c,
                                                    SettingsChangeOrigin origin) {
    AppSettingsPatch patch{
        .cameraDeviceId = c.cameraDeviceId,
        .cameraResolution = c.cameraResolution,
        .previewAspectRatio = c.previewAspectRatio,
        .cameraFps = c.cameraFps,
        .recordAudio = c.recordAudio,
        .maximumRecordingSeconds = c.maximumRecordingSeconds,
        .showTrackingOverlay = c.showTrackingOverlay,
        .showDateTimeOverlay = c.showDateTimeOverlay,
        .showWeightOverlay = c.showWeightOverlay,
        .showEvidenceBarOverlay = c.showEvidenceBarOverlay,
        .showShopNameOverlay = c.showShopNameOverlay,
        .showStationOverlay = c.showStationOverlay,
        .showOrderOverlay = c.showOrderOverlay,
    };
    return apply(std::move(patch), AutoDeleteHandOver::Run, origin);
}

// Folders compare after trimming. The current folder joins the earlier list only when the folder
// changes and it is not listed yet: current "/a" with an empty list and new "/b" gives {"/a"};
// moving back then gives {"/a", "/b"}.
QCoro::Task<> SettingsController::setStorageFolder(QString storageFolder) {
    AppSettingsPatch patch;
    // The folder being left keeps its recordings: it is remembered, so that they can still be
    // played, compressed, uploaded and deleted.
    const AppSettings& current = state();
    const auto sameFolder = [](const QString& a, const QString& b) {
        return a.trimmed() == b.trimmed();
    };
    const bool known = std::any_of(
        current.earlierStorageFolders.cbegin(), current.earlierStorageFolders.cend(),
        [&](const QString& earlier) { return sameFolder(earlier, current.storageFolder); });
    if (!sameFolder(current.storageFolder, storageFolder) && !known) {
        patch.earlierStorageFolders =
            current.earlierStorageFolders + QStringList{current.storageFolder};
    }
    patch.storageFolder = std::move(storageFolder);
    return apply(std::move(patch), AutoDeleteHandOver::Run);
}

QCoro::Task<> SettingsController::setScaleSettings(ScaleSettings scaleSettings) {
    return apply({.scaleSettings = std::move(scaleSettings)}, AutoDeleteHandOver::Run);
}

// Compression settings are stored without a hand-over to automatic deletion.
QCoro::Task<> SettingsController::setCompressionSettings(CompressionSettings compressionSettings) {
    return apply({.compressionSettings = std::move(compressionSettings)}, AutoDeleteHandOver::Skip);
}

QCoro::Task<> SettingsController::setVideoAutoDeleteSettings(VideoAutoDeleteChange c) {
    AppSettingsPatch patch{
        .videoAutoDeleteEnabled = c.enabled,
        .videoAutoDeleteRetentionDays = c.retentionDays,
        .videoAutoDeleteHour = c.hour,
        .videoAutoDeleteMinute = c.minute,
    };
    return apply(std::move(patch), AutoDeleteHandOver::Run);
}
