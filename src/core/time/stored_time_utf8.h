#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>

#include <cstdint>
#include <optional>

// parseStoredTimeText for UTF-8 bytes as SQLite gives them. The two forms this program writes
// ("yyyy-MM-ddTHH:mm:ss.zzz", with three more digits of microseconds or without) are read
// directly, without a regular expression or a QString, since a list of recordings holds hundreds
// of thousands of them; every other text goes to parseStoredTimeText.
std::optional<QDateTime> parseStoredTimeUtf8(QByteArrayView utf8);

// Reads many stored times with the same results as parseStoredTimeUtf8, bit for bit. Building a
// local QDateTime asks the C library for the zone (without TZ set, glibc looks at /etc/localtime
// again on every call), which made reading a long list slow. The zone is asked once per local day
// instead: on a day that has no change of offset near it, every time of that day has the same zone
// state, so its values are made from that state. Days near a change are read one by one as before.
// One reader serves one read of a list; it does not notice a change of zone during its life.
class StoredTimeReader {
public:
    std::optional<QDateTime> read(QByteArrayView utf8);

private:
    struct Day {
        bool known = false;
        // The representation of a QDateTime of that day without its milliseconds, or 0 when the
        // day's values have to be built one by one.
        std::uint64_t state = 0;
    };

    Day dayOf(qint64 julianDay);

    static constexpr int kDateLength = 10; // "yyyy-MM-dd"

    char lastDateText_[kDateLength] = {};
    QDate lastDate_;
    qint64 lastJulianDay_ = 0;
    Day lastDay_;
    QHash<qint64, Day> days_;
    // Cleared when a value built from the day's state differed from the one QDateTime builds.
    bool fastRoad_ = true;
};
