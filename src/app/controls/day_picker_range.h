#pragma once

#include <QDate>
#include <QDateTime>

#include <functional>

// The days the date picker (DayPicker.qml) offers: from 1 January 2020 to the local day 24 hours
// from now. Days cross to QML as yyyymmdd numbers, since a date would cross as a time in UTC.
namespace DayPickerRange {

inline constexpr int earliestDayKey = 20200101;
QDate earliestDate();
int dayKey(QDate day);
// The day the picker opens at: the chosen one, else today. Without a clock the machine's serves.
QDate startDate(QDate chosen, const std::function<QDateTime()>& clock);
QDate latestDate(const std::function<QDateTime()>& clock);

} // namespace DayPickerRange
