#pragma once

#include "features/recordings/domain/recording.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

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
