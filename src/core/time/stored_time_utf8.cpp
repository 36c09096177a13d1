#include "core/time/stored_time_utf8.h"

#include "core/time/stored_time.h"

#include <cstring>

namespace {

constexpr qint64 kMsecsPerDay = 86'400'000;
constexpr qint64 kMsecsPerHour = 3'600'000;
constexpr qint64 kEpochJulianDay = 2'440'588; // 1970-01-01

// The value of `count` ASCII digits at `at`, or -1.
int digits(QByteArrayView text, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool writtenForm(QByteArrayView text) {
    return (text.size() == 23 || (text.size() == 26 && digits(text, 23, 3) >= 0)) &&
           text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
           text[16] == ':' && text[19] == '.';
}

struct Fields {
    QDate date;
    QTime time;
};

// The date and the time of a text in a written form (microseconds cut off: QDateTime keeps
// milliseconds); nothing when a field is not a number or out of its range.
std::optional<Fields> writtenFields(QByteArrayView utf8) {
    const int fields[] = {digits(utf8, 0, 4),  digits(utf8, 5, 2),  digits(utf8, 8, 2),
                          digits(utf8, 11, 2), digits(utf8, 14, 2), digits(utf8, 17, 2),
                          digits(utf8, 20, 3)};
    for (const int field : fields) {
        if (field < 0) {
            return std::nullopt;
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], fields[6]);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return Fields{date, time};
}

// A QDateTime of local time keeps, inline, its local milliseconds since 1970 above one byte of
// state (valid, standard or daylight time, stored inline). The reader builds values from these two
// parts; every day's state is checked against a value QDateTime built itself before it is used.
static_assert(sizeof(QDateTime) == sizeof(std::uint64_t));
constexpr std::uint64_t kStateBits = 0xff;
constexpr std::uint64_t kInlineBit = 0x01;

std::uint64_t representation(const QDateTime& time) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, static_cast<const void*>(&time), sizeof bits);
    return bits;
}

QDateTime fromRepresentation(std::uint64_t bits) {
    // A default QDateTime holds nothing outside itself, so overwriting it leaks nothing.
    QDateTime time;
    std::memcpy(static_cast<void*>(&time), &bits, sizeof bits);
    return time;
}

std::uint64_t compose(std::uint64_t state, qint64 localMsecs) {
    return (static_cast<std::uint64_t>(localMsecs) << 8) | (state & kStateBits);
}

qint64 localMsecs(QDate date, QTime time) {
    return (date.toJulianDay() - kEpochJulianDay) * kMsecsPerDay + time.msecsSinceStartOfDay();
}

} // namespace

std::optional<QDateTime> parseStoredTimeUtf8(QByteArrayView utf8) {
    if (!writtenForm(utf8)) {
        return parseStoredTimeText(QString::fromUtf8(utf8));
    }
    const auto fields = writtenFields(utf8);
    if (!fields) {
        return std::nullopt;
    }
    return QDateTime(fields->date, fields->time, Qt::LocalTime);
}

std::optional<QDateTime> StoredTimeReader::read(QByteArrayView utf8) {
    if (!writtenForm(utf8)) {
        return parseStoredTimeText(QString::fromUtf8(utf8));
    }
    // Most times of a list share their day with the time read before them, so the date is
    // worked out again only when its text differs.
    if (!lastDate_.isValid() || std::memcmp(utf8.data(), lastDateText_, kDateLength) != 0) {
        const int year = digits(utf8, 0, 4);
        const int month = digits(utf8, 5, 2);
        const int day = digits(utf8, 8, 2);
        const QDate date = year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
        if (!date.isValid()) {
            return std::nullopt;
        }
        lastDate_ = date;
        std::memcpy(lastDateText_, utf8.data(), kDateLength);
    }
    const int fields[] = {digits(utf8, 11, 2), digits(utf8, 14, 2), digits(utf8, 17, 2),
                          digits(utf8, 20, 3)};
    for (const int field : fields) {
        if (field < 0) {
            return std::nullopt;
        }
    }
    const QTime time(fields[0], fields[1], fields[2], fields[3]);
    if (!time.isValid()) {
        return std::nullopt;
    }
    const Day day = fastRoad_ ? dayOf(lastDate_.toJulianDay()) : Day{};
    if (day.state == 0) {
        return QDateTime(lastDate_, time, Qt::LocalTime);
    }
    return fromRepresentation(compose(day.state, localMsecs(lastDate_, time)));
}

StoredTimeReader::Day StoredTimeReader::dayOf(qint64 julianDay) {
    if (lastDay_.known && lastJulianDay_ == julianDay) {
        return lastDay_;
    }
    Day day = days_.value(julianDay);
    if (!day.known) {
        day.known = true;
        // No change of offset between three hours before the day and three hours after it: then
        // no time of the day falls in a gap or in an hour that happens twice, and all share one
        // state. Offsets change by at most two hours, so wider margins are not needed.
        const QDate date = QDate::fromJulianDay(julianDay);
        const QDateTime before(date.addDays(-1), QTime(21, 0), Qt::LocalTime);
        const QDateTime noon(date, QTime(12, 0), Qt::LocalTime);
        const QDateTime after(date.addDays(1), QTime(3, 0), Qt::LocalTime);
        const std::uint64_t state = representation(noon) & kStateBits;
        const bool steady =
            before.isValid() && noon.isValid() && after.isValid() && (state & kInlineBit) != 0 &&
            (representation(before) & kStateBits) == state &&
            (representation(after) & kStateBits) == state &&
            noon.toMSecsSinceEpoch() - before.toMSecsSinceEpoch() == 15 * kMsecsPerHour &&
            after.toMSecsSinceEpoch() - noon.toMSecsSinceEpoch() == 15 * kMsecsPerHour;
        if (steady) {
            if (compose(state, localMsecs(date, QTime(12, 0))) == representation(noon)) {
                day.state = state;
            } else {
                // This Qt keeps its values in another way: build every value as QDateTime does.
                fastRoad_ = false;
            }
        }
        days_.insert(julianDay, day);
    }
    lastJulianDay_ = julianDay;
    lastDay_ = day;
    return day;
}
