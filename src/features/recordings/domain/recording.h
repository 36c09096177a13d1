#pragma once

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
struct Recording {
    QString uuid;
    QString trackingNumber;
    std::optional<QString> orderNumber;
    QString fileName;
    QString localPath;
    QDateTime startedAt;
    QDateTime finishedAt;
    std::int64_t durationSeconds = 0;
    std::int64_t fileSize = 0; // bytes
    QString sha256;            // 64 lower-case hexadecimal digits
    QString recordingStatus;
    bool isReturnedProduct = false;
    QString syncStatus;
    std::int64_t fps = 0;
    bool audioEnabled = false;
    std::optional<QString> cameraId;
    std::optional<QString> cameraName;
    std::optional<std::int64_t> resolutionWidth;
    std::optional<std::int64_t> resolutionHeight;
    std::optional<double> weightValue;
    std::optional<QString> weightUnit;
    std::optional<QDateTime> weightMeasuredAt;
    std::optional<QString> compressedPath;
    std::optional<std::int64_t> compressedSize; // bytes
    QString compressionStatus = CompressionStatusWords::none;
    std::optional<QDateTime> compressedAt;
    std::optional<double> syncProgress; // 0 to 1
    std::optional<QString> syncError;
    std::optional<QString> driveFileId;
    std::optional<QString> driveUrl;
    std::optional<QString> shareUrl;
    std::optional<QDateTime> uploadedAt;
    std::optional<QString> googleAccountEmail;

    friend bool operator==(const Recording&, const Recording&) = default;
};

// A list read from the database, shared without copying between its readers.
using RecordingList = std::vector<Recording>;
using SharedRecordingList = std::shared_ptr<const RecordingList>;
