/*
 * Converts the metadata record stored beside a filed video to and from JSON, builds that record
 * from a Recording when a video is filed, and rebuilds a Recording from the file. Filing goes
 * through filedVideoMetadataOf and then metadataFileText, which serializes through to_json.
 * Reading goes through recordingFromMetadata. It parses the file and seeds a record with the
 * FiledVideoFacts values. from_json then overwrites them with what the file holds, and the result
 * is mapped to a Recording.
 */
#include "core/storage/filed_video_metadata.h"

#include "core/errors/app_error.h"
#include "core/time/stored_time.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A member that may be null; a value of another type counts as none.
std::optional<QString> textOrNone(const Json& json, const char* key) {
    const auto it = json.find(key);
    // A missing member, a null and a number all give none alike.
    if (it != json.end() && it->is_string()) {
        return fromStd(it->get<std::string>());
    }
    return std::nullopt;
}

} // namespace

void to_json(Json& json, const FiledVideoMetadata& m) {
    // Starts from an empty object, so nothing already in json survives.
    json = Json::object();
    json["uuid"] = toStd(m.uuid);
    json["trackingNumber"] = toStd(m.trackingNumber);
    json["orderNumber"] = nullable(m.orderNumber);
    json["recordedAt"] = toStd(m.recordedAt);
    json["durationSeconds"] = m.durationSeconds;
    json["fileName"] = toStd(m.fileName);
    json["fileSize"] = m.fileSize;
    json["camera"] = nullable(m.camera);
    json["resolution"] = nullable(m.resolution);
    json["fps"] = m.fps;
    json["audioEnabled"] = m.audioEnabled;
    json["weightValue"] = nullable(m.weightValue);
    json["weightUnit"] = nullable(m.weightUnit);
    json["weightMeasuredAt"] = nullable(m.weightMeasuredAt);
    json["station"] = toStd(m.station);
    json["sha256"] = toStd(m.sha256);
    json["isReturnedProduct"] = m.isReturnedProduct;
    if (m.withoutSidebar) {
        json[kWithoutSidebarKey] = true;
    }
}

void from_json(const Json& json, FiledVideoMetadata& m) {
    m.uuid = readText(json, "uuid", m.uuid);
    m.trackingNumber = readText(json, "trackingNumber", m.trackingNumber);
    // These optional texts (order number, camera, weight unit, weight time) are assigned outright:
    // a missing member sets none even when metadata held a value before.
    m.orderNumber = textOrNone(json, "orderNumber");
    m.recordedAt = readText(json, "recordedAt", m.recordedAt);
    m.durationSeconds = readInteger(json, "durationSeconds", m.durationSeconds);
    // File name and station keep their earlier values when the member is missing or is not a text.
    m.fileName = textOrNone(json, "fileName").value_or(m.fileName);
    m.fileSize = readInteger(json, "fileSize", m.fileSize);
    m.camera = textOrNone(json, "camera");
    m.resolution = readOptionalText(json, "resolution");
    m.fps = readInteger(json, "fps", m.fps);
    m.audioEnabled = readBool(json, "audioEnabled", m.audioEnabled);
    // Only a JSON number sets the weight; a weight written as text reads as none.
    m.weightValue.reset();
    if (const auto weight = json.find("weightValue"); weight != json.end() && weight->is_number()) {
        m.weightValue = weight->get<double>();
    }
    m.weightUnit = textOrNone(json, "weightUnit");
    m.weightMeasuredAt = textOrNone(json, "weightMeasuredAt");
    m.station = textOrNone(json, "station").value_or(m.station);
    m.sha256 = readText(json, "sha256", m.sha256);
    m.isReturnedProduct = readBool(json, "isReturnedProduct", m.isReturnedProduct);
    const auto withoutSidebar = json.find(kWithoutSidebarKey);
    // Only a boolean true sets the flag; a missing member, a false or any other type gives false.
    m.withoutSidebar =
        withoutSidebar != json.end() && withoutSidebar->is_boolean() && withoutSidebar->get<bool>();
}

FiledVideoMetadata filedVideoMetadataOf(const Recording& recording, const QString& stationName,
                                        FiledVideoForm form) {
    FiledVideoMetadata m;
    m.uuid = recording.uuid;
    m.trackingNumber = recording.trackingNumber;
    if (recording.orderNumber) {
        m.orderNumber = *recording.orderNumber;
    }
    // The stored time is the moment the recording finished.
    m.recordedAt = toStoredTimeText(recording.finishedAt);
    m.durationSeconds = recording.durationSeconds;
    m.fileName = recording.fileName;
    m.fileSize = recording.fileSize;
    if (recording.cameraName) {
        m.camera = *recording.cameraName;
    }
    // A resolution is made only when both sizes are present: 1920 and 1080 give "1920x1080". With
    // either one missing, the member stays none.
    if (recording.resolutionWidth && recording.resolutionHeight) {
        m.resolution = QStringLiteral("%1x%2")
                           .arg(*recording.resolutionWidth)
                           .arg(*recording.resolutionHeight);
    }
    m.fps = recording.fps;
    m.audioEnabled = recording.audioEnabled;
    if (recording.weightValue) {
        m.weightValue = *recording.weightValue;
    }
    if (recording.weightUnit) {
        m.weightUnit = *recording.weightUnit;
    }
    if (recording.weightMeasuredAt) {
        m.weightMeasuredAt = toStoredTimeText(*recording.weightMeasuredAt);
    }
    m.station = stationName;
    m.sha256 = recording.sha256;
    m.isReturnedProduct = recording.isReturnedProduct;
    // Unburned videos are marked as without sidebar; every other form leaves the flag false, so it
    // is absent from the file.
    m.withoutSidebar = form == FiledVideoForm::unburned;
    return m;
}

QByteArray metadataFileText(const FiledVideoMetadata& metadata) {
    const Json json = metadata;
    // Uses two-space indentation and keeps non-ASCII text as UTF-8 rather than escaping it. The
    // replace handler substitutes invalid UTF-8 instead of throwing while dumping.
    return QByteArray::fromStdString(json.dump(2, ' ', false, Json::error_handler_t::replace));
}

Recording recordingFromMetadata(const QString& videoPath, const FiledVideoFacts& known) {
    QFile file(metadataPathOfVideo(videoPath));
    // An unreadable file fails with Qt's reason and the file's name.
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(file.errorString(), file.fileName());
    }
    Json json;
    try {
        json = Json::parse(file.readAll().toStdString());
    } catch (const std::exception& e) {
        // Parse errors become FormatError with the parser's message.
        throw FormatError(QString::fromUtf8(e.what()));
    }
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("A metadata file must hold a JSON object."));
    }
    // Either known size is enough to erase the file's resolution, so with only a width known the
    // height stays none.
    if (known.resolutionWidth || known.resolutionHeight) {
        // The recording's own resolution stands; the file's is not looked at.
        json.erase("resolution");
    }
    // Seeded with what is known, so a member the file lacks keeps these values; the size is the
    // video's size on the disk.
    FiledVideoMetadata m;
    m.uuid = known.uuid;
    m.trackingNumber = known.trackingNumber;
    m.fileSize = QFileInfo(videoPath).size();
    m.fps = known.fps;
    m.audioEnabled = known.audioEnabled;
    m.isReturnedProduct = known.isReturnedProduct;
    // get_to reads through from_json above, over the seeded values.
    json.get_to(m);

    Recording r;
    r.uuid = m.uuid;
    r.trackingNumber = m.trackingNumber;
    r.orderNumber = m.orderNumber;
    // The name and path come from where the video is now, not from the metadata's file name.
    r.fileName = QFileInfo(videoPath).fileName();
    r.localPath = videoPath;
    // A recorded time that does not parse falls back to the known finish time.
    r.finishedAt = parseStoredTimeText(m.recordedAt).value_or(known.finishedAt);
    r.durationSeconds = m.durationSeconds;
    // For example, a recording that finished at 12:00:30 after 30 seconds gets a start of
    // 12:00:00.
    r.startedAt =
        known.startedAt.isValid() ? known.startedAt : r.finishedAt.addSecs(-r.durationSeconds);
    r.fileSize = m.fileSize;
    r.sha256 = m.sha256;
    r.isReturnedProduct = m.isReturnedProduct;
    r.recordingStatus =
        r.isReturnedProduct ? RecordingStatusWords::returned : RecordingStatusWords::completed;
    r.syncStatus = SyncStatusWords::localOnly;
    r.fps = m.fps;
    r.audioEnabled = m.audioEnabled;
    r.cameraId = known.cameraId;
    r.cameraName = m.camera;
    r.resolutionWidth = known.resolutionWidth;
    r.resolutionHeight = known.resolutionHeight;
    if (!known.resolutionWidth && !known.resolutionHeight) {
        // The whole text must match, with up to six digits on each side: "1920x1080" gives 1920
        // and 1080, while "1920x" or a missing resolution leaves both none.
        static const QRegularExpression kResolution(QStringLiteral("^(\\d{1,6})x(\\d{1,6})$"));
        const auto match = kResolution.match(m.resolution.value_or(QString()));
        if (match.hasMatch()) {
            r.resolutionWidth = match.captured(1).toLongLong();
            r.resolutionHeight = match.captured(2).toLongLong();
        }
    }
    r.weightValue = m.weightValue;
    r.weightUnit = m.weightUnit;
    if (m.weightMeasuredAt) {
        // A measured time that does not parse leaves the time none, while the weight stays.
        r.weightMeasuredAt = parseStoredTimeText(*m.weightMeasuredAt);
    }
    r.compressionStatus = CompressionStatusWords::none;
    return r;
}
