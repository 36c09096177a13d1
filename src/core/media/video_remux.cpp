/*
 * Copies a recording's streams unchanged into an ordinary MP4 with ffmpeg, under the caller's time
 * limit and a watchdog on the target file. The copy counts only when ffmpeg succeeds and ffprobe
 * then finds it playable with the demanded codec; otherwise the target is removed and false is
 * returned.
 */
#include "core/media/video_remux.h"

#include "core/media/ffmpeg_file_url.h"
#include "core/process/process_runner.h"
#include "core/storage/file_transfer.h"

#include <QFile>

// -map 0 keeps every input stream, -c copy leaves them unencoded, and -y overwrites an existing
// target.
QStringList remuxArguments(const QString& sourcePath, const QString& targetPath) {
    return {
        QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),  QStringLiteral("-loglevel"),
        QStringLiteral("error"),        QStringLiteral("-i"),        ffmpegFileUrl(sourcePath),
        QStringLiteral("-map"),         QStringLiteral("0"),         QStringLiteral("-c"),
        QStringLiteral("copy"),         QStringLiteral("-movflags"), QStringLiteral("+faststart"),
        QStringLiteral("-f"),           QStringLiteral("mp4"),       QStringLiteral("-y"),
        ffmpegFileUrl(targetPath)};
}

QCoro::Task<bool> remuxToOrdinaryMp4(VideoRemux remux, QString sourcePath, QString targetPath) {
    ProcessOptions supervised;
    supervised.timeLimit = remux.timeLimit;
    supervised.watchdog = ffmpegWatchdog(targetPath, remux.stallLimit);
    const ProcessResult result =
        co_await runProcess(remux.ffmpegPath, remuxArguments(sourcePath, targetPath), supervised);
    if (result.succeeded()) {
        const VideoCheck copied =
            co_await checkFinishedVideo(remux.ffprobePath, targetPath, remux.demand);
        if (copied == VideoCheck::playable) {
            co_return true;
        }
    }
    try {
        removeIfPresent(targetPath);
    } catch (...) {
        // A copy that stays is only a leftover: the source is kept.
    }
    co_return false;
}
