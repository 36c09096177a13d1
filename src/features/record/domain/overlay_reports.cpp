/*
 * Builds the plain-text reports a failed burn-in leaves beside its input video. Each text function
 * lays out a header, labelled fields, blank separator lines and the raw error or process output.
 * lines() then joins them.
 */
#include "features/record/domain/overlay_reports.h"

namespace {

// Example: {"a", "b"} gives "a\nb\n", and an empty list gives just "\n".
QString lines(const QStringList& rows) {
    return rows.join(u'\n') + u'\n';
}

} // namespace

// The name is appended to the whole path, extension included. "clip.mp4" gives
// "clip.mp4.vantoro-ffmpeg-error.txt".
QString overlayReportPath(const QString& inputPath, const QString& reportName) {
    return inputPath + u'.' + reportName;
}

QString stageReportText(const QString& stage, const QString& inputPath, const QString& errorText,
                        const QString& stackTrace) {
    return lines({QStringLiteral("Vantoro overlay failure before/around FFmpeg"),
                  QStringLiteral("Stage: ") + stage, QStringLiteral("Input: ") + inputPath,
                  QString(), QStringLiteral("Error:"), errorText, QString(),
                  QStringLiteral("Stack trace:"), stackTrace});
}

// Arguments are joined with single spaces and no quoting, so an argument containing a space reads
// as two in the report.
QString ffmpegReportText(const QString& executable, int exitCode, const QStringList& arguments,
                         const QString& standardError, const QString& standardOutput) {
    return lines({QStringLiteral("FFmpeg Burn-In Overlay Failure"),
                  QStringLiteral("Executable: ") + executable,
                  QStringLiteral("Exit code: ") + QString::number(exitCode), QString(),
                  QStringLiteral("Arguments:"), arguments.join(u' '), QString(),
                  QStringLiteral("STDERR:"), standardError, QString(), QStringLiteral("STDOUT:"),
                  standardOutput});
}

QString timelineFallbackReportText(const QString& inputPath, const QString& errorText,
                                   const QString& stackTrace) {
    return lines({QStringLiteral("Dynamic weight timeline failed. Static sidebar retry used."),
                  QStringLiteral("Input: ") + inputPath, QString(), QStringLiteral("Error:"),
                  errorText, QString(), QStringLiteral("Stack trace:"), stackTrace});
}
