/*
 * Gives settings tests two fixed inputs: the JSON text of a default settings record, and a record
 * parsed from JSON in which each field carries a non-default value. It also defines Check, a
 * predicate over AppSettings for table-driven rows. Everything sits in an anonymous namespace, so
 * each test source that includes the header gets its own copies and no symbols clash at link time.
 */
#pragma once

#include "features/settings/domain/app_settings.h"

#include <functional>

// Kept out of the test's source: moc cannot read multi-line raw strings.
namespace {

// One single-line raw string holding every top-level key plus the nested scaleSettings and
// compressionSettings objects, so a test can match or parse the whole default record in one piece.
const QString kDefaultSettingsJson = QStringLiteral(
    R"({"applicationName":"Vantoro","shopName":"","languageCode":"th","themeMode":"system","storageFolder":"","stationName":"Packing-01","cameraDeviceId":"","cameraResolution":"veryHigh","previewAspectRatio":"landscape16x9","cameraFps":30,"recordAudio":true,"maximumRecordingSeconds":0,"showTrackingOverlay":true,"showDateTimeOverlay":true,"showWeightOverlay":true,"showEvidenceBarOverlay":true,"showShopNameOverlay":false,"showStationOverlay":false,"showOrderOverlay":true,"videoAutoDeleteEnabled":false,"videoAutoDeleteRetentionDays":30,"videoAutoDeleteHour":3,"videoAutoDeleteMinute":0,"googleOAuthClientId":"","scaleSettings":{"enabled":false,"connectionType":"serial","portName":"","baudRate":9600,"dataBits":8,"stopBits":1,"unit":"kg","decimalPlaces":3,"simulatedWeight":1.0},"compressionSettings":{"targetSizeMb":25,"resolution":"auto","preset":"medium","audioBitrateKbps":96,"removeAudio":false,"hardware":"software"}})");

using Check = std::function<bool(const AppSettings&)>;

// A settings record whose every field differs from its default.
AppSettings everyFieldChanged() {
    // Among the values are Thai text, an escaped quote and a folder path with blanks at both ends,
    // so a round trip through parseJson and fromJson deals with more than plain ASCII.
    Json json = parseJson(QStringLiteral(
        R"({"applicationName":"ร้าน A","shopName":"Shop \"Q\"","languageCode":"en","themeMode":"dark",
            "storageFolder":" /data/videos ","stationName":"โต๊ะ 2","cameraDeviceId":"cam-7",
            "cameraResolution":"max","previewAspectRatio":"portrait6x9","cameraFps":25,
            "recordAudio":false,"maximumRecordingSeconds":600,"showTrackingOverlay":false,
            "showDateTimeOverlay":false,"showWeightOverlay":false,"showEvidenceBarOverlay":false,
            "showShopNameOverlay":true,"showStationOverlay":true,"showOrderOverlay":false,
            "videoAutoDeleteEnabled":true,"videoAutoDeleteRetentionDays":7,"videoAutoDeleteHour":23,
            "videoAutoDeleteMinute":45,"googleOAuthClientId":"client-1",
            "scaleSettings":{"enabled":true,"connectionType":"simulator","portName":"/dev/ttyUSB0",
              "baudRate":115200,"dataBits":7,"stopBits":2,"unit":"lb","decimalPlaces":1,
              "simulatedWeight":2.5},
            "compressionSettings":{"targetSizeMb":10,"resolution":"p480","preset":"veryslow",
              "audioBitrateKbps":64,"removeAudio":true,"hardware":"videoToolbox"}})"));
    // The record comes from fromJson rather than from field assignments, so the result also
    // depends on how fromJson reads each key.
    return AppSettings::fromJson(json);
}

} // namespace
