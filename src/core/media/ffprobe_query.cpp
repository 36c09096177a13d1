/*
 * Builds ffprobe's arguments (errors only, the caller's selection, JSON output, the file as an
 * ffmpeg file URL) and runs it within sixty seconds.
 */
#include "core/media/ffprobe_query.h"

#include "core/media/ffmpeg_file_url.h"

#include <chrono>

QCoro::Task<ProcessResult> queryFfprobe(QString ffprobePath, QString path, QStringList selection) {
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error")};
    arguments << selection << QStringLiteral("-of") << QStringLiteral("json")
              << ffmpegFileUrl(path);
    ProcessOptions limit;
    limit.timeLimit = std::chrono::seconds(60);
    co_return co_await runProcess(ffprobePath, arguments, limit);
}
