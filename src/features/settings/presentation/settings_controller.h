#pragma once

#include "core/state/state_notifier.h"
#include "features/settings/domain/app_settings.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

class SettingsRepository;

inline constexpr auto kSettingsRestoredText = "การตั้งค่ากลับเป็นค่าที่บันทึกไว้เดิม";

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

// Who asked for a change: the user on a settings screen, or the program on its own (the camera
// session remembering the camera it found).
enum class SettingsChangeOrigin { user, automatic };

// Holds the current settings for the whole application. Every setter publishes the new record at
// once, then saves it; five of them then hand it to the automatic deletion.
//
// What the program uses is what is stored: a save that fails puts the stored record back (unless
// a later change is already on its way to the store) and says so through saveFailed. A stored
// record that could not be read at all is not overwritten by an automatic change, only once the
// user changes a setting.
class SettingsController : public StateNotifier<AppSettings> {
    Q_OBJECT
public:
    using HandOver = std::function<QCoro::Task<>(AppSettings)>;

    SettingsController(AppSettings initial, std::shared_ptr<SettingsRepository> repository,
                       HandOver handOverToAutoDelete);

    QCoro::Task<> setGeneralSettings(GeneralSettingsChange change);
    QCoro::Task<> setThemeMode(AppThemeModePreference themeMode);
    QCoro::Task<> setCameraSettings(CameraSettingsChange change,
                                    SettingsChangeOrigin origin = SettingsChangeOrigin::user);
    QCoro::Task<> setStorageFolder(QString storageFolder);
    QCoro::Task<> setScaleSettings(ScaleSettings scaleSettings);
    QCoro::Task<> setCompressionSettings(CompressionSettings compressionSettings);
    QCoro::Task<> setVideoAutoDeleteSettings(VideoAutoDeleteChange change);

    // Whether automatic changes are kept from the store, which holds a record that could not be
    // read at all.
    bool holdsUnreadableRecord() const { return holdUnreadable_; }

signals:
    // A save failed; `message` says why, in Thai, naming the file.
    void saveFailed(const QString& message);
    // The stored record was published again after a failed save: fields that keep their own text
    // take the stored values again.
    void storedSettingsRestored();

private:
    enum class AutoDeleteHandOver { Skip, Run };
    QCoro::Task<> apply(AppSettingsPatch patch, AutoDeleteHandOver handOver,
                        SettingsChangeOrigin origin = SettingsChangeOrigin::user);

    std::shared_ptr<SettingsRepository> repository_;
    HandOver handOverToAutoDelete_;
    // The record the store holds (or, while an unreadable one is held, stands in for it).
    AppSettings stored_;
    // Counts the records published, so a failed save knows whether a later change followed it.
    quint64 published_ = 0;
    bool holdUnreadable_ = false;
};

// The notice for a settings save that failed.
QString settingsSaveFailedText(std::exception_ptr failure);
