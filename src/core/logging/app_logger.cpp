/*
 * Formats each entry as a boxed block and hands it to the sink or, when there is none, to standard
 * error. All four public methods funnel into write; only error adds a failure line, taken from
 * errorText.
 */
#include "core/logging/app_logger.h"

#include "core/errors/app_error.h"
#include "core/logging/standard_error.h"

namespace {

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warning:
        return "WARNING";
    case LogLevel::Error:
        return "ERROR";
    }
    return "?";
}

} // namespace

AppLogger::AppLogger(LogOutput output, Sink sink)
    : output_(output)
    , sink_(std::move(sink)) {}

void AppLogger::info(const QString& message, std::source_location where) {
    write(LogLevel::Info, message, {}, where);
}

void AppLogger::warning(const QString& message, std::source_location where) {
    write(LogLevel::Warning, message, {}, where);
}

void AppLogger::error(const QString& message, std::exception_ptr failure,
                      std::source_location where) {
    write(LogLevel::Error, message, errorText(failure), where);
}

void AppLogger::log(const QString& message, std::source_location where) {
    write(LogLevel::Info, message, {}, where);
}

void AppLogger::write(LogLevel level, const QString& message, const QString& failure,
                      const std::source_location& where) {
    // A Silent logger returns before any formatting, and its sink is not called either.
    if (output_ == LogOutput::Silent) {
        return;
    }
    const QString rule(60, QChar(u'─'));
    QString entry =
        QStringLiteral("┌%1\n│ %2 %3\n").arg(rule, QString::fromLatin1(levelName(level)), message);
    if (!failure.isEmpty()) {
        entry += QStringLiteral("│ %1\n").arg(failure);
    }
    // An entry is "┌" with a rule of 60 "─", then "│ ERROR message", an optional "│ failure" line,
    // "│ at file:line (function)" and a closing "└" rule.
    entry += QStringLiteral("│ at %1:%2 (%3)\n└%4\n")
                 .arg(QString::fromUtf8(where.file_name()))
                 .arg(where.line())
                 .arg(QString::fromUtf8(where.function_name()), rule);
    // A sink takes the place of standard error; the entry never goes to both.
    if (sink_) {
        sink_(level, entry);
        return;
    }
    writeWholeToStandardError(entry.toUtf8());
}
