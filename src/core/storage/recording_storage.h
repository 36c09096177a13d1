#pragma once

#include "core/storage/filed_video_place.h"
#include "features/recordings/domain/recording.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AppLogger;

// What finalize() files: the finished video of one recording and what is known about it.
struct RecordingFinalizeRequest {
    QString temporaryPath; // the finished video; deleted once it is filed
    // The recording's uuid when it was chosen before (a recording finished after a crash keeps the
    // one it was given at its start); a new one otherwise.
    std::optional<QString> uuid;
    FiledVideoForm form = FiledVideoForm::evidence;
    QString storageFolder;  // the configured recordings folder
    QString trackingNumber; // names the folder (made safe); stored unchanged
    std::optional<QString> orderNumber;
    bool isReturnedProduct = false;
    QDateTime startedAt;
    QDateTime finishedAt; // names the dated folders and the file
    std::int64_t fps = 0;
    bool audioEnabled = false;
    std::optional<QString> cameraId;
    std::optional<QString> cameraName;
    std::optional<std::int64_t> resolutionWidth;
    std::optional<std::int64_t> resolutionHeight;
    std::optional<double> weightValue;
    std::optional<QString> weightUnit;
    std::optional<QDateTime> weightMeasuredAt;
    QString stationName; // written to the metadata file only
};

// Files finished videos in the recordings folder, at their filedVideoPlace(), with their SHA-256
// digest and a metadata file beside them. Holds no state.
class RecordingStorage {
public:
    // Deletes a file; gives false and the reason when it could not. Tests put their own here.
    using RemoveFile = std::function<bool(const QString& path, QString& why)>;
    // Copies the video to a new file and flushes it; fails with FileSystemError. Tests put their
    // own here.
    using CopyFile = std::function<void(const QString& from, const QString& to)>;

    explicit RecordingStorage(std::shared_ptr<AppLogger> logger, RemoveFile removeSource = {},
                              CopyFile copyVideo = {});

    // Copies the video into its dated folder, checks the copy against the source's length, moves
    // it to its name, computes its digest, writes the metadata file and deletes the source last.
    // Every blocking step runs off the calling thread. A failure once the copy has begun deletes
    // the ".partial" copy and keeps the source; a video already filed under its name stays. Once
    // the video and its metadata are filed, a source that cannot be deleted is only logged: the
    // recording is still given back so that it gets indexed.
    QCoro::Task<Recording> finalize(RecordingFinalizeRequest request) const;

private:
    std::shared_ptr<AppLogger> logger_;
    RemoveFile removeSource_;
    CopyFile copyVideo_;
};
