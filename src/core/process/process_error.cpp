/*
 * Builds a child-process error and renders it as the message followed by an indented line with the
 * executable and its arguments joined by spaces.
 */
#include "core/process/process_error.h"

ProcessError::ProcessError(QString executable, QStringList arguments, QString message, int exitCode)
    : AppError(std::move(message))
    , executable_(std::move(executable))
    , arguments_(std::move(arguments))
    , exitCode_(exitCode) {}

QString ProcessError::displayText() const {
    return QStringLiteral("ProcessException: %1\n  คำสั่ง: %2 %3")
        .arg(message(), executable_, arguments_.join(u' '));
}
