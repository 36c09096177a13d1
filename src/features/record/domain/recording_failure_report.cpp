/*
 * Formats a failed recording start or stop as labelled lines. It hands the report, as UTF-8, to
 * the standard-error writer in a single call.
 */
#include "features/record/domain/recording_failure_report.h"

#include "core/logging/standard_error.h"

#include <QStringList>

QString recordingFailureReportText(const QString& stage, const std::optional<QString>& path,
                                   const QString& statusName, const QString& errorText,
                                   const QString& stackTrace) {
    // An absent path prints as "-". The empty last element makes the join end the text with a line
    // feed.
    const QStringList lines{
        QStringLiteral("Vantoro recording failure"),
        QStringLiteral("Stage: ") + stage,
        QStringLiteral("Temporary/output path: ") + path.value_or(QStringLiteral("-")),
        QStringLiteral("Status: ") + statusName,
        QString(),
        QStringLiteral("Error:"),
        errorText,
        QString(),
        QStringLiteral("Stack trace:"),
        stackTrace,
        QString(),
    };
    return lines.join(u'\n');
}

void writeRecordingFailureReport(const QString& report) {
    writeWholeToStandardError((report + u'\n').toUtf8());
}
