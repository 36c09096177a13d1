/*
 * Turns times into the stored local-time text and reads that text back. toStoredTimeText writes
 * C-locale local time with milliseconds. parseStoredTimeText accepts that form and a few variants,
 * and gives a local time or nothing.
 */
#include "core/time/stored_time.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

QString toStoredTimeText(const QDateTime& time) {
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

std::optional<QDateTime> parseStoredTimeText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:?\d{2})?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    QString fraction = match.captured(7);
    // The fraction is padded and then cut to three digits: ".5" gives "500", which is 500 ms, and
    // ".123456" gives 123.
    const int milliseconds =
        fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime clock(match.captured(4).toInt(), match.captured(5).toInt(),
                      match.captured(6).toInt(), milliseconds);
    // The pattern checks only the shape; QDate and QTime reject values such as month 13 or hour
    // 25.
    if (!date.isValid() || !clock.isValid()) {
        return std::nullopt;
    }
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        return QDateTime(date, clock, Qt::LocalTime);
    }
    int offsetSeconds = 0;
    if (zone != QStringLiteral("Z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        // "+0530" and "+05:30" both give 5×3600 + 30×60 = 19800 seconds.
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-'))) {
            offsetSeconds = -offsetSeconds;
        }
    }
    return QDateTime(date, clock, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}
