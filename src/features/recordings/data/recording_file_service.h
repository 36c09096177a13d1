#pragma once

#include "features/recordings/data/recording_file_guard.h"
#include "features/recordings/domain/recording.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SystemOpener;

inline const QString kVideoMissingForRevealMessage = QStringLiteral("ไม่พบไฟล์วิดีโอในเครื่อง");
inline const QString kVideoMissingForPlayMessage = QStringLiteral("Video file does not exist.");
// This platform has no share sheet: the file is shown in its folder and its path copied.
inline const QString kSharedByPathNotice =
    QStringLiteral("เปิดโฟลเดอร์และคัดลอกตำแหน่งไฟล์ไว้สำหรับแชร์แล้ว");

// A recording's files on this machine: play, reveal, share and permanent deletion. Holds no state
// of its own. Every path must lie inside a recordings folder; they are read anew for each call.
class RecordingFileService {
public:
    // The current recordings folder and every earlier one.
    using RootSource = std::function<QCoro::Task<RecordingRoots>()>;

    RecordingFileService(std::shared_ptr<SystemOpener> opener, RootSource root,
                         RemoveFile removeFile = {});
    virtual ~RecordingFileService() = default;

    // Deletes the video, its compressed copy, its metadata file and its report files, then up to
    // four folders that became empty. Everything is checked before the first deletion; the first
    // failed deletion ends it with its error, and what was deleted before stays deleted.
    virtual QCoro::Task<> deletePermanently(std::optional<QString> compressedPath, QString fileName,
                                            QString localPath) const;
    // Shows the folder that holds the video. An opener that could not show it fails with
    // ProcessError (also in play and share).
    virtual QCoro::Task<> openFolder(QString path) const;
    // Opens the video in the default player.
    virtual QCoro::Task<> play(QString path) const;
    // Copies the video's path to the clipboard, then shows its folder; a failure before the copy
    // is a FileSystemError, one after it a ProcessError.
    virtual QCoro::Task<> share(QString path) const;

private:
    std::shared_ptr<SystemOpener> opener_;
    RootSource root_;
    RemoveFile removeFile_;
};

// The deletion of one recording's files, as both the manual and the automatic deletion do it.
enum class ReportFiles { Keep = 1, Delete };
struct RecordingFiles {
    QString localPath;
    std::optional<QString> compressedPath;
    QString fileName;
};
// Blocking; run it off the user-interface thread.
void deleteRecordingFiles(const RecordingRoots& roots, const RecordingFiles& files,
                          ReportFiles reports, const RemoveFile& removeFile);

// The file an upload of the recording sends (its compressed copy when it is compressed, else its
// video) must be a regular file of one of the recordings folders, or missing (the upload then
// says so itself). Fails with FileSystemError.
QCoro::Task<> checkUploadSource(RecordingFileService::RootSource roots, Recording recording);
