#pragma once

#include "core/json/json.h"
#include "features/compression/domain/compression_settings.h"
#include "features/scale/domain/scale_settings.h"
#include "features/settings/domain/camera_configuration.h"
#include "features/settings/domain/overlay_switches.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

enum class AppThemeModePreference { system, light, dark };
inline constexpr std::array<const char*, 3> kAppThemeModePreferenceNames{"system", "light", "dark"};

struct AppSettingsPatch;

// The whole configuration, one immutable value, stored as JSON under "app_settings".
struct AppSettings {
    QString applicationName = QStringLiteral("Vantoro");
    QString shopName;
    QString languageCode = QStringLiteral("th");
    AppThemeModePreference themeMode = AppThemeModePreference::system;
    QString storageFolder;
    QString stationName = QStringLiteral("Packing-01");
    QString cameraDeviceId;
    CameraResolution cameraResolution = CameraResolution::veryHigh;
    PreviewAspectRatio previewAspectRatio = PreviewAspectRatio::landscape16x9;
    std::int64_t cameraFps = 30;
    bool recordAudio = true;
    std::int64_t maximumRecordingSeconds = 0;
    bool showTrackingOverlay = true;
    bool showDateTimeOverlay = true;
    bool showWeightOverlay = true;
    bool showEvidenceBarOverlay = true;
    bool showShopNameOverlay = false;
    bool showStationOverlay = false;
    bool showOrderOverlay = true;
    bool videoAutoDeleteEnabled = false;
    std::int64_t videoAutoDeleteRetentionDays = 30;
    std::int64_t videoAutoDeleteHour = 3;
    std::int64_t videoAutoDeleteMinute = 0;
    QString googleOAuthClientId;
    ScaleSettings scaleSettings;
    CompressionSettings compressionSettings;
    // Every earlier value of storageFolder, oldest first: the recordings filed there stay usable
    // after the folder changes. Stored only once there is one.
    QStringList earlierStorageFolders;

    // Fails with FormatError on a member of the wrong type; unknown enumeration names and unknown
    // members never fail. Given a list, the read goes field by field: a member that cannot be read
    // (wrong type, or an enumeration value of no known name) takes its default and its path is
    // added to the list; only a record that is not an object fails.
    static AppSettings fromJson(const Json& json, QStringList* unreadMembers = nullptr);
    Json toJson() const;
    // applicationName, languageCode and googleOAuthClientId are always carried over.
    AppSettings copyWith(const AppSettingsPatch& patch) const;

    CameraConfiguration cameraConfiguration() const { return {cameraResolution, recordAudio}; }
    // The seven overlay switches as the one record the recording road carries.
    OverlaySwitches overlaySwitches() const;
};

struct AppSettingsPatch {
    std::optional<QString> shopName;
    std::optional<AppThemeModePreference> themeMode;
    std::optional<QString> storageFolder;
    std::optional<QString> stationName;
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
    std::optional<bool> videoAutoDeleteEnabled;
    std::optional<std::int64_t> videoAutoDeleteRetentionDays;
    std::optional<std::int64_t> videoAutoDeleteHour;
    std::optional<std::int64_t> videoAutoDeleteMinute;
    std::optional<ScaleSettings> scaleSettings;
    std::optional<CompressionSettings> compressionSettings;
    std::optional<QStringList> earlierStorageFolders;
};
