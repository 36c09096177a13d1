/*
 * Gives the bounds of the date picker's days and turns a day into its yyyymmdd key; each "now"
 * comes from the given clock or the machine's.
 */
#include "app/controls/day_picker_range.h"

namespace DayPickerRange {

namespace {
QDateTime now(const std::function<QDateTime()>& clock) {
    return clock ? clock() : QDateTime::currentDateTime();
}
} // namespace

QDate earliestDate() {
    return QDate(2020, 1, 1);
}

int dayKey(QDate day) {
    // 5 March 2024 gives 2024*10000 + 3*100 + 5 = 20240305, so keys order as the days do.
    return day.year() * 10000 + day.month() * 100 + day.day();
}

QDate startDate(QDate chosen, const std::function<QDateTime()>& clock) {
    return chosen.isValid() ? chosen : now(clock).date();
}

QDate latestDate(const std::function<QDateTime()>& clock) {
    // 24 hours are added before taking the date: 10:00 on 4 May gives 5 May.
    return now(clock).addSecs(86400).date();
}

} // namespace DayPickerRange
