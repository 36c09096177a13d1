#include "features/recordings/data/sqlite_recording_repository.h"

#include "core/async/side_by_side.h"
#include "core/database/app_database.h"
#include "core/database/row_text_block.h"
#include "core/database/sliced_read.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"
#include "core/errors/app_error.h"
#include "core/time/stored_time.h"
#include "core/time/stored_time_utf8.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace {

QString now() {
    return toStoredTimeText(QDateTime::currentDateTime());
}

std::optional<QString> storedTime(const std::optional<QDateTime>& time) {
    if (!time) {
        return std::nullopt;
    }
    return toStoredTimeText(*time);
}

// A required text is never written as NULL: such a row could not be read back, and one row that
// cannot be read makes every list read fail.
QString required(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// Columns by name: an upgraded file has its later columns in another order than a new one.
constexpr const char* kSelectColumns =
    "SELECT id, uuid, tracking_number, order_number, file_name, local_path, started_at, "
    "finished_at, duration_seconds, file_size, sha256, recording_status, is_returned, "
    "sync_status, fps, audio_enabled, camera_id, camera_name, resolution_width, "
    "resolution_height, weight_value, weight_unit, weight_measured_at, compressed_path, "
    "compressed_size, compression_status, compressed_at, sync_progress, sync_error, "
    "drive_file_id, drive_url, share_url, uploaded_at, google_account_email FROM recordings ";

enum Column {
    cId,
    cUuid,
    cTrackingNumber,
    cOrderNumber,
    cFileName,
    cLocalPath,
    cStartedAt,
    cFinishedAt,
    cDurationSeconds,
    cFileSize,
    cSha256,
    cRecordingStatus,
    cIsReturned,
    cSyncStatus,
    cFps,
    cAudioEnabled,
    cCameraId,
    cCameraName,
    cResolutionWidth,
    cResolutionHeight,
    cWeightValue,
    cWeightUnit,
    cWeightMeasuredAt,
    cCompressedPath,
    cCompressedSize,
    cCompressionStatus,
    cCompressedAt,
    cSyncProgress,
    cSyncError,
    cDriveFileId,
    cDriveUrl,
    cShareUrl,
    cUploadedAt,
    cGoogleAccountEmail,
};

const char* columnName(int column) {
    static const char* const names[] = {"id",
                                        "uuid",
                                        "tracking_number",
                                        "order_number",
                                        "file_name",
                                        "local_path",
                                        "started_at",
                                        "finished_at",
                                        "duration_seconds",
                                        "file_size",
                                        "sha256",
                                        "recording_status",
                                        "is_returned",
                                        "sync_status",
                                        "fps",
                                        "audio_enabled",
                                        "camera_id",
                                        "camera_name",
                                        "resolution_width",
                                        "resolution_height",
                                        "weight_value",
                                        "weight_unit",
                                        "weight_measured_at",
                                        "compressed_path",
                                        "compressed_size",
                                        "compression_status",
                                        "compressed_at",
                                        "sync_progress",
                                        "sync_error",
                                        "drive_file_id",
                                        "drive_url",
                                        "share_url",
                                        "uploaded_at",
                                        "google_account_email"};
    return names[column];
}

// Builds Recording values from rows. Texts that repeat from row to row (status words, camera,
// unit) share one copy, which keeps a list of 100000 rows small.
class RowReader {
public:
    explicit RowReader(const SqliteStatement& row)
        : row_(row) {}

    // Fills `r`, a default value.
    void read(Recording& r) {
        // Each column is asked for once; the questions about its value then cost next to
        // nothing, where each one asked of the statement costs a call into SQLite.
        for (int column = 0; column < kColumns; ++column) {
            values_[column] = row_.value(column);
        }
        rowId_ = sqlite3_value_int64(values_[cId]);
        // The texts that differ from row to row share one allocation.
        ownText(cUuid, &r.uuid);
        ownText(cTrackingNumber, &r.trackingNumber);
        optionalOwnText(cOrderNumber, r.orderNumber);
        // The file name is normally the end of the path and then shares its characters.
        const int path = ownText(cLocalPath, &r.localPath);
        expectType(cFileName, SQLITE_TEXT, "is missing or not a text");
        texts_.addTail(textBytes(cFileName), &r.fileName, path);
        ownText(cSha256, &r.sha256);
        optionalOwnText(cCompressedPath, r.compressedPath);
        optionalOwnText(cSyncError, r.syncError);
        optionalOwnText(cDriveFileId, r.driveFileId);
        optionalOwnText(cDriveUrl, r.driveUrl);
        optionalOwnText(cShareUrl, r.shareUrl);
        r.startedAt = requiredTime(cStartedAt);
        r.finishedAt = requiredTime(cFinishedAt);
        r.durationSeconds = requiredInteger(cDurationSeconds);
        r.fileSize = requiredInteger(cFileSize);
        r.recordingStatus = sharedText(cRecordingStatus);
        r.isReturnedProduct = flag(cIsReturned, false);
        r.syncStatus = sharedText(cSyncStatus);
        r.fps = optionalInteger(cFps).value_or(0);
        r.audioEnabled = flag(cAudioEnabled, true);
        r.cameraId = optionalSharedText(cCameraId);
        r.cameraName = optionalSharedText(cCameraName);
        r.resolutionWidth = optionalInteger(cResolutionWidth);
        r.resolutionHeight = optionalInteger(cResolutionHeight);
        r.weightValue = optionalReal(cWeightValue);
        r.weightUnit = optionalSharedText(cWeightUnit);
        r.weightMeasuredAt = optionalTime(cWeightMeasuredAt);
        r.compressedSize = optionalInteger(cCompressedSize);
        if (!isNull(cCompressionStatus)) {
            r.compressionStatus = sharedText(cCompressionStatus);
        }
        r.compressedAt = optionalTime(cCompressedAt);
        r.syncProgress = optionalReal(cSyncProgress);
        r.uploadedAt = optionalTime(cUploadedAt);
        r.googleAccountEmail = optionalSharedText(cGoogleAccountEmail);
        // A failure above ends the whole read, so no row starts with another's texts.
        texts_.build();
    }

private:
    [[noreturn]] void fail(int column, const char* why) const {
        throw FormatError(
            QStringLiteral("Recording row %1: %2 %3")
                .arg(rowId_)
                .arg(QString::fromLatin1(columnName(column)), QString::fromLatin1(why)));
    }

    int type(int column) const { return sqlite3_value_type(values_[column]); }
    bool isNull(int column) const { return type(column) == SQLITE_NULL; }

    // The column's UTF-8 text, valid until the next step.
    QByteArrayView textBytes(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(values_[column]));
        return QByteArrayView(bytes, sqlite3_value_bytes(values_[column]));
    }

    void expectType(int column, int wanted, const char* why) const {
        if (type(column) != wanted) {
            fail(column, why);
        }
    }

    int ownText(int column, QString* target) {
        expectType(column, SQLITE_TEXT, "is missing or not a text");
        return texts_.add(textBytes(column), target);
    }

    // An empty text stays an empty value, apart from NULL; it needs no room in the block.
    void optionalOwnText(int column, CompactOptionalText& target) {
        if (isNull(column)) {
            return;
        }
        expectType(column, SQLITE_TEXT, "is missing or not a text");
        if (textBytes(column).isEmpty()) {
            target.emplace();
            return;
        }
        ownText(column, &*target);
    }

    std::int64_t requiredInteger(int column) const {
        expectType(column, SQLITE_INTEGER, "is missing or not an integer");
        return sqlite3_value_int64(values_[column]);
    }

    CompactOptionalInteger optionalInteger(int column) const {
        if (isNull(column)) {
            return std::nullopt;
        }
        return requiredInteger(column);
    }

    // Real columns may hold integers.
    CompactOptionalReal optionalReal(int column) const {
        const int stored = type(column);
        if (stored == SQLITE_NULL) {
            return std::nullopt;
        }
        if (stored != SQLITE_FLOAT && stored != SQLITE_INTEGER) {
            fail(column, "is not a number");
        }
        return sqlite3_value_double(values_[column]);
    }

    // True exactly when the stored integer is 1.
    bool flag(int column, bool required) const {
        if (isNull(column)) {
            if (required) {
                fail(column, "is missing");
            }
            return false;
        }
        return requiredInteger(column) == 1;
    }

    QDateTime requiredTime(int column) {
        expectType(column, SQLITE_TEXT, "is missing or not a text");
        const auto time = times_.read(textBytes(column));
        if (!time) {
            fail(column, "is not a stored time");
        }
        return *time;
    }

    CompactOptionalTime optionalTime(int column) {
        if (isNull(column)) {
            return std::nullopt;
        }
        return requiredTime(column);
    }

    // The same text as the column's last one is shared instead of copied.
    QString sharedText(int column) {
        expectType(column, SQLITE_TEXT, "is missing or not a text");
        const QByteArrayView bytes = textBytes(column);
        LastText& last = lastTexts_[column];
        if (!last.known || bytes != QByteArrayView(last.bytes)) {
            last = {true, bytes.toByteArray(), QString::fromUtf8(bytes)};
        }
        return last.text;
    }

    CompactOptionalText optionalSharedText(int column) {
        if (isNull(column)) {
            return std::nullopt;
        }
        return sharedText(column);
    }

    struct LastText {
        bool known = false;
        QByteArray bytes;
        QString text;
    };

    static constexpr int kColumns = cGoogleAccountEmail + 1;

    const SqliteStatement& row_;
    sqlite3_value* values_[kColumns] = {};
    std::int64_t rowId_ = 0;
    LastText lastTexts_[cGoogleAccountEmail + 1];
    StoredTimeReader times_;
    RowTextBlock texts_;
};

enum class Order { NewestFirst, OldestFirst };

// finished_at as SQL compares it: its bytes, shorter first when one is the start of the other.
class SortText {
public:
    explicit SortText(QByteArrayView bytes) {
        if (bytes.size() <= qsizetype(sizeof(inline_))) {
            std::memcpy(inline_, bytes.data(), std::size_t(bytes.size()));
            size_ = bytes.size();
        } else {
            long_ = bytes.toByteArray();
            size_ = -1;
        }
    }
    QByteArrayView view() const {
        return size_ >= 0 ? QByteArrayView(inline_, size_) : QByteArrayView(long_);
    }
    friend int compare(const SortText& a, const SortText& b) {
        const QByteArrayView x = a.view();
        const QByteArrayView y = b.view();
        const int common =
            std::memcmp(x.data(), y.data(), std::size_t(std::min(x.size(), y.size())));
        if (common != 0) {
            return common;
        }
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }

private:
    char inline_[32]; // every time this program writes fits
    qsizetype size_ = 0;
    QByteArray long_;
};

// A long list's storage is written once from start to end; in pages of 2 MiB instead of 4 KiB the
// system stops for a fault 500 times less often. Only advice: where large pages are not to be had
// the list is the same.
constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;

void adviseStorage(std::uintptr_t start, std::uintptr_t end, int advice) {
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = end & ~(kLargePage - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, advice);
    }
}

void adviseLargePages(RecordingList& list) {
    const auto start = reinterpret_cast<std::uintptr_t>(list.data());
    adviseStorage(start, start + list.capacity() * sizeof(Recording), MADV_HUGEPAGE);
}

// Gives back the storage beyond the list's end, made ready for rows that were not there.
void releaseSpareStorage(RecordingList& list) {
    const auto start = reinterpret_cast<std::uintptr_t>(list.data());
    adviseStorage(start + list.size() * sizeof(Recording),
                  start + list.capacity() * sizeof(Recording), MADV_DONTNEED);
}

// Where a row goes in a list: finished_at as text, like SQL compares it, then the id.
struct SortKey {
    SortText finishedAt;
    std::int64_t id = 0;
};

// Whether `a` comes before `b` in a list of the given order.
bool comesBefore(const SortKey& a, const SortKey& b, Order order) {
    const int texts = compare(a.finishedAt, b.finishedAt);
    if (texts != 0) {
        return order == Order::NewestFirst ? texts > 0 : texts < 0;
    }
    return order == Order::NewestFirst ? a.id > b.id : a.id < b.id;
}

// Recordings in their list's order, each with its key.
struct SortedRows {
    RecordingList rows;
    std::vector<SortKey> keys;
    std::int64_t visited = 0; // rows read, kept or not
};

// Reads the rows in the order of finished_at, then id, keeping at most `limit`. SQLite would sort
// whole rows, which costs more than reading them; here only the rows that can still be among the
// first `limit` become Recording values, and only their keys are sorted. Rows that already come
// in the wanted order are not moved at all.
SortedRows readSorted(SqliteStatement& statement, Order order, std::int64_t limit,
                      std::int64_t expectedRows = 0) {
    struct Entry {
        SortKey key;
        std::size_t slot; // where its recording is in `rows`
    };
    const auto before = [order](const Entry& a, const Entry& b) {
        return comesBefore(a.key, b.key, order);
    };
    RecordingList rows;
    // Growing the list step by step would move every recording several times.
    rows.reserve(std::size_t(std::clamp<std::int64_t>(expectedRows, 0, limit)));
    adviseLargePages(rows);
    // Once `limit` rows are kept their keys form a heap whose top is the one to drop first.
    std::vector<Entry> entries;
    entries.reserve(rows.capacity());
    bool isHeap = false;
    RowReader reader(statement);
    std::int64_t visited = 0;
    while (limit > 0 && statement.step()) {
        ++visited;
        Entry entry{SortKey{SortText(statement.columnType(cFinishedAt) == SQLITE_TEXT
                                         ? statement.textBytes(cFinishedAt)
                                         : QByteArrayView()),
                            statement.integer(cId)},
                    rows.size()};
        if (static_cast<std::int64_t>(entries.size()) < limit) {
            reader.read(rows.emplace_back());
            entries.push_back(std::move(entry));
            continue;
        }
        if (!isHeap) {
            std::make_heap(entries.begin(), entries.end(), before);
            isHeap = true;
        }
        if (!before(entry, entries.front())) {
            continue;
        }
        Recording recording;
        reader.read(recording);
        std::pop_heap(entries.begin(), entries.end(), before);
        entry.slot = entries.back().slot;
        rows[entry.slot] = std::move(recording);
        entries.back() = std::move(entry);
        std::push_heap(entries.begin(), entries.end(), before);
    }
    // Rows are normally stored in the order they finished, so they mostly come sorted already.
    if (!std::is_sorted(entries.begin(), entries.end(), before)) {
        std::sort(entries.begin(), entries.end(), before);
    }
    SortedRows sorted;
    sorted.visited = visited;
    sorted.keys.reserve(entries.size());
    bool inPlace = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        inPlace = inPlace && entries[i].slot == i;
        sorted.keys.push_back(std::move(entries[i].key));
    }
    if (inPlace) {
        sorted.rows = std::move(rows);
        return sorted;
    }
    sorted.rows.reserve(entries.size());
    for (const Entry& entry : entries) {
        sorted.rows.push_back(std::move(rows[entry.slot]));
    }
    return sorted;
}

// Whether the lists, each in order, are in order one after the other.
bool followOneAnother(const std::vector<SortedRows>& parts, Order order) {
    const SortKey* last = nullptr;
    for (const SortedRows& part : parts) {
        if (part.keys.empty()) {
            continue;
        }
        if (last != nullptr && !comesBefore(*last, part.keys.front(), order)) {
            return false;
        }
        last = &part.keys.back();
    }
    return true;
}

// Moves each part's recordings into `merged` after those of the parts before it, a thread for each
// part, and frees the parts' lists.
void moveSideBySide(std::vector<SortedRows>& parts, RecordingList& merged) {
    std::vector<std::size_t> offsets;
    std::size_t offset = 0;
    for (const SortedRows& part : parts) {
        offsets.push_back(offset);
        offset += part.rows.size();
    }
    runSideBySide(int(parts.size()), [&parts, &merged, &offsets](int index) {
        RecordingList& rows = parts[std::size_t(index)].rows;
        std::move(rows.begin(), rows.end(),
                  merged.begin() + qsizetype(offsets[std::size_t(index)]));
        rows = RecordingList();
    });
}

// One list of at most `limit` from lists that are each in order, in `merged` (empty, or already
// made of default recordings). Slices of newer ids mostly hold the newer recordings, so the lists
// normally follow one another and are only put end to end; otherwise their recordings are sorted by
// key.
SharedRecordingList mergeSorted(std::vector<SortedRows> parts, Order order, std::int64_t limit,
                                RecordingList merged) {
    if (parts.size() == 1 && merged.capacity() == 0) {
        return std::make_shared<RecordingList>(std::move(parts.front().rows));
    }
    std::size_t total = 0;
    for (const SortedRows& part : parts) {
        total += part.rows.size();
    }
    if (total <= std::uint64_t(std::max<std::int64_t>(limit, 0)) &&
        followOneAnother(parts, order)) {
        if (merged.size() >= total) {
            moveSideBySide(parts, merged);
            merged.resize(total);
        } else {
            merged.clear();
            merged.reserve(total);
            for (SortedRows& part : parts) {
                merged.insert(merged.end(), std::make_move_iterator(part.rows.begin()),
                              std::make_move_iterator(part.rows.end()));
            }
        }
    } else {
        merged.clear();
        struct Place {
            const SortKey* key;
            Recording* recording;
        };
        std::vector<Place> places;
        places.reserve(total);
        for (SortedRows& part : parts) {
            for (std::size_t i = 0; i < part.rows.size(); ++i) {
                places.push_back({&part.keys[i], &part.rows[i]});
            }
        }
        std::sort(places.begin(), places.end(), [order](const Place& a, const Place& b) {
            return comesBefore(*a.key, *b.key, order);
        });
        const auto kept = std::size_t(std::clamp<std::int64_t>(limit, 0, qsizetype(places.size())));
        merged.reserve(kept);
        for (std::size_t i = 0; i < kept; ++i) {
            merged.push_back(std::move(*places[i].recording));
        }
    }
    releaseSpareStorage(merged);
    return std::make_shared<RecordingList>(std::move(merged));
}

constexpr const char* kInsertSql =
    "INSERT INTO recordings (uuid, tracking_number, order_number, file_name, local_path, "
    "started_at, finished_at, duration_seconds, resolution_width, resolution_height, fps, "
    "audio_enabled, camera_id, camera_name, weight_value, weight_unit, weight_measured_at, "
    "file_size, sha256, recording_status, is_returned, sync_status, compressed_path, "
    "compressed_size, compression_status, compressed_at, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
    "?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28)";

// `time` is the row's creation and last change.
void bindInsertedRow(SqliteStatement& s, const Recording& r, const QString& time) {
    s.bindText(1, required(r.uuid));
    s.bindText(2, required(r.trackingNumber));
    s.bindText(3, r.orderNumber);
    s.bindText(4, required(r.fileName));
    s.bindText(5, required(r.localPath));
    s.bindText(6, toStoredTimeText(r.startedAt));
    s.bindText(7, toStoredTimeText(r.finishedAt));
    s.bindInteger(8, r.durationSeconds);
    s.bindInteger(9, r.resolutionWidth);
    s.bindInteger(10, r.resolutionHeight);
    s.bindInteger(11, r.fps);
    s.bindInteger(12, r.audioEnabled ? 1 : 0);
    s.bindText(13, r.cameraId);
    s.bindText(14, r.cameraName);
    s.bindReal(15, r.weightValue);
    s.bindText(16, r.weightUnit);
    s.bindText(17, storedTime(r.weightMeasuredAt));
    s.bindInteger(18, r.fileSize);
    s.bindText(19, required(r.sha256));
    s.bindText(20, required(r.recordingStatus));
    s.bindInteger(21, r.isReturnedProduct ? 1 : 0);
    s.bindText(22, required(r.syncStatus));
    s.bindText(23, r.compressedPath);
    s.bindInteger(24, r.compressedSize);
    s.bindText(25, required(r.compressionStatus));
    s.bindText(26, storedTime(r.compressedAt));
    s.bindText(27, time);
    s.bindText(28, time);
}

// Runs one job on the open connection and waits for it.
template <class Job>
auto runOnDatabase(std::shared_ptr<AppDatabase> database, Job job)
    -> QCoro::Task<std::invoke_result_t<Job&, sqlite3*&>> {
    std::shared_ptr<SqliteConnection> connection = database->instance();
    auto pending = connection->submit(std::move(job));
    co_return co_await pending;
}

QCoro::Task<> runUpdate(std::shared_ptr<AppDatabase> database, const char* sql,
                        std::function<void(SqliteStatement&)> bind) {
    // Named, not written inside the co_await: g++ 12 destroys such a capturing lambda twice.
    auto job = [sql, bind](sqlite3*& db) {
        SqliteStatement statement(db, sql);
        bind(statement);
        statement.run();
    };
    co_await runOnDatabase(std::move(database), std::move(job));
}

} // namespace

SqliteRecordingRepository::SqliteRecordingRepository(std::shared_ptr<AppDatabase> database,
                                                     SlicePlan slicePlan)
    : database_(std::move(database))
    , slicePlan_(slicePlan)
    , liveRowsSeen_(std::make_shared<std::atomic<std::int64_t>>(0)) {}

QCoro::Task<> SqliteRecordingRepository::insert(Recording recording) {
    const QString time = now();
    // A full disk is told as one, with the database's folder, as a filing's full disk is.
    auto job = [r = std::move(recording), time](sqlite3*& db) {
        try {
            SqliteStatement statement(db, kInsertSql);
            bindInsertedRow(statement, r, time);
            statement.run();
        } catch (const SqliteError& error) {
            const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
            if (!error.diskFull() || !file || !*file) {
                throw;
            }
            throw FileSystemError(error.message(),
                                  QFileInfo(QString::fromUtf8(file)).absolutePath(),
                                  FileSystemProblem::noSpace);
        }
    };
    co_await runOnDatabase(database_, std::move(job));
}

QCoro::Task<int> SqliteRecordingRepository::insertMissing(std::vector<Recording> recordings) {
    const QString time = now();
    auto job = [rows = std::move(recordings), time](sqlite3*& db) {
        // One transaction: one flush to disk for all the rows, and none of them when one fails.
        SqliteTransaction transaction(db);
        const std::string sql = std::string(kInsertSql) + " ON CONFLICT DO NOTHING";
        SqliteStatement statement(db, sql.c_str());
        int inserted = 0;
        for (const Recording& r : rows) {
            statement.reset();
            bindInsertedRow(statement, r, time);
            statement.run();
            inserted += sqlite3_changes(db);
        }
        transaction.commit();
        return inserted;
    };
    co_return co_await runOnDatabase(database_, std::move(job));
}

QCoro::Task<SharedRecordingList> SqliteRecordingRepository::getRecent(int limit) {
    const std::int64_t rows = std::max(limit, 0);
    return runOnDatabase(database_, [rows, plan = slicePlan_, seen = liveRowsSeen_](sqlite3*& db) {
        // Ids only grow, so the lowest and highest bound the rows. Asked apart, each is one step
        // to an end of the table; asked together they would make SQLite read every row.
        SqliteStatement bounds(
            db, "SELECT (SELECT min(id) FROM recordings), (SELECT max(id) FROM recordings)");
        bounds.step();
        const std::int64_t lowest = bounds.integer(0);
        const std::int64_t highest = bounds.integer(1);
        const std::vector<RowIdSlice> slices = planRowIdSlices(lowest, highest, plan);
        // Newest rows first, so that older ones are mostly passed over once `rows` are kept.
        const std::string sql = std::string(kSelectColumns) +
                                "WHERE deleted_at IS NULL AND id BETWEEN ?1 AND ?2 "
                                "ORDER BY id DESC";
        const auto expectedPerSlice = (highest - lowest) / std::int64_t(slices.size()) + 1;
        // The whole list's storage is made ready while the slices are read, as large as the
        // rows the last read saw (rows marked deleted keep their ids, so the ids say little).
        RecordingList merged;
        std::thread preparing;
        if (slices.size() > 1 && seen->load() > 0) {
            merged.reserve(std::size_t(std::min(rows, seen->load() + kSpareRows)));
            adviseLargePages(merged);
            // Made of default recordings, so that the slices' recordings can then be moved into
            // place side by side.
            preparing = std::thread([&merged] { merged.resize(merged.capacity()); });
        }
        std::vector<SortedRows> parts(slices.size());
        const auto joinPreparing = qScopeGuard([&preparing] {
            if (preparing.joinable()) {
                preparing.join();
            }
        });
        readSlices(db, int(slices.size()), [&](sqlite3* connection, int index) {
            SqliteStatement statement(connection, sql.c_str());
            statement.bindInteger(1, slices[std::size_t(index)].firstId);
            statement.bindInteger(2, slices[std::size_t(index)].lastId);
            parts[std::size_t(index)] =
                readSorted(statement, Order::NewestFirst, rows, expectedPerSlice);
        });
        std::int64_t visited = 0;
        for (const SortedRows& part : parts) {
            visited += part.visited;
        }
        seen->store(visited);
        if (preparing.joinable()) {
            preparing.join();
        }
        return mergeSorted(std::move(parts), Order::NewestFirst, rows, std::move(merged));
    });
}

QCoro::Task<SharedRecordingList> SqliteRecordingRepository::getExpiredBefore(QDateTime cutoff) {
    const QString cutoffText = toStoredTimeText(cutoff);
    return runOnDatabase(database_, [cutoffText](sqlite3*& db) -> SharedRecordingList {
        // Stored times share one form, so comparing them as text orders them by time.
        const std::string sql = std::string(kSelectColumns) +
                                "WHERE deleted_at IS NULL AND finished_at <= ?1 ORDER BY id";
        SqliteStatement statement(db, sql.c_str());
        statement.bindText(1, cutoffText);
        return std::make_shared<RecordingList>(
            readSorted(statement, Order::OldestFirst, std::numeric_limits<std::int64_t>::max())
                .rows);
    });
}

QCoro::Task<> SqliteRecordingRepository::markDeleted(QString uuid) {
    const QString time = now();
    return runUpdate(database_,
                     "UPDATE recordings SET recording_status = ?1, deleted_at = ?2, "
                     "updated_at = ?2 WHERE uuid = ?3",
                     [uuid, time](SqliteStatement& s) {
                         s.bindText(1, RecordingStatusWords::deleted);
                         s.bindText(2, time);
                         s.bindText(3, uuid);
                     });
}

QCoro::Task<> SqliteRecordingRepository::updateCompression(CompressionUpdate update) {
    const QString time = now();
    return runUpdate(database_,
                     "UPDATE recordings SET compression_status = ?1, compressed_path = ?2, "
                     "compressed_size = ?3, compressed_at = ?4, updated_at = ?5 WHERE uuid = ?6",
                     [u = std::move(update), time](SqliteStatement& s) {
                         s.bindText(1, required(u.status));
                         s.bindText(2, u.compressedPath);
                         s.bindInteger(3, u.compressedSize);
                         if (u.status == CompressionStatusWords::compressed) {
                             s.bindText(4, time);
                         } else {
                             s.bindNull(4);
                         }
                         s.bindText(5, time);
                         s.bindText(6, u.uuid);
                     });
}

QCoro::Task<> SqliteRecordingRepository::updateSyncStatus(QStringList uuids, QString status) {
    if (uuids.isEmpty()) {
        co_return;
    }
    const QString time = now();
    auto job = [uuids, status, time](sqlite3*& db) {
        // All chunks or none: a failure in a later chunk rolls back the earlier ones.
        SqliteTransaction transaction(db);
        for (qsizetype start = 0; start < uuids.size(); start += kUuidsPerStatement) {
            const qsizetype count = std::min<qsizetype>(kUuidsPerStatement, uuids.size() - start);
            std::string sql = "UPDATE recordings SET sync_status = ?1, sync_error = NULL, "
                              "sync_progress = CASE WHEN ?2 = 'pending' THEN 0 ELSE sync_progress "
                              "END, updated_at = ?3 WHERE uuid IN (";
            for (qsizetype i = 0; i < count; ++i) {
                sql += i == 0 ? "?" : ", ?";
            }
            sql += ")";
            SqliteStatement statement(db, sql.c_str());
            statement.bindText(1, required(status));
            statement.bindText(2, required(status));
            statement.bindText(3, time);
            for (qsizetype i = 0; i < count; ++i) {
                statement.bindText(static_cast<int>(4 + i), required(uuids.at(start + i)));
            }
            statement.run();
        }
        transaction.commit();
    };
    co_await runOnDatabase(database_, std::move(job));
}

QCoro::Task<> SqliteRecordingRepository::updateUploadProgress(QString uuid, double progress) {
    const QString time = now();
    // A progress that is not a number would be stored as NULL; it counts as no progress.
    const double clamped = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return runUpdate(database_,
                     "UPDATE recordings SET sync_status = ?1, sync_progress = ?2, "
                     "sync_error = NULL, updated_at = ?3 WHERE uuid = ?4",
                     [uuid, clamped, time](SqliteStatement& s) {
                         s.bindText(1, SyncStatusWords::uploading);
                         s.bindReal(2, clamped);
                         s.bindText(3, time);
                         s.bindText(4, uuid);
                     });
}

QCoro::Task<> SqliteRecordingRepository::markUploaded(UploadedRecording upload) {
    const QString time = now();
    return runUpdate(database_,
                     "UPDATE recordings SET sync_status = ?1, sync_progress = 1.0, "
                     "sync_error = NULL, drive_file_id = ?2, drive_url = ?3, share_url = ?4, "
                     "google_account_email = ?5, uploaded_at = ?6, updated_at = ?6 WHERE uuid = ?7",
                     [u = std::move(upload), time](SqliteStatement& s) {
                         s.bindText(1, SyncStatusWords::uploaded);
                         s.bindText(2, u.driveFileId);
                         s.bindText(3, u.driveUrl);
                         s.bindText(4, u.shareUrl);
                         s.bindText(5, u.googleAccountEmail);
                         s.bindText(6, time);
                         s.bindText(7, u.uuid);
                     });
}

QCoro::Task<> SqliteRecordingRepository::markUploadFailed(QString uuid, QString error) {
    const QString time = now();
    return runUpdate(database_,
                     "UPDATE recordings SET sync_status = ?1, sync_error = ?2, updated_at = ?3 "
                     "WHERE uuid = ?4",
                     [uuid, error, time](SqliteStatement& s) {
                         s.bindText(1, SyncStatusWords::failed);
                         s.bindText(2, required(error));
                         s.bindText(3, time);
                         s.bindText(4, uuid);
                     });
}

QCoro::Task<> SqliteRecordingRepository::markRemoteDeleted(QString uuid) {
    const QString time = now();
    return runUpdate(database_,
                     "UPDATE recordings SET sync_status = ?1, sync_progress = NULL, "
                     "sync_error = NULL, drive_file_id = NULL, drive_url = NULL, share_url = NULL, "
                     "uploaded_at = NULL, google_account_email = NULL, updated_at = ?2 "
                     "WHERE uuid = ?3",
                     [uuid, time](SqliteStatement& s) {
                         s.bindText(1, SyncStatusWords::localOnly);
                         s.bindText(2, time);
                         s.bindText(3, uuid);
                     });
}

// Operations of the recordings library.

QCoro::Task<> SqliteRecordingRepository::resetInterruptedCompressions() {
    const QString time = now();
    return runUpdate(
        database_,
        "UPDATE recordings SET "
        "compression_status = CASE WHEN compressed_path IS NULL THEN ?1 ELSE ?4 END, "
        "compressed_size = CASE WHEN compressed_path IS NULL THEN NULL ELSE compressed_size END, "
        "compressed_at = CASE WHEN compressed_path IS NULL THEN NULL ELSE ?2 END, "
        "updated_at = ?2 WHERE compression_status = ?3",
        [time](SqliteStatement& s) {
            s.bindText(1, CompressionStatusWords::none);
            s.bindText(2, time);
            s.bindText(3, CompressionStatusWords::compressing);
            s.bindText(4, CompressionStatusWords::compressed);
        });
}

QCoro::Task<SharedRecordingList> SqliteRecordingRepository::getInterruptedWork() {
    return runOnDatabase(database_, [](sqlite3*& db) -> SharedRecordingList {
        const std::string sql = std::string(kSelectColumns) +
                                "WHERE deleted_at IS NULL AND (compression_status = ?1 OR "
                                "sync_status = ?2) ORDER BY id";
        SqliteStatement statement(db, sql.c_str());
        statement.bindText(1, CompressionStatusWords::compressing);
        statement.bindText(2, SyncStatusWords::uploading);
        return std::make_shared<RecordingList>(
            readSorted(statement, Order::OldestFirst, std::numeric_limits<std::int64_t>::max())
                .rows);
    });
}
