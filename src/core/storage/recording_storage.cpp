/*
 * Files one finished recording. It checks the source, probes the root and the dated folder, and
 * chooses a free name. It then copies the video through a ".partial" file, hashes the filed copy,
 * writes the metadata and deletes the source last. fileRecording awaits each blocking step on
 * QtConcurrent in turn, and each step relies on the ones before it having succeeded.
 * RecordingStorage only holds the logger and the remove and copy callables, defaulting to
 * removeFile and copyVideoFile, and hands them to fileRecording on each call.
 */
#include "core/storage/recording_storage.h"

#include "core/crypto/file_sha256.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/storage/file_steps.h"
#include "core/storage/file_transfer.h"
#include "core/storage/filed_video_metadata.h"
#include "core/storage/recording_directory.h"
#include "core/time/stored_time.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

void checkSource(const QString& temporaryPath) {
    const auto length = regularFileLength(temporaryPath);
    // A missing, non-regular or zero-length source is refused before any folder is created.
    if (!length || *length <= 0) {
        throw FileSystemError(QStringLiteral("Recorded video is missing or empty."));
    }
}

void makeDayFolder(const QString& dayFolder) {
    try {
        makeFoldersDurably(dayFolder);
    } catch (const FileSystemError& error) {
        // Told as the day folder's, whichever level of it failed.
        throw FileSystemError(error.message(), dayFolder, error.problem());
    }
}

// The plain name when it is free, else the name with the start of the recording's uuid.
QString availableVideoPath(const FiledVideoPlace& place, const QString& uuid, FiledVideoForm form) {
    const QString plain = place.videoPath(form);
    // The name is only checked here; the final move with ExistingTarget::Keep decides what happens
    // if the name is taken in between.
    if (!pathTaken(plain)) {
        return plain;
    }
    return place.videoPath(form, uuid);
}

// Copies the source next to the target as ".partial", checks it against the source's length and
// moves it to the target, which it never replaces.
void placeVideo(const RecordingStorage::CopyFile& copy, const QString& source,
                const QString& target) {
    const QString partial = target + kFilingPartialSuffix;
    removeIfPresent(partial); // left by an earlier attempt that was cut short
    copy(source, partial);
    const auto sourceLength = regularFileLength(source);
    const auto copyLength = regularFileLength(partial);
    // A missing source or a missing copy fails the same way as a length mismatch.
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
    // The size and digest are taken from the filed target, so they describe the bytes that stay.
    return {*length, sha256OfFile(target)};
}

// Writes the text to "<metadata>.tmp", flushes it and moves it over any earlier metadata file.
void writeMetadata(const QString& metadataPath, const QByteArray& text) {
    replaceFileDurably(metadataPath, metadataPath + kFilingTemporarySuffix, text,
                       FileAccess::everyone);
}

void discardPartial(const QString& partial) {
    // This runs only while a failure is already being rethrown, so any error here is swallowed and
    // the first failure is the one reported.
    try {
        removeIfPresent(partial);
    } catch (...) {
        // Removed before the next filing into this name.
    }
}

// The default RemoveFile: instead of throwing, it gives false with the FileSystemError's message,
// or "unknown error" for any other exception.
bool removeFile(const QString& path, QString& why) {
    try {
        removeIfPresent(path);
        return true;
    } catch (const FileSystemError& error) {
        why = error.message();
    } catch (...) {
        why = QStringLiteral("unknown error");
    }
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
    // An empty order number is stored as none.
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
    // Only the returned flag chooses between the returned and the completed status.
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
    // A given uuid is kept; otherwise a new one is made without braces.
    const QString uuid = request.uuid.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString root = co_await ensureRecordingDirectory(request.storageFolder);
    const FiledVideoPlace place = filedVideoPlace(root, request.finishedAt, request.trackingNumber);
    const QString dayFolder = place.folder;

    co_await QtConcurrent::run(makeDayFolder, dayFolder);
    // The day folder gets its own write probe after it is created, separate from the probe of the
    // root.
    co_await verifyDirectoryWritable(dayFolder);

    // The name is chosen only after the day folder exists, so pathTaken looks in the real folder.
    const QString target =
        co_await QtConcurrent::run(availableVideoPath, place, uuid, request.form);

    Recording recording;
    // The exception is kept and dealt with after the try block, because co_await is not allowed
    // inside a catch handler and the cleanup must await discardPartial.
    std::exception_ptr failure;
    try {
        co_await QtConcurrent::run(placeVideo, copy, request.temporaryPath, target);
        const StoredVideo video = co_await QtConcurrent::run(inspectVideo, target);
        // The recording is built before the metadata because the metadata text comes from it.
        recording = buildRecording(request, uuid, target, video);
        // The folder is probed again between placing the video and writing the metadata.
        co_await verifyDirectoryWritable(dayFolder);
        const QString metadataPath = metadataPathOfVideo(target);
        const QByteArray metadata =
            metadataFileText(filedVideoMetadataOf(recording, request.stationName, request.form));
        co_await QtConcurrent::run(writeMetadata, metadataPath, metadata);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The source stays, and so does a video already under its name.
        const QString partial = target + kFilingPartialSuffix;
        co_await QtConcurrent::run(discardPartial, partial);
        std::rethrow_exception(failure);
    }

    // This is reached only once the video and its metadata are both filed.
    const std::optional<QString> notRemoved =
        co_await QtConcurrent::run(removeSource, remove, request.temporaryPath);
    // With no logger, a source that could not be deleted goes unreported.
    if (notRemoved && logger) {
        logger->warning(QStringLiteral("The video is filed at %1, but its temporary source %2 "
                                       "could not be deleted: %3")
                            .arg(target, request.temporaryPath, *notRemoved));
    }
    co_return recording;
}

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
    // The coroutine takes the logger and the callables by value, so the task keeps its own copies
    // and does not refer to this object after the call.
    return fileRecording(logger_, removeSource_, copyVideo_, std::move(request));
}
