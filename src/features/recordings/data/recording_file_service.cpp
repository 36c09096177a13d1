/*
 * Carries out play, reveal, share and permanent deletion of a recording's files, and the check
 * before an upload. Each coroutine first awaits the root source for the current list of recordings
 * folders, runs the blocking checks on a QtConcurrent worker, and hands only a checked, cleaned
 * path to the opener. deleteRecordingFiles checks the video and any named compressed copy before
 * removing anything. It then removes the video, the copies and the metadata file, optionally the
 * report files, and last prunes the folders left empty.
 */
#include "features/recordings/data/recording_file_service.h"

#include "core/errors/app_error.h"
#include "features/recordings/data/system_opener.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace {

void removeOrFail(const RemoveFile& removeFile, const QString& path) {
    QString why;
    if (!removeFile(path, why)) {
        // A remover that fails without a reason still gives an error with a generic message.
        throw FileSystemError(why.isEmpty() ? QStringLiteral("Cannot delete the file") : why, path);
    }
}

// Metadata and report files are ours only when they are plain files or links (removing a link
// never touches what it points at).
bool isRemovableCompanion(const QFileInfo& info) {
    // A dangling link reports isFile() false but is still removed; a folder bearing a companion's
    // name is left alone.
    return info.isSymLink() || info.isFile();
}

void deleteReportFiles(const QString& videoPath, const RemoveFile& removeFile) {
    const QFileInfo video(videoPath);
    const QDir folder = video.dir();
    if (!folder.exists()) {
        return;
    }
    // The dot belongs to the prefix: for "v.mp4", "v.mp4.ffmpeg.log" matches while "v.mp40.txt"
    // and "v.log" do not.
    const QString prefix = video.fileName() + QLatin1Char('.');
    const auto entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(prefix) ||
            !(name.endsWith(QStringLiteral(".txt")) || name.endsWith(QStringLiteral(".log")))) {
            continue;
        }
        QString ignored;
        // Failures are ignored: report files do not stop a deletion, unlike the video and
        // metadata.
        removeFile(entry.filePath(), ignored);
    }
}

// Checked before anything is opened: a path of the recordings folder, and either a regular file
// or nothing.
QString checkedPath(const RecordingRoots& roots, const QString& path,
                    const QString& missingMessage) {
    QString cleaned;
    if (checkRecordingFile(roots, path, &cleaned) == RecordingFileKind::Missing) {
        // Play keeps its own English message; the shop reads the reveal's Thai one for both.
        throw FileSystemError(missingMessage).shownAs(kVideoMissingForRevealMessage);
    }
    return cleaned;
}

void checkUploadPaths(RecordingRoots roots, QString localPath,
                      std::optional<QString> compressedPath) {
    QString cleanLocal;
    // The video is checked even when the upload would send the copy; a Missing result is accepted.
    checkRecordingFile(roots, localPath, &cleanLocal);
    if (!compressedPath) {
        return;
    }
    // The copy's shape is judged against the cleaned video before its own containment check.
    if (!hasCompressedCopyShape(cleanLocal, *compressedPath)) {
        throw FileSystemError(kBadCompressedPathMessage, *compressedPath);
    }
    checkRecordingFile(roots, *compressedPath);
}

} // namespace

void deleteRecordingFiles(const RecordingRoots& roots, const RecordingFiles& files,
                          ReportFiles reports, const RemoveFile& removeFile) {
    const QString local = files.localPath.trimmed();
    QString cleanLocal;
    // Any path or type failure throws here, before anything has been removed.
    const RecordingFileKind localKind = checkRecordingFile(roots, local, &cleanLocal);

    std::optional<QString> cleanCopy;
    RecordingFileKind copyKind = RecordingFileKind::Missing;
    // A blank compressed path counts as no copy.
    if (files.compressedPath && !files.compressedPath->trimmed().isEmpty()) {
        const QString copy = files.compressedPath->trimmed();
        // A stored copy path equal to the video is not a separate copy: it is not shape-checked,
        // which it would fail, nor removed twice.
        if (QDir::cleanPath(copy) != cleanLocal) {
            if (!hasCompressedCopyShape(cleanLocal, copy)) {
                throw FileSystemError(kBadCompressedPathMessage, copy);
            }
            QString cleaned;
            copyKind = checkRecordingFile(roots, copy, &cleaned);
            cleanCopy = cleaned;
        }
    }

    // A video already gone is not an error; its companions are still removed.
    if (localKind == RecordingFileKind::File) {
        removeOrFail(removeFile, cleanLocal);
    }
    if (cleanCopy && copyKind == RecordingFileKind::File) {
        removeOrFail(removeFile, *cleanCopy);
    }
    // Every copy of the video goes with it, also one its row does not name (a run that ended
    // before its row was written) and a half-made one of a compression that was cut short.
    for (const QString& own : {compressedCopyPath(cleanLocal), compressionWorkPath(cleanLocal)}) {
        // Skips a derived name already handled as the video or as the stored copy.
        if (own == cleanLocal || (cleanCopy && QDir::cleanPath(own) == *cleanCopy)) {
            continue;
        }
        // Absent files are passed over; only plain files and links are removed.
        if (isRemovableCompanion(QFileInfo(own))) {
            removeOrFail(removeFile, own);
        }
    }
    const QString metadata = metadataPathFor(cleanLocal, files.fileName);
    if (isRemovableCompanion(QFileInfo(metadata))) {
        removeOrFail(removeFile, metadata);
    }
    if (reports == ReportFiles::Delete) {
        deleteReportFiles(cleanLocal, removeFile);
    }
    // Pruning comes after every removal so the video's folder can be empty by then.
    pruneEmptyDirectories(roots, QFileInfo(cleanLocal).path());
}

RecordingFileService::RecordingFileService(std::shared_ptr<SystemOpener> opener, RootSource root,
                                           RemoveFile removeFile)
    : opener_(std::move(opener))
    , root_(std::move(root))
    , removeFile_(removeFile ? std::move(removeFile) : defaultRemoveFile()) {}

QCoro::Task<> RecordingFileService::deletePermanently(std::optional<QString> compressedPath,
                                                      QString fileName, QString localPath) const {
    // Roots are fetched anew on each call, so a changed recordings folder takes effect at once.
    const RecordingRoots roots = co_await root_();
    RecordingFiles files{std::move(localPath), std::move(compressedPath), std::move(fileName)};
    co_await QtConcurrent::run(deleteRecordingFiles, roots, files, ReportFiles::Delete,
                               removeFile_);
}

QCoro::Task<> RecordingFileService::openFolder(QString path) const {
    const RecordingRoots roots = co_await root_();
    const QString video =
        co_await QtConcurrent::run(checkedPath, roots, path, kVideoMissingForRevealMessage);
    // The local shared pointer holds the opener for the whole await.
    auto opener = opener_;
    co_await opener->openChecked(QFileInfo(video).path());
}

QCoro::Task<> RecordingFileService::play(QString path) const {
    const RecordingRoots roots = co_await root_();
    const QString video =
        co_await QtConcurrent::run(checkedPath, roots, path, kVideoMissingForPlayMessage);
    auto opener = opener_;
    co_await opener->openChecked(video);
}

QCoro::Task<> RecordingFileService::share(QString path) const {
    const RecordingRoots roots = co_await root_();
    // Nothing is copied for a video whose folder is gone: the shop would be told of a path that
    // leads nowhere.
    auto check = [](RecordingRoots rootPaths, QString videoPath) {
        QString cleaned;
        checkRecordingFile(rootPaths, videoPath, &cleaned);
        if (!QFileInfo(QFileInfo(cleaned).path()).isDir()) {
            throw FileSystemError(kVideoMissingForRevealMessage);
        }
        return cleaned;
    };
    const QString video = co_await QtConcurrent::run(check, roots, path);
    auto opener = opener_;
    // The path is copied before the folder is opened, so a failure to open comes after the copy.
    opener->copyToClipboard(video);
    co_await opener->openChecked(QFileInfo(video).path());
}

QCoro::Task<> checkUploadSource(RecordingFileService::RootSource roots, Recording recording) {
    const RecordingRoots folders = co_await roots();
    std::optional<QString> copy;
    // Only a recording marked compressed sends its copy; otherwise just the video is checked.
    if (recording.compressionStatus == CompressionStatusWords::compressed) {
        copy = recording.compressedPath;
    }
    co_await QtConcurrent::run(checkUploadPaths, folders, recording.localPath, copy);
}
