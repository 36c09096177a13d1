#include "core/storage/recording_storage.h"

#include "core/crypto/file_sha256.h"
#include "core/errors/app_error.h"
#include "core/json/json.h"
#include "core/logging/app_logger.h"
#include "core/storage/file_transfer.h"
#include "core/storage/recording_directory.h"
#include "core/time/stored_time.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>
#include <QtConcurrent>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

const QString kPartialSuffix = QStringLiteral(".partial");
const QString kTemporarySuffix = QStringLiteral(".tmp");

// Folder and file names always use ASCII digits and the Gregorian calendar, whatever the locale.
QString timeText(const QDateTime& time, const QString& pattern) {
    return QLocale::c().toString(time.toLocalTime(), pattern);
}

void checkSource(const QString& temporaryPath) {
    const auto length = regularFileLength(temporaryPath);
    if (!length || *length <= 0) {
        throw FileSystemError(QStringLiteral("Recorded video is missing or empty."));
    }
}

QString makeDayFolder(const QString& root, const QDateTime& finishedAt, const QString& folderName) {
    // folderName is one safe segment: no separator, never "." or "..".
    const QString dayFolder =
        QDir(root).filePath(timeText(finishedAt, QStringLiteral("yyyy/MM/dd/")) + folderName);
    if (!QDir().mkpath(dayFolder)) {
        throw FileSystemError(QStringLiteral("Cannot create the folder"), dayFolder);
    }
    return dayFolder;
}

// The base name when it is free, else the base name with the start of the recording's uuid.
QString availableVideoPath(const QString& dayFolder, const QString& baseName, const QString& uuid,
                           FiledVideoForm form) {
    const QDir folder(dayFolder);
    const QString extension =
        form == FiledVideoForm::unburned ? QStringLiteral(".unburned.mp4") : QStringLiteral(".mp4");
    const QString plain = folder.filePath(baseName + extension);
    if (!pathTaken(plain)) {
        return plain;
    }
    return folder.filePath(baseName + QLatin1Char('_') + uuid.left(8) + extension);
}

// Copies the source next to the target as ".partial", checks it against the source's length and
// moves it to the target, which it never replaces.
void placeVideo(const RecordingStorage::CopyFile& copy, const QString& source,
                const QString& target) {
    const QString partial = target + kPartialSuffix;
    removeIfPresent(partial); // left by an earlier attempt that was cut short
    copy(source, partial);
    const auto sourceLength = regularFileLength(source);
    const auto copyLength = regularFileLength(partial);
    if (!sourceLength || !copyLength || *sourceLength != *copyLength) {
        throw FileSystemError(QStringLiteral("Video copy verification failed."));
    }
    moveFile(partial, target, ExistingTarget::Keep);
}

struct StoredVideo {
    std::int64_t sizeBytes = 0;
    QString sha256;
};

StoredVideo inspectVideo(const QString& target) {
    const auto length = regularFileLength(target);
    if (!length) {
        throw FileSystemError(QStringLiteral("The filed video is missing."), target);
    }
    return {*length, sha256OfFile(target)};
}

Json nullable(const std::optional<QString>& text) {
    return text ? Json(toStd(*text)) : Json(nullptr);
}

QString metadataText(const Recording& recording, const QString& stationName, FiledVideoForm form) {
    Json resolution = nullptr;
    if (recording.resolutionWidth && recording.resolutionHeight) {
        resolution = toStd(QStringLiteral("%1x%2")
                               .arg(*recording.resolutionWidth)
                               .arg(*recording.resolutionHeight));
    }
    Json weight = nullptr;
    if (recording.weightValue && std::isfinite(*recording.weightValue)) {
        weight = *recording.weightValue;
    }
    std::optional<QString> measuredAt;
    if (recording.weightMeasuredAt) {
        measuredAt = toStoredTimeText(*recording.weightMeasuredAt);
    }
    Json metadata = Json::object();
    metadata["uuid"] = toStd(recording.uuid);
    metadata["trackingNumber"] = toStd(recording.trackingNumber);
    metadata["orderNumber"] = nullable(recording.orderNumber);
    metadata["recordedAt"] = toStd(toStoredTimeText(recording.finishedAt));
    metadata["durationSeconds"] = recording.durationSeconds;
    metadata["fileName"] = toStd(recording.fileName);
    metadata["fileSize"] = recording.fileSize;
    metadata["camera"] = nullable(recording.cameraName);
    metadata["resolution"] = std::move(resolution);
    metadata["fps"] = recording.fps;
    metadata["audioEnabled"] = recording.audioEnabled;
    metadata["weightValue"] = std::move(weight);
    metadata["weightUnit"] = nullable(recording.weightUnit);
    metadata["weightMeasuredAt"] = nullable(measuredAt);
    metadata["station"] = toStd(stationName);
    metadata["sha256"] = toStd(recording.sha256);
    metadata["isReturnedProduct"] = recording.isReturnedProduct;
    // Only a video without the burned sidebar says so: every other metadata file keeps the
    // members it always had, in their order.
    if (form == FiledVideoForm::unburned) {
        metadata[kWithoutSidebarKey] = true;
    }
    return fromStd(metadata.dump(2, ' ', false, Json::error_handler_t::replace));
}

// Writes the text to "<metadata>.tmp", flushes it and moves it over any earlier metadata file.
void writeMetadata(const QString& metadataPath, const QString& text) {
    const QString temporary = metadataPath + kTemporarySuffix;
    try {
        removeIfPresent(temporary);
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw FileSystemError(file.errorString(), temporary, fileSystemProblemOf(errno));
        }
        const QByteArray bytes = text.toUtf8();
        if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
            throw FileSystemError(file.errorString(), temporary, fileSystemProblemOf(errno));
        }
        file.close();
        moveFile(temporary, metadataPath, ExistingTarget::Replace);
    } catch (...) {
        ::unlink(QFile::encodeName(temporary).constData());
        throw;
    }
}

void discardPartial(const QString& partial) {
    ::unlink(QFile::encodeName(partial).constData());
}

bool removeFile(const QString& path, QString& why) {
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
        return true;
    }
    why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// The source is deleted last; a failure here no longer puts the filed video at risk.
std::optional<QString> removeSource(const RecordingStorage::RemoveFile& remove,
                                    const QString& temporaryPath) {
    QString why;
    if (remove(temporaryPath, why)) {
        return std::nullopt;
    }
    return why;
}

Recording buildRecording(const RecordingFinalizeRequest& request, const QString& uuid,
                         const QString& videoPath, const StoredVideo& video) {
    Recording r;
    r.uuid = uuid;
    r.trackingNumber = request.trackingNumber;
    if (request.orderNumber && !request.orderNumber->isEmpty()) {
        r.orderNumber = request.orderNumber;
    }
    r.fileName = QFileInfo(videoPath).fileName();
    r.localPath = videoPath;
    r.startedAt = request.startedAt;
    r.finishedAt = request.finishedAt;
    // Whole seconds, cut toward zero (59.9 s gives 59).
    r.durationSeconds = request.startedAt.msecsTo(request.finishedAt) / 1000;
    r.fileSize = video.sizeBytes;
    r.sha256 = video.sha256;
    r.recordingStatus = request.isReturnedProduct ? RecordingStatusWords::returned
                                                  : RecordingStatusWords::completed;
    r.isReturnedProduct = request.isReturnedProduct;
    r.syncStatus = SyncStatusWords::localOnly;
    r.fps = request.fps;
    r.audioEnabled = request.audioEnabled;
    r.cameraId = request.cameraId;
    r.cameraName = request.cameraName;
    r.resolutionWidth = request.resolutionWidth;
    r.resolutionHeight = request.resolutionHeight;
    r.weightValue = request.weightValue;
    r.weightUnit = request.weightUnit;
    r.weightMeasuredAt = request.weightMeasuredAt;
    r.compressionStatus = CompressionStatusWords::none;
    return r;
}

QCoro::Task<Recording> fileRecording(std::shared_ptr<AppLogger> logger,
                                     RecordingStorage::RemoveFile remove,
                                     RecordingStorage::CopyFile copy,
                                     RecordingFinalizeRequest request) {
    co_await QtConcurrent::run(checkSource, request.temporaryPath);
    const QString uuid = request.uuid.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString folderName = sanitizePathSegment(request.trackingNumber);
    const QString root = co_await ensureRecordingDirectory(request.storageFolder);

    const QString dayFolder =
        co_await QtConcurrent::run(makeDayFolder, root, request.finishedAt, folderName);
    co_await verifyDirectoryWritable(dayFolder);

    const QString baseName = QStringLiteral("Vantoro_") +
                             timeText(request.finishedAt, QStringLiteral("yyyyMMdd_HHmmss"));
    const QString target =
        co_await QtConcurrent::run(availableVideoPath, dayFolder, baseName, uuid, request.form);

    Recording recording;
    std::exception_ptr failure;
    try {
        co_await QtConcurrent::run(placeVideo, copy, request.temporaryPath, target);
        const StoredVideo video = co_await QtConcurrent::run(inspectVideo, target);
        recording = buildRecording(request, uuid, target, video);
        co_await verifyDirectoryWritable(dayFolder);
        const QString metadataPath = metadataPathOfVideo(target);
        const QString metadata = metadataText(recording, request.stationName, request.form);
        co_await QtConcurrent::run(writeMetadata, metadataPath, metadata);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The source stays, and so does a video already under its name.
        const QString partial = target + kPartialSuffix;
        co_await QtConcurrent::run(discardPartial, partial);
        std::rethrow_exception(failure);
    }

    const std::optional<QString> notRemoved =
        co_await QtConcurrent::run(removeSource, remove, request.temporaryPath);
    if (notRemoved && logger) {
        logger->warning(QStringLiteral("The video is filed at %1, but its temporary source %2 "
                                       "could not be deleted: %3")
                            .arg(target, request.temporaryPath, *notRemoved));
    }
    co_return recording;
}

} // namespace

QString metadataPathOfVideo(const QString& videoPath) {
    const QFileInfo video(videoPath);
    return video.dir().filePath(video.completeBaseName() + QStringLiteral(".metadata.json"));
}

namespace {

void copyVideoFile(const QString& from, const QString& to) {
    copyFileDurably(from, to, ExistingTarget::Keep);
}

} // namespace

RecordingStorage::RecordingStorage(std::shared_ptr<AppLogger> logger, RemoveFile removeSource,
                                   CopyFile copyVideo)
    : logger_(std::move(logger))
    , removeSource_(removeSource ? std::move(removeSource) : RemoveFile(removeFile))
    , copyVideo_(copyVideo ? std::move(copyVideo) : CopyFile(copyVideoFile)) {}

QCoro::Task<Recording> RecordingStorage::finalize(RecordingFinalizeRequest request) const {
    return fileRecording(logger_, removeSource_, copyVideo_, std::move(request));
}
