/*
 * Converts AppSettings to and from its stored JSON record and applies patches. fromJson requires
 * an object and reads each member through MemberReader, with a default-built AppSettings as
 * fallback. It hands the nested scale and compression records to their own fromJson with a path
 * prefix, so their unread members land in the same list. toJson writes the members back with enums
 * as names, copyWith overlays a patch, and overlaySwitches packs the seven overlay flags into one
 * OverlaySwitches.
 */
#include "features/settings/domain/app_settings.h"

#include "core/errors/app_error.h"

AppSettings AppSettings::fromJson(const Json& json, QStringList* unreadMembers) {
    // A non-object throws before any member is read, so there is no partial result to report field
    // by field.
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("The settings record must be an object"));
    }
    // d supplies every fallback value, so a member that cannot be read takes exactly the default
    // an unset AppSettings has.
    const AppSettings d;
    const MemberReader r(json, unreadMembers);
    AppSettings s;
    s.applicationName = r.text("applicationName", d.applicationName);
    // The program's earlier name is carried over to the current one.
    if (s.applicationName == QStringLiteral("Kelmora")) {
        s.applicationName = d.applicationName;
    }
    s.shopName = r.text("shopName", d.shopName);
    s.languageCode = r.text("languageCode", d.languageCode);
    s.themeMode = r.enumeration("themeMode", kAppThemeModePreferenceNames, d.themeMode);
    s.storageFolder = r.text("storageFolder", d.storageFolder);
    s.stationName = r.text("stationName", d.stationName);
    s.cameraDeviceId = r.text("cameraDeviceId", d.cameraDeviceId);
    s.cameraResolution =
        r.enumeration("cameraResolution", kCameraResolutionNames, d.cameraResolution);
    s.previewAspectRatio =
        r.enumeration("previewAspectRatio", kPreviewAspectRatioNames, d.previewAspectRatio);
    s.cameraFps = r.integer("cameraFps", d.cameraFps);
    s.recordAudio = r.boolean("recordAudio", d.recordAudio);
    s.maximumRecordingSeconds = r.integer("maximumRecordingSeconds", d.maximumRecordingSeconds);
    s.showTrackingOverlay = r.boolean("showTrackingOverlay", d.showTrackingOverlay);
    s.showDateTimeOverlay = r.boolean("showDateTimeOverlay", d.showDateTimeOverlay);
    s.showWeightOverlay = r.boolean("showWeightOverlay", d.showWeightOverlay);
    s.showEvidenceBarOverlay = r.boolean("showEvidenceBarOverlay", d.showEvidenceBarOverlay);
    s.showShopNameOverlay = r.boolean("showShopNameOverlay", d.showShopNameOverlay);
    s.showStationOverlay = r.boolean("showStationOverlay", d.showStationOverlay);
    s.showOrderOverlay = r.boolean("showOrderOverlay", d.showOrderOverlay);
    s.videoAutoDeleteEnabled = r.boolean("videoAutoDeleteEnabled", d.videoAutoDeleteEnabled);
    s.videoAutoDeleteRetentionDays =
        r.integer("videoAutoDeleteRetentionDays", d.videoAutoDeleteRetentionDays);
    s.videoAutoDeleteHour = r.integer("videoAutoDeleteHour", d.videoAutoDeleteHour);
    s.videoAutoDeleteMinute = r.integer("videoAutoDeleteMinute", d.videoAutoDeleteMinute);
    s.googleOAuthClientId = r.text("googleOAuthClientId", d.googleOAuthClientId);
    // unreadMembers and the prefix are passed on, so a bad nested member is noted as
    // "scaleSettings.baudRate", matching the settings labels.
    s.scaleSettings = ScaleSettings::fromJson(r.record("scaleSettings"), unreadMembers,
                                              QStringLiteral("scaleSettings"));
    s.compressionSettings = CompressionSettings::fromJson(
        r.record("compressionSettings"), unreadMembers, QStringLiteral("compressionSettings"));
    s.earlierStorageFolders = r.textList("earlierStorageFolders", d.earlierStorageFolders);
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
    // An empty list is left out of the record, and reading it back then takes
    // d.earlierStorageFolders.
    if (!earlierStorageFolders.isEmpty()) {
        Json folders = Json::array();
        for (const QString& folder : earlierStorageFolders) {
            folders.push_back(toStd(folder));
        }
        json["earlierStorageFolders"] = std::move(folders);
    }
    return json;
}

// applicationName, languageCode and googleOAuthClientId are not taken from the patch here and
// always keep this object's values.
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
    // The nested records are replaced whole, not merged; to change one scale field, the caller
    // passes a full ScaleSettings, for example one made by its copyWith.
    s.scaleSettings = p.scaleSettings.value_or(scaleSettings);
    s.compressionSettings = p.compressionSettings.value_or(compressionSettings);
    s.earlierStorageFolders = p.earlierStorageFolders.value_or(earlierStorageFolders);
    return s;
}

// Each flag is copied as it is stored, with no other setting consulted.
OverlaySwitches AppSettings::overlaySwitches() const {
    return {.tracking = showTrackingOverlay,
            .dateTime = showDateTimeOverlay,
            .weight = showWeightOverlay,
            .evidenceBar = showEvidenceBarOverlay,
            .shopName = showShopNameOverlay,
            .station = showStationOverlay,
            .order = showOrderOverlay};
}
