#include "core/storage/filed_video_metadata.h"

#include "core/errors/app_error.h"
#include "core/json/json.h"
#include "core/storage/recording_storage.h"
#include "core/time/stored_time.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A member that may be null; a value of another type counts as none.
std::optional<QString> optionalText(const Json& m, const char* key) {
    if (m.contains(key) && m[key].is_string()) {
        return fromStd(m[key].get<std::string>());
    }
    return std::nullopt;
}

} // namespace

Recording recordingFromMetadata(const QString& videoPath, const FiledVideoFacts& known) {
    QFile file(metadataPathOfVideo(videoPath));
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(file.errorString(), file.fileName());
    }
    Json m;
    try {
        m = Json::parse(file.readAll().toStdString());
    } catch (const std::exception& e) {
        throw FormatError(QString::fromUtf8(e.what()));
    }
    if (!m.is_object()) {
        throw FormatError(QStringLiteral("A metadata file must hold a JSON object."));
    }
    Recording r;
    r.uuid = readText(m, "uuid", known.uuid);
    r.trackingNumber = readText(m, "trackingNumber", known.trackingNumber);
    r.orderNumber = optionalText(m, "orderNumber");
    r.fileName = QFileInfo(videoPath).fileName();
    r.localPath = videoPath;
    r.finishedAt =
        parseStoredTimeText(readText(m, "recordedAt", QString())).value_or(known.finishedAt);
    r.durationSeconds = readInteger(m, "durationSeconds", 0);
    r.startedAt =
        known.startedAt.isValid() ? known.startedAt : r.finishedAt.addSecs(-r.durationSeconds);
    r.fileSize = readInteger(m, "fileSize", QFileInfo(videoPath).size());
    r.sha256 = readText(m, "sha256", QString());
    r.isReturnedProduct = readBool(m, "isReturnedProduct", known.isReturnedProduct);
    r.recordingStatus =
        r.isReturnedProduct ? RecordingStatusWords::returned : RecordingStatusWords::completed;
    r.syncStatus = SyncStatusWords::localOnly;
    r.fps = readInteger(m, "fps", known.fps);
    r.audioEnabled = readBool(m, "audioEnabled", known.audioEnabled);
    r.cameraId = known.cameraId;
    r.cameraName = optionalText(m, "camera");
    r.resolutionWidth = known.resolutionWidth;
    r.resolutionHeight = known.resolutionHeight;
    if (!known.resolutionWidth && !known.resolutionHeight) {
        static const QRegularExpression kResolution(QStringLiteral("^(\\d{1,6})x(\\d{1,6})$"));
        const auto match = kResolution.match(readText(m, "resolution", QString()));
        if (match.hasMatch()) {
            r.resolutionWidth = match.captured(1).toLongLong();
            r.resolutionHeight = match.captured(2).toLongLong();
        }
    }
    if (m.contains("weightValue") && m["weightValue"].is_number()) {
        r.weightValue = m["weightValue"].get<double>();
    }
    r.weightUnit = optionalText(m, "weightUnit");
    if (const auto measuredAt = optionalText(m, "weightMeasuredAt")) {
        r.weightMeasuredAt = parseStoredTimeText(*measuredAt);
    }
    r.compressionStatus = CompressionStatusWords::none;
    return r;
}
