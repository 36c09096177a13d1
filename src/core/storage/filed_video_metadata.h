#pragma once

#include "core/json/json.h"
#include "core/storage/filed_video_place.h"
#include "features/recordings/domain/recording.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// The metadata file beside a filed video, member for member and in the order it is stored. Times
// are stored time texts.
struct FiledVideoMetadata {
    QString uuid;
    QString trackingNumber;
    std::optional<QString> orderNumber;
    QString recordedAt;
    std::int64_t durationSeconds = 0;
    QString fileName;
    std::int64_t fileSize = 0;
    std::optional<QString> camera;
    std::optional<QString> resolution; // "1920x1080"
    std::int64_t fps = 0;
    bool audioEnabled = false;
    std::optional<double> weightValue;
    std::optional<QString> weightUnit;
    std::optional<QString> weightMeasuredAt;
    QString station;
    QString sha256;
    bool isReturnedProduct = false;
    // Stored only when true (kWithoutSidebarKey): every other metadata file keeps the members it
    // always had.
    bool withoutSidebar = false;
};

void to_json(Json& json, const FiledVideoMetadata& metadata);
// Reads over the values already in `metadata`: a member that is missing or null leaves its value
// as it is. A member the index needs fails with FormatError when it has the wrong type; the texts
// that may be none (order number, camera, weight unit and time) and the weight then count as none;
// the members only written for people (file name, station, without sidebar) are taken when they
// can be.
void from_json(const Json& json, FiledVideoMetadata& metadata);

// What the filing writes beside the video of `recording`, and the file's text.
FiledVideoMetadata filedVideoMetadataOf(const Recording& recording, const QString& stationName,
                                        FiledVideoForm form);
QByteArray metadataFileText(const FiledVideoMetadata& metadata);

// What is known of a filed video besides its metadata file. The metadata file holds neither the
// start time nor the camera's id; each value here stands where the file has none.
struct FiledVideoFacts {
    QString uuid;
    QString trackingNumber;
    // When none is known, the finish time less the duration.
    QDateTime startedAt;
    QDateTime finishedAt;
    bool isReturnedProduct = false;
    std::int64_t fps = 0;
    bool audioEnabled = false;
    std::optional<QString> cameraId;
    // When none is known, the metadata's "resolution" ("1920x1080").
    std::optional<std::int64_t> resolutionWidth;
    std::optional<std::int64_t> resolutionHeight;
};

// The row of a filed video, read from the metadata file beside it, as the filing wrote it: stored
// status, not uploaded, no compressed copy. Fails with FileSystemError when the metadata file
// cannot be read and with FormatError when it is not a JSON object or a member has the wrong type.
Recording recordingFromMetadata(const QString& videoPath, const FiledVideoFacts& known = {});
