/*
 * Moves the camera's video, after its burn-in failed, into a day folder under the recordings root,
 * with any burn-in reports beside it. keepUnburnedVideo derives the folder and base name from the
 * finish time and tracking number, then hands the file work to moveIntoRecordings on a worker
 * thread, which makes the folder, picks a free name and moves the files.
 */
#include "features/record/data/unburned_video.h"

#include "core/errors/app_error.h"
#include "core/storage/file_transfer.h"
#include "core/storage/recording_directory.h"
#include "features/record/domain/overlay_reports.h"

#include <QCoroFuture>
#include <QDir>
#include <QLocale>
#include <QtConcurrent>

namespace {

QString freeVideoPath(const QString& folder, const QString& baseName) {
    const QDir dir(folder);
    // Attempt 1 gives "base.unburned.mp4", then "base_2.unburned.mp4", "base_3…"; the loop ends
    // only at a name not taken.
    for (int attempt = 1;; ++attempt) {
        const QString suffix =
            attempt == 1 ? QString() : QLatin1Char('_') + QString::number(attempt);
        const QString path = dir.filePath(baseName + suffix + QStringLiteral(".unburned.mp4"));
        if (!pathTaken(path)) {
            return path;
        }
    }
}

QString moveIntoRecordings(const QString& cameraFile, const QString& dayFolder,
                           const QString& baseName) {
    if (!QDir().mkpath(dayFolder)) {
        throw FileSystemError(QStringLiteral("Cannot create the folder"), dayFolder);
    }
    const QString target = freeVideoPath(dayFolder, baseName);
    moveFile(cameraFile, target, ExistingTarget::Keep);
    // The reports help whoever looks into the failure; losing one loses no evidence.
    for (const QString& report :
         {kStageReportName, kFfmpegReportName, kTimelineFallbackReportName}) {
        const QString from = overlayReportPath(cameraFile, report);
        // A report the burn never wrote is simply skipped.
        if (!pathTaken(from)) {
            continue;
        }
        // A report that cannot be moved stays beside the camera's old path; the video has already
        // moved, so the call still succeeds.
        try {
            moveFile(from, overlayReportPath(target, report), ExistingTarget::Keep);
        } catch (const FileSystemError&) {
        }
    }
    return target;
}

} // namespace

QCoro::Task<QString> keepUnburnedVideo(UnburnedVideo video) {
    const QString root = co_await ensureRecordingDirectory(video.storageFolder);
    // The C locale keeps the digits of the dated path the same whatever the user's locale; the
    // tracking number is sanitized before it becomes a folder name.
    const QString dayFolder = QDir(root).filePath(
        QLocale::c().toString(video.finishedAt.toLocalTime(), QStringLiteral("yyyy/MM/dd/")) +
        sanitizePathSegment(video.trackingNumber));
    const QString baseName =
        QStringLiteral("Vantoro_") +
        QLocale::c().toString(video.finishedAt.toLocalTime(), QStringLiteral("yyyyMMdd_HHmmss"));
    co_return co_await QtConcurrent::run(moveIntoRecordings, video.cameraFile, dayFolder, baseName);
}
