#pragma once

#include "core/state/state_notifier.h"
#include "features/settings/domain/app_settings.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class SettingsRepository;

struct GeneralSettingsChange {
    std::optional<QString> shopName;
    std::optional<QString> stationName;
};

struct CameraSettingsChange {
    std::optional<QString> cameraDeviceId;
    std::optional<CameraResolution> cameraResolution;
    std::optional<PreviewAspectRatio> previewAspectRatio;
    std::optional<std::int64_t> cameraFps;
    std::optional<bool> recordAudio;
    std::optional<std::int64_t> maximumRecordingSeconds;
    std::optional<bool> showTrackingOverlay;
    std::optional<bool> showDateTimeOverlay;
    std::optional<bool> showWeightOverlay;
    std::optional<bool> showEvidenceBarOverlay;
    std::optional<bool> showShopNameOverlay;
    std::optional<bool> showStationOverlay;
    std::optional<bool> showOrderOverlay;
};

struct VideoAutoDeleteChange {
    std::optional<bool> enabled;
    std::optional<std::int64_t> retentionDays;
    std::optional<std::int64_t> hour;
    std::optional<std::int64_t> minute;
};

// Holds the current settings for the whole application. Every setter publishes the new record at
// once, then saves it; five of them then hand it to the automatic deletion.
class SettingsController : public StateNotifier<AppSettings> {
    Q_OBJECT
public:
    using HandOver = std::function<QCoro::Task<>(AppSettings)>;

    SettingsController(AppSettings initial, std::shared_ptr<SettingsRepository> repository,
                       HandOver handOverToAutoDelete);

    QCoro::Task<> setGeneralSettings(GeneralSettingsChange change);
    QCoro::Task<> setThemeMode(AppThemeModePreference themeMode);
    QCoro::Task<> setCameraSettings(CameraSettingsChange change);
    QCoro::Task<> setStorageFolder(QString storageFolder);
    QCoro::Task<> setScaleSettings(ScaleSettings scaleSettings);
    QCoro::Task<> setCompressionSettings(CompressionSettings compressionSettings);
    QCoro::Task<> setVideoAutoDeleteSettings(VideoAutoDeleteChange change);

private:
    enum class AutoDeleteHandOver { Skip, Run };
    QCoro::Task<> apply(AppSettingsPatch patch, AutoDeleteHandOver handOver);

    std::shared_ptr<SettingsRepository> repository_;
    HandOver handOverToAutoDelete_;
};
