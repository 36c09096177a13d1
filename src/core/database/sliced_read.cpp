#include "core/database/sliced_read.h"

#include "core/async/side_by_side.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// Long enough for a checkpoint of the owner to end; readers never wait for writers otherwise.
constexpr int kReaderBusyTimeoutMs = 5000;

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Reader = std::unique_ptr<sqlite3, ConnectionCloser>;

// Read-only connections to the owner's file, or none when one of them cannot be had.
std::vector<Reader> openReaders(sqlite3* owner, int count) {
    const char* fileName = sqlite3_db_filename(owner, "main");
    if (count <= 0 || fileName == nullptr || fileName[0] == '\0') {
        return {};
    }
    std::vector<Reader> readers;
    for (int i = 0; i < count; ++i) {
        sqlite3* db = nullptr;
        const int opened =
            sqlite3_open_v2(fileName, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        Reader reader(db);
        if (opened != SQLITE_OK) {
            return {};
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kReaderBusyTimeoutMs);
        // A read from start to end visits each page once: a cache would only be memory left
        // scattered between the rows' texts.
        sqlite3_exec(db, "PRAGMA cache_size = 16", nullptr, nullptr, nullptr);
        readers.push_back(std::move(reader));
    }
    return readers;
}

} // namespace

int defaultMaxSlices() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
}

std::vector<RowIdSlice> planRowIdSlices(std::int64_t lowestId, std::int64_t highestId,
                                        SlicePlan plan) {
    constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kNoStart = std::numeric_limits<std::int64_t>::min();
    // Counted in unsigned arithmetic: the ids may span the whole range of the type.
    const std::uint64_t ids =
        highestId < lowestId ? 0 : std::uint64_t(highestId) - std::uint64_t(lowestId) + 1;
    const std::uint64_t perSlice = std::uint64_t(std::max<std::int64_t>(plan.minIdsPerSlice, 1));
    const std::uint64_t count =
        std::clamp<std::uint64_t>(ids / perSlice, 1, std::uint64_t(std::max(plan.maxSlices, 1)));
    if (count == 1) {
        return {RowIdSlice{kNoStart, kNoEnd}};
    }
    const std::uint64_t width = ids / count;
    std::vector<RowIdSlice> slices;
    std::int64_t end = kNoEnd;
    for (std::uint64_t i = 1; i < count; ++i) {
        const auto first = std::int64_t(std::uint64_t(highestId) - i * width + 1);
        slices.push_back({first, end});
        end = first - 1;
    }
    slices.push_back({kNoStart, end});
    return slices;
}

void readSlices(sqlite3* owner, int count, const std::function<void(sqlite3*, int)>& readSlice) {
    std::vector<Reader> readers = openReaders(owner, count - 1);
    if (readers.empty()) {
        for (int i = 0; i < count; ++i) {
            readSlice(owner, i);
        }
        return;
    }
    runSideBySide(count, [&](int index) {
        readSlice(index == 0 ? owner : readers[std::size_t(index - 1)].get(), index);
    });
}
