#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// Texts of the recordings screen.
namespace RecordingsFormat {

// From 1 MiB on "x.y MB", below "x.y KB".
QString bytes(std::int64_t count);
// "mm:ss" under an hour, "h:mm:ss" from an hour on.
QString duration(std::int64_t seconds);
// The page buttons: every page up to 7 pages, else the first, the last and the current one with
// its neighbours, ascending.
QList<int> visiblePages(int currentPage, int pageCount);

} // namespace RecordingsFormat
