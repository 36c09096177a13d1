#include "features/settings/domain/app_settings.h"

#include "core/errors/app_error.h"

namespace {

const Json& nullJson() {
    static const Json value;
    return value;
}

const Json& memberOrNull(const Json& json, const char* key) {
    const auto it = json.find(key);
    return it == json.end() ? nullJson() : *it;
}

// A list of texts; missing or null gives the fallback, anything else fails like readText.
QStringList readTextList(const Json& object, const char* key, const QStringList& fallback) {
    const Json& member = memberOrNull(object, key);
    if (member.is_null()) {
        return fallback;
    }
    if (!member.is_array()) {
        throw FormatError(QStringLiteral("The settings member %1 must be a list of texts")
                              .arg(QString::fromLatin1(key)));
    }
    QStringList texts;
    for (const Json& item : member) {
        if (!item.is_string()) {
            throw FormatError(QStringLiteral("The settings member %1 must be a list of texts")
                                  .arg(QString::fromLatin1(key)));
        }
        texts << fromStd(item.get<std::string>());
    }
    return texts;
}

} // namespace

AppSettings AppSettings::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("The settings record must be an object"));
    }
    const AppSettings d;
    AppSettings s;
    s.applicationName = readText(json, "applicationName", d.applicationName);
    // The program's earlier name is carried over to the current one.
    if (s.applicationName == QStringLiteral("Kelmora")) {
        s.applicationName = d.applicationName;
    }
    s.shopName = readText(json, "shopName", d.shopName);
    s.languageCode = readText(json, "languageCode", d.languageCode);
    s.themeMode = readEnum(json, "themeMode", kAppThemeModePreferenceNames, d.themeMode);
    s.storageFolder = readText(json, "storageFolder", d.storageFolder);
    s.stationName = readText(json, "stationName", d.stationName);
    s.cameraDeviceId = readText(json, "cameraDeviceId", d.cameraDeviceId);
    s.cameraResolution =
        readEnum(json, "cameraResolution", kCameraResolutionNames, d.cameraResolution);
    s.previewAspectRatio =
        readEnum(json, "previewAspectRatio", kPreviewAspectRatioNames, d.previewAspectRatio);
    s.cameraFps = readInteger(json, "cameraFps", d.cameraFps);
    s.recordAudio = readBool(json, "recordAudio", d.recordAudio);
    s.maximumRecordingSeconds =
        readInteger(json, "maximumRecordingSeconds", d.maximumRecordingSeconds);
    s.showTrackingOverlay = readBool(json, "showTrackingOverlay", d.showTrackingOverlay);
    s.showDateTimeOverlay = readBool(json, "showDateTimeOverlay", d.showDateTimeOverlay);
    s.showWeightOverlay = readBool(json, "showWeightOverlay", d.showWeightOverlay);
    s.showEvidenceBarOverlay = readBool(json, "showEvidenceBarOverlay", d.showEvidenceBarOverlay);
    s.showShopNameOverlay = readBool(json, "showShopNameOverlay", d.showShopNameOverlay);
    s.showStationOverlay = readBool(json, "showStationOverlay", d.showStationOverlay);
    s.showOrderOverlay = readBool(json, "showOrderOverlay", d.showOrderOverlay);
    s.videoAutoDeleteEnabled = readBool(json, "videoAutoDeleteEnabled", d.videoAutoDeleteEnabled);
    s.videoAutoDeleteRetentionDays =
        readInteger(json, "videoAutoDeleteRetentionDays", d.videoAutoDeleteRetentionDays);
    s.videoAutoDeleteHour = readInteger(json, "videoAutoDeleteHour", d.videoAutoDeleteHour);
    s.videoAutoDeleteMinute = readInteger(json, "videoAutoDeleteMinute", d.videoAutoDeleteMinute);
    s.googleOAuthClientId = readText(json, "googleOAuthClientId", d.googleOAuthClientId);
    s.scaleSettings = ScaleSettings::fromJson(memberOrNull(json, "scaleSettings"));
    s.compressionSettings =
        CompressionSettings::fromJson(memberOrNull(json, "compressionSettings"));
    s.earlierStorageFolders = readTextList(json, "earlierStorageFolders", d.earlierStorageFolders);
    return s;
}

Json AppSettings::toJson() const {
    Json json = Json::object();
    json["applicationName"] = toStd(applicationName);
    json["shopName"] = toStd(shopName);
    json["languageCode"] = toStd(languageCode);
    json["themeMode"] = enumName(themeMode, kAppThemeModePreferenceNames);
    json["storageFolder"] = toStd(storageFolder);
    json["stationName"] = toStd(stationName);
    json["cameraDeviceId"] = toStd(cameraDeviceId);
    json["cameraResolution"] = enumName(cameraResolution, kCameraResolutionNames);
    json["previewAspectRatio"] = enumName(previewAspectRatio, kPreviewAspectRatioNames);
    json["cameraFps"] = cameraFps;
    json["recordAudio"] = recordAudio;
    json["maximumRecordingSeconds"] = maximumRecordingSeconds;
    json["showTrackingOverlay"] = showTrackingOverlay;
    json["showDateTimeOverlay"] = showDateTimeOverlay;
    json["showWeightOverlay"] = showWeightOverlay;
    json["showEvidenceBarOverlay"] = showEvidenceBarOverlay;
    json["showShopNameOverlay"] = showShopNameOverlay;
    json["showStationOverlay"] = showStationOverlay;
    json["showOrderOverlay"] = showOrderOverlay;
    json["videoAutoDeleteEnabled"] = videoAutoDeleteEnabled;
    json["videoAutoDeleteRetentionDays"] = videoAutoDeleteRetentionDays;
    json["videoAutoDeleteHour"] = videoAutoDeleteHour;
    json["videoAutoDeleteMinute"] = videoAutoDeleteMinute;
    json["googleOAuthClientId"] = toStd(googleOAuthClientId);
    json["scaleSettings"] = scaleSettings.toJson();
    json["compressionSettings"] = compressionSettings.toJson();
    if (!earlierStorageFolders.isEmpty()) {
        Json folders = Json::array();
        for (const QString& folder : earlierStorageFolders) {
            folders.push_back(toStd(folder));
        }
        json["earlierStorageFolders"] = std::move(folders);
    }
    return json;
}

AppSettings AppSettings::copyWith(const AppSettingsPatch& p) const {
    AppSettings s = *this;
    s.shopName = p.shopName.value_or(shopName);
    s.themeMode = p.themeMode.value_or(themeMode);
    s.storageFolder = p.storageFolder.value_or(storageFolder);
    s.stationName = p.stationName.value_or(stationName);
    s.cameraDeviceId = p.cameraDeviceId.value_or(cameraDeviceId);
    s.cameraResolution = p.cameraResolution.value_or(cameraResolution);
    s.previewAspectRatio = p.previewAspectRatio.value_or(previewAspectRatio);
    s.cameraFps = p.cameraFps.value_or(cameraFps);
    s.recordAudio = p.recordAudio.value_or(recordAudio);
    s.maximumRecordingSeconds = p.maximumRecordingSeconds.value_or(maximumRecordingSeconds);
    s.showTrackingOverlay = p.showTrackingOverlay.value_or(showTrackingOverlay);
    s.showDateTimeOverlay = p.showDateTimeOverlay.value_or(showDateTimeOverlay);
    s.showWeightOverlay = p.showWeightOverlay.value_or(showWeightOverlay);
    s.showEvidenceBarOverlay = p.showEvidenceBarOverlay.value_or(showEvidenceBarOverlay);
    s.showShopNameOverlay = p.showShopNameOverlay.value_or(showShopNameOverlay);
    s.showStationOverlay = p.showStationOverlay.value_or(showStationOverlay);
    s.showOrderOverlay = p.showOrderOverlay.value_or(showOrderOverlay);
    s.videoAutoDeleteEnabled = p.videoAutoDeleteEnabled.value_or(videoAutoDeleteEnabled);
    s.videoAutoDeleteRetentionDays =
        p.videoAutoDeleteRetentionDays.value_or(videoAutoDeleteRetentionDays);
    s.videoAutoDeleteHour = p.videoAutoDeleteHour.value_or(videoAutoDeleteHour);
    s.videoAutoDeleteMinute = p.videoAutoDeleteMinute.value_or(videoAutoDeleteMinute);
    s.scaleSettings = p.scaleSettings.value_or(scaleSettings);
    s.compressionSettings = p.compressionSettings.value_or(compressionSettings);
    s.earlierStorageFolders = p.earlierStorageFolders.value_or(earlierStorageFolders);
    return s;
}

OverlaySwitches AppSettings::overlaySwitches() const {
    return {.tracking = showTrackingOverlay,
            .dateTime = showDateTimeOverlay,
            .weight = showWeightOverlay,
            .evidenceBar = showEvidenceBarOverlay,
            .shopName = showShopNameOverlay,
            .station = showStationOverlay,
            .order = showOrderOverlay};
}
