#include "core/time/stored_time_utf8.h"

#include "core/time/stored_time.h"

namespace {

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

} // namespace

std::optional<QDateTime> parseStoredTimeUtf8(QByteArrayView utf8) {
    if (!writtenForm(utf8)) {
        return parseStoredTimeText(QString::fromUtf8(utf8));
    }
    const int fields[] = {digits(utf8, 0, 4),  digits(utf8, 5, 2),  digits(utf8, 8, 2),
                          digits(utf8, 11, 2), digits(utf8, 14, 2), digits(utf8, 17, 2),
                          digits(utf8, 20, 3)};
    for (const int field : fields) {
        if (field < 0) {
            return std::nullopt;
        }
    }
    // Microseconds are cut off: QDateTime keeps milliseconds.
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], fields[6]);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::LocalTime);
}
