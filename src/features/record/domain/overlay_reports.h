#pragma once

#include <QString>
#include <QStringList>

// The text reports a failed burn-in leaves beside the camera's video, named after it plus a dot
// and the report's name. Every line ends with a line feed.

inline const QString kStageReportName = QStringLiteral("vantoro-overlay-error.txt");
inline const QString kFfmpegReportName = QStringLiteral("vantoro-ffmpeg-error.txt");
inline const QString kTimelineFallbackReportName = QStringLiteral("vantoro-timeline-fallback.txt");

// The path of a report beside `inputPath`.
QString overlayReportPath(const QString& inputPath, const QString& reportName);

QString stageReportText(const QString& stage, const QString& inputPath, const QString& errorText,
                        const QString& stackTrace);

QString ffmpegReportText(const QString& executable, int exitCode, const QStringList& arguments,
                         const QString& standardError, const QString& standardOutput);

QString timelineFallbackReportText(const QString& inputPath, const QString& errorText,
                                   const QString& stackTrace);
