/*
 * Formatting helpers with no state for the recordings screen: byte sizes, durations and the page
 * numbers to show as buttons.
 */
#include "features/recordings/presentation/recordings_format.h"

#include <algorithm>

namespace RecordingsFormat {

QString bytes(std::int64_t count) {
    // 1,572,864 bytes reads "1.5 MB". 512 bytes falls below 1 MiB and reads "0.5 KB". A negative
    // count also takes the KB branch.
    constexpr double kMiB = 1048576.0;
    if (static_cast<double>(count) >= kMiB) {
        return QString::number(static_cast<double>(count) / kMiB, 'f', 1) + QStringLiteral(" MB");
    }
    return QString::number(static_cast<double>(count) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString duration(std::int64_t seconds) {
    // Negative input is clamped to 0, so it reads "00:00". For 3725 s the hours are 1, the minutes
    // 2 and the seconds 5, which gives "1:02:05".
    const std::int64_t total = std::max<std::int64_t>(0, seconds);
    const std::int64_t hours = total / 3600;
    const auto two = [](std::int64_t v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    const QString minutesAndSeconds = two((total / 60) % 60) + QLatin1Char(':') + two(total % 60);
    if (hours == 0) {
        return minutesAndSeconds;
    }
    return QString::number(hours) + QLatin1Char(':') + minutesAndSeconds;
}

QList<int> visiblePages(int currentPage, int pageCount) {
    QList<int> pages;
    // A page count of 7 or fewer lists every page, and a count of 0 or less gives an empty list.
    if (pageCount <= 7) {
        for (int page = 1; page <= pageCount; ++page) {
            pages << page;
        }
        return pages;
    }
    // Page 5 of 20 gives 1, 4, 5, 6, 20. Page 1 of 20 drops 0 as out of range and the repeated 1,
    // which leaves 1, 2, 20.
    for (int page : {1, pageCount, currentPage - 1, currentPage, currentPage + 1}) {
        if (page >= 1 && page <= pageCount && !pages.contains(page)) {
            pages << page;
        }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace RecordingsFormat
