#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <source_location>

enum class LogLevel { Info = 1, Warning, Error };

// Development builds (built with debug checks) write to the console; release builds write nothing.
enum class LogOutput { Console = 1, Silent };

#ifdef NDEBUG
inline constexpr LogOutput kDefaultLogOutput = LogOutput::Silent;
#else
inline constexpr LogOutput kDefaultLogOutput = LogOutput::Console;
#endif

class AppLogger {
public:
    // Receives every entry that is written; tests put their own here.
    using Sink = std::function<void(LogLevel, const QString& entry)>;

    explicit AppLogger(LogOutput output = kDefaultLogOutput, Sink sink = {});

    void info(const QString& message, std::source_location where = std::source_location::current());
    void warning(const QString& message,
                 std::source_location where = std::source_location::current());
    void error(const QString& message, std::exception_ptr failure,
               std::source_location where = std::source_location::current());
    // Same as info.
    void log(const QString& message, std::source_location where = std::source_location::current());

private:
    void write(LogLevel level, const QString& message, const QString& failure,
               const std::source_location& where);

    LogOutput output_;
    Sink sink_;
};
