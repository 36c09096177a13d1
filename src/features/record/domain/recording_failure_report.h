#pragma once

#include <QString>

#include <optional>

// What the recording controller writes to standard error when a start or a stop fails: a header,
// the stage, the path involved ("-" when none), the status, the error and its stack trace. The
// text ends with a line break; the writer adds one more.
QString recordingFailureReportText(const QString& stage, const std::optional<QString>& path,
                                   const QString& statusName, const QString& errorText,
                                   const QString& stackTrace);

// Writes the report to standard error whole, with the line break after it.
void writeRecordingFailureReport(const QString& report);
