#include "features/settings/presentation/settings_controller.h"

#include "features/settings/data/settings_repository.h"

#include <algorithm>

SettingsController::SettingsController(AppSettings initial,
                                       std::shared_ptr<SettingsRepository> repository,
                                       HandOver handOverToAutoDelete)
    : StateNotifier<AppSettings>(std::move(initial))
    , repository_(std::move(repository))
    , handOverToAutoDelete_(std::move(handOverToAutoDelete)) {}

QCoro::Task<> SettingsController::apply(AppSettingsPatch patch, AutoDeleteHandOver handOver) {
    AppSettings next = state().copyWith(patch);
    // Observers see the change before it is saved; a failed save does not roll it back.
    publish(next);
    auto repository = repository_;
    auto handOverFn = handOverToAutoDelete_;
    co_await repository->save(next);
    if (handOver == AutoDeleteHandOver::Run && handOverFn) {
        co_await handOverFn(std::move(next));
    }
}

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

QCoro::Task<> SettingsController::setCameraSettings(CameraSettingsChange c) {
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
    return apply(std::move(patch), AutoDeleteHandOver::Run);
}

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
