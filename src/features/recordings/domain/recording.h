#pragma once

#include "core/values/compact_optional.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Status words of a recording, stored as text with exactly these spellings.
namespace RecordingStatusWords {
inline const QString completed = QStringLiteral("completed");
inline const QString returned = QStringLiteral("returned");
inline const QString deleted = QStringLiteral("deleted");
} // namespace RecordingStatusWords

namespace SyncStatusWords {
inline const QString localOnly = QStringLiteral("localOnly");
inline const QString pending = QStringLiteral("pending");
inline const QString uploading = QStringLiteral("uploading");
inline const QString uploaded = QStringLiteral("uploaded");
inline const QString failed = QStringLiteral("failed");
} // namespace SyncStatusWords

namespace CompressionStatusWords {
inline const QString none = QStringLiteral("none");
inline const QString compressing = QStringLiteral("compressing");
inline const QString compressed = QStringLiteral("compressed");
inline const QString failed = QStringLiteral("failed");
} // namespace CompressionStatusWords

// One stored video: one row of the table "recordings". Times are local wall-clock times.
// A list of 100000 rows is held in memory at once, so the optional fields keep "none" inside
// the value, and the two flags sit together at the end where they waste no padding.
struct Recording {
    QString uuid;
    QString trackingNumber;
    CompactOptionalText orderNumber;
    QString fileName;
    QString localPath;
    QDateTime startedAt;
    QDateTime finishedAt;
    std::int64_t durationSeconds = 0;
    std::int64_t fileSize = 0; // bytes
    QString sha256;            // 64 lower-case hexadecimal digits
    QString recordingStatus;
    QString syncStatus;
    std::int64_t fps = 0;
    CompactOptionalText cameraId;
    CompactOptionalText cameraName;
    CompactOptionalInteger resolutionWidth;
    CompactOptionalInteger resolutionHeight;
    CompactOptionalReal weightValue;
    CompactOptionalText weightUnit;
    CompactOptionalTime weightMeasuredAt;
    CompactOptionalText compressedPath;
    CompactOptionalInteger compressedSize; // bytes
    QString compressionStatus = CompressionStatusWords::none;
    CompactOptionalTime compressedAt;
    CompactOptionalReal syncProgress; // 0 to 1
    CompactOptionalText syncError;
    CompactOptionalText driveFileId;
    CompactOptionalText driveUrl;
    CompactOptionalText shareUrl;
    CompactOptionalTime uploadedAt;
    CompactOptionalText googleAccountEmail;
    bool isReturnedProduct = false;
    bool audioEnabled = false;

    friend bool operator==(const Recording&, const Recording&) = default;
};

// A list read from the database, shared without copying between its readers.
using RecordingList = std::vector<Recording>;
using SharedRecordingList = std::shared_ptr<const RecordingList>;
