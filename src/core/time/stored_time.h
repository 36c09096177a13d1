#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Stored times are local wall-clock text without a zone, "yyyy-MM-ddTHH:mm:ss.zzz", always in the
// C locale and the Gregorian calendar, so that SQL can compare them as text.
QString toStoredTimeText(const QDateTime& time);

// Reads the stored form back; also takes a blank for "T", 1 to 9 fraction digits (cut to
// milliseconds, never rounded) and a trailing "Z" or offset (converted to local time). Anything
// else gives nothing.
std::optional<QDateTime> parseStoredTimeText(const QString& text);
