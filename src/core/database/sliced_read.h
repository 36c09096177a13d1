#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// A long read split by row id, so that several threads decode rows at once. One connection
// decodes some 200000 rows of the recordings table a second; a busy station's list is many times
// that size and the packer waits for it.

// The ids from `firstId` to `lastId`, both included.
struct RowIdSlice {
    std::int64_t firstId = 0;
    std::int64_t lastId = std::numeric_limits<std::int64_t>::max();

    friend bool operator==(const RowIdSlice&, const RowIdSlice&) = default;
};

// As many threads as the processor runs at once, at most eight.
int defaultMaxSlices();

struct SlicePlan {
    int maxSlices = defaultMaxSlices();
    // Fewer ids than this in a slice are not worth a thread and a connection of their own.
    std::int64_t minIdsPerSlice = 10000;
};

// Slices of equal width over the ids from `lowestId` to `highestId`, newest first. The first
// slice has no upper end, so that rows added since the ids were counted are read too, and the
// last one no lower end. One slice covers everything when the range is short.
std::vector<RowIdSlice> planRowIdSlices(std::int64_t lowestId, std::int64_t highestId,
                                        SlicePlan plan);

// Runs `readSlice(connection, index)` for each index below `count`: the first on `owner` on this
// thread, the others each on a thread of its own with a read-only connection to the same file,
// opened for this read and closed after it. SQLite's write-ahead log gives every connection the
// whole of each committed write, so every row is read whole, once. When the database has no
// file or a second connection cannot be opened, every slice is read on `owner`, one after the
// other. The failure of the lowest index is thrown after every thread has ended (see
// runSideBySide).
void readSlices(sqlite3* owner, int count, const std::function<void(sqlite3*, int)>& readSlice);
