/*
 * Tests the recordings feature at every layer: the SQLite repository, the readers for stored
 * times, the compact optional values, the cached recent list, its item model, the container, the
 * list view's paging, search and selection, and the day picker's range. Before each test, init
 * opens a new database file and builds a repository on it. Tests write and read through the
 * repository, and use seed and columns to write raw SQL values or read raw column values through a
 * separate connection. Coroutine results are taken with await and failureOf, and tests that need
 * the event loop wait with QTRY. Stub repositories with gates control when each read of the cached
 * list ends.
 */
#include "app/controls/day_picker_range.h"
#include "core/database/app_database.h"
#include "core/database/sqlite_error.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/providers/app_container.h"
#include "core/storage/recording_storage.h"
#include "core/time/stored_time.h"
#include "core/time/stored_time_utf8.h"
#include "core/values/compact_optional.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "features/recordings/domain/tracking_number_label.h"
#include "features/recordings/presentation/recent_recordings_model.h"
#include "features/recordings/presentation/recording_list_view.h"

#include "support/gate.h"
#include "support/held_list_repository.h"
#include "support/memory_recording_repository.h"
#include "support/raw_sqlite.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Parses a time with milliseconds and no offset, so Qt gives local time; text it cannot parse
// gives an invalid QDateTime. Both test data and expected values go through this function.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// A recording with every required field and nothing else.
Recording minimalRecording(const QString& uuid,
                           const char* finishedAt = "2025-01-31T14:05:09.125") {
    // startedAt is finishedAt minus 42 seconds to match durationSeconds, so with the default
    // finish time 14:05:09.125 the start is 14:04:27.125, the value
    // insertWritesItsColumnsAndLeavesTheRestEmpty reads from started_at.
    Recording r;
    r.uuid = uuid;
    r.trackingNumber = QStringLiteral("TH0001");
    r.fileName = QStringLiteral("Vantoro_20250131_140509.mp4");
    r.localPath = QStringLiteral("/videos/2025/01/31/TH0001/Vantoro_20250131_140509.mp4");
    r.finishedAt = at(finishedAt);
    r.startedAt = r.finishedAt.addSecs(-42);
    r.durationSeconds = 42;
    r.fileSize = 4;
    // Sixty-four characters, the length of a hex SHA-256 digest; only a NULL digest is tested as
    // unreadable.
    r.sha256 = QString(64, QLatin1Char('a'));
    r.recordingStatus = RecordingStatusWords::completed;
    r.syncStatus = SyncStatusWords::localOnly;
    r.audioEnabled = false;
    return r;
}

// Starts from the minimal recording and fills every optional field that insert writes. The texts
// carry Thai, an emoji, a slash and single and double quotes, so a round trip also checks that
// those characters are stored unchanged. syncError is left unset.
Recording fullRecording(const QString& uuid) {
    Recording r = minimalRecording(uuid);
    r.trackingNumber = QStringLiteral("ไทย-TH12/34 📦");
    r.orderNumber = QStringLiteral("ORD-'7'");
    r.recordingStatus = RecordingStatusWords::returned;
    r.isReturnedProduct = true;
    r.syncStatus = SyncStatusWords::pending;
    r.fps = 30;
    r.audioEnabled = true;
    r.cameraId = QStringLiteral("cam-1");
    r.cameraName = QStringLiteral("กล้อง \"หน้า\"");
    r.resolutionWidth = 1920;
    r.resolutionHeight = 1080;
    r.weightValue = 1.25;
    r.weightUnit = QStringLiteral("kg");
    r.weightMeasuredAt = at("2025-01-31T14:05:08.001");
    r.compressedPath = QStringLiteral("/videos/x.compressed.mp4");
    r.compressedSize = 3;
    r.compressionStatus = CompressionStatusWords::compressed;
    r.compressedAt = at("2025-02-01T09:00:00.000");
    return r;
}

// A repository whose list reads end after a delay chosen per call, or when the test opens the
// call's gate; the list it gives names the call that read it. `ended` counts the reads that have
// ended and been taken by their reader.
class DelayedRepository : public MemoryRecordingRepository {
public:
    // Indexed by call number minus one; a call past the end of the list gets 0 ms.
    QList<std::chrono::milliseconds> delays;
    // Also indexed by call number minus one; a missing entry is a null pointer, and that read does
    // not wait on a gate.
    QList<std::shared_ptr<Gate>> gates;
    // Counts only whole-list reads, because read-ahead calls return before the increment.
    int calls = 0;
    bool fail = false;
    // Handed to each read coroutine by value, so the count can be read while the coroutines are
    // still running.
    std::shared_ptr<int> ended = std::make_shared<int>(0);

    // The function itself is not a coroutine: it numbers the call and takes the delay, gate and
    // failure flag before it hands them to the static read task.
    QCoro::Task<SharedRecordingList> getRecent(int limit) override {
        if (limit < RecentRecordings::kLimit) {
            // The newest rows read ahead of a first list: refused here, so that only the whole
            // list's reads count and publish. A failed read-ahead is meant to change nothing.
            return refuseNewest();
        }
        // Calls are numbered from 1, so the first whole read yields a recording named read-1 and
        // the second read-2.
        const int call = ++calls;
        const auto delay = delays.value(call - 1, 0ms);
        const bool failing = fail;
        return read(call, delay, failing, gates.value(call - 1), ended);
    }

private:
    // The co_return makes this a coroutine, so the throw is stored in the returned task and shows
    // up when it is awaited, not when getRecent is called.
    static QCoro::Task<SharedRecordingList> refuseNewest() {
        throw StateError(QStringLiteral("no read-ahead here"));
        co_return SharedRecordingList();
    }
    static QCoro::Task<SharedRecordingList> read(int call, std::chrono::milliseconds delay,
                                                 bool failing, std::shared_ptr<Gate> gate,
                                                 std::shared_ptr<int> ended) {
        // A zero delay still suspends through the timer before the gate is checked.
        co_await QCoro::sleepFor(delay);
        if (gate) {
            co_await gate->wait();
        }
        // The reader takes the outcome in the same turn of the event loop, right after this.
        ++*ended;
        // ended is counted before the failure check, so failed reads count as ended too.
        if (failing) {
            throw StateError(QStringLiteral("read %1 failed").arg(call));
        }
        auto list = std::make_shared<RecordingList>();
        list->push_back(minimalRecording(QStringLiteral("read-%1").arg(call)));
        co_return list;
    }
};

// One optional field written out so that none, the empty text and every value differ.
template <class T, class Traits>
QString describe(const CompactOptional<T, Traits>& field) {
    // A missing value prints as none; an empty text prints as text "", so the two never compare
    // equal.
    if (!field) {
        return QStringLiteral("none");
    }
    if constexpr (std::is_same_v<T, QString>) {
        return QStringLiteral("text \"%1\"").arg(*field);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return QStringLiteral("time %1").arg(field->toString(Qt::ISODateWithMs));
    } else if constexpr (std::is_same_v<T, double>) {
        // Seventeen significant digits print any two distinct doubles differently.
        return QStringLiteral("real %1").arg(*field, 0, 'g', 17);
    } else {
        // Every remaining type in the rows below is the integer optional, so its value prints as a
        // number.
        return QStringLiteral("integer %1").arg(*field);
    }
}

using FieldSetter = std::function<void(Recording&)>;
using FieldReader = std::function<QString(const Recording&)>;

// Insert: the field is set on the recording before insert. OtherUpdates: a plain recording is
// inserted, then the column is written with raw SQL, because insert leaves these columns empty.
enum class WrittenBy { Insert, OtherUpdates };

struct StoredCase {
    const char* name;
    // The literal is written into the UPDATE by seed and into the typeof/IS check as it stands, so
    // text literals carry their own quotes.
    const char* sql; // the value as an SQL literal
};

// Adds one row per stored form of one optional field: the field set to `value` is stored as
// `sql` and read back as itself.
template <class Field>
void addOptionalFieldRows(const char* fieldName, const char* column, Field Recording::*member,
                          WrittenBy writtenBy, const QList<std::pair<StoredCase, Field>>& cases) {
    // Each case becomes one row named like "cameraId empty". The setter and the reader capture the
    // pointer to member, so one template serves text, integer, real and time fields.
    for (const auto& [stored, value] : cases) {
        QTest::addRow("%s %s", fieldName, stored.name)
            << QString::fromLatin1(column) << QString::fromUtf8(stored.sql)
            << (writtenBy == WrittenBy::Insert)
            << FieldSetter([member, value](Recording& r) { r.*member = value; })
            << FieldReader([member](const Recording& r) { return describe(r.*member); });
    }
}

using Operation = std::function<QCoro::Task<>(RecordingRepository&)>;

} // namespace

// QtTest runs the private slots in order, with init before each and cleanup after each; a slot
// with a _data twin runs once per data row.
class TestRecordings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordingsRoundTrip_data();
    void recordingsRoundTrip();
    void insertWritesItsColumnsAndLeavesTheRestEmpty();
    void duplicateUuidIsRefused();
    void recentListSkipsDeletedNewestFirstUpToTheLimit();
    void expiredListIsOldestFirstUpToTheCutoffAsText();
    void listsFollowTheFinishTimeWhateverTheInsertOrder_data();
    void listsFollowTheFinishTimeWhateverTheInsertOrder();
    void updates_data();
    void slicedListFollowsATableThatGrew();
    void updates();
    void updateOfAnUnknownUuidChangesNothing();
    void longUuidListsAreUpdatedInChunksAllOrNothing();
    void storedTimesReadFromBytesAsFromText_data();
    void storedTimesReadFromBytesAsFromText();
    void listReaderGivesTheSameTimesInEveryZone_data();
    void listReaderGivesTheSameTimesInEveryZone();
    void listReaderReadsEachTextAloneWhateverCameBefore();
    void recentListReadsStoredTimesBackUnchanged_data();
    void recentListReadsStoredTimesBackUnchanged();
    void readingRulesForStoredValues_data();
    void readingRulesForStoredValues();
    void optionalFieldsRoundTrip_data();
    void optionalFieldsRoundTrip();
    void compactOptionalValues_data();
    void compactOptionalValues();
    void oneUnreadableRowFailsTheWholeRead_data();
    void oneUnreadableRowFailsTheWholeRead();
    void operationsBeforeTheDatabaseIsOpenFail_data();
    void operationsBeforeTheDatabaseIsOpenFail();

    void recentListIsReadOnFirstUseAndAgainWhenInvalidated();
    void slowEarlierReadNeverReplacesANewerList();
    void failedReadKeepsTheLastList();
    void newestRowsComeFirstOnlyBeforeAFirstList();
    void listGoneBeforeItsReadEnds();
    void listModelFollowsTheList();
    void containerBuildsTheEntriesOnce();

    void listPagesClampAndSlice_data();
    void listPagesClampAndSlice();
    void listSearchMatches_data();
    void listSearchMatches();
    void listSelectionOutlivesSearchesAndLists();
    void dayPickerDaysAreLocalDays_data();
    void dayPickerDaysAreLocalDays();

private:
    // One temporary directory serves the whole test object; every test gets its own file inside
    // it.
    QTemporaryDir dir_;
    QString databasePath_;
    std::shared_ptr<AppDatabase> database_;
    std::shared_ptr<SqliteRecordingRepository> repository_;
    // Increased by init, so every test and data row opens a new file with an empty table.
    int counter_ = 0;

    // assignments is a raw SQL SET clause. It stores values the repository would never write, such
    // as microsecond times or wrong types.
    void seed(const QString& uuid, const QString& assignments) {
        RawSqlite raw(databasePath_);
        raw.exec(
            QStringLiteral("UPDATE recordings SET %1 WHERE uuid = '%2'").arg(assignments, uuid));
    }
    // Returns the first row's values in the order named, or an empty list when no row has that
    // uuid; the tests read an invalid QVariant as SQL NULL.
    QVariantList columns(const QString& uuid, const QStringList& names) {
        RawSqlite raw(databasePath_);
        const auto rows = raw.rows(QStringLiteral("SELECT %1 FROM recordings WHERE uuid = '%2'")
                                       .arg(names.join(QStringLiteral(", ")), uuid));
        return rows.value(0);
    }
};

// The database must finish initializing before the repository is built on it; await drives the
// coroutine to its end.
void TestRecordings::init() {
    databasePath_ = dir_.filePath(QStringLiteral("recordings-%1.db").arg(++counter_));
    database_ = std::make_shared<AppDatabase>(nullptr, databasePath_);
    await(database_->initialize());
    repository_ = std::make_shared<SqliteRecordingRepository>(database_);
}

// The repository holds a shared pointer to the database, so it is released first.
void TestRecordings::cleanup() {
    repository_.reset();
    database_.reset();
}

void TestRecordings::recordingsRoundTrip_data() {
    QTest::addColumn<Recording>("recording");
    QTest::newRow("required fields only") << minimalRecording(QStringLiteral("u-min"));
    QTest::newRow("every field, Thai and emoji") << fullRecording(QStringLiteral("u-full"));
    // The uuid, tracking number and sync error are built from quotes, comment marks and SQL
    // keywords. The round trip passes only if the table still exists and the texts come back
    // unchanged.
    Recording hostile = fullRecording(QStringLiteral("x'); DROP TABLE recordings; --"));
    hostile.trackingNumber = QStringLiteral("' OR '1'='1");
    hostile.syncError = QStringLiteral("\"; DELETE FROM recordings; --");
    QTest::newRow("texts that look like SQL") << hostile;
}

void TestRecordings::recordingsRoundTrip() {
    QFETCH(Recording, recording);
    await(repository_->insert(recording));
    // A limit of 10 is above the single row, so the list must hold exactly the inserted recording.
    const SharedRecordingList list = await(repository_->getRecent(10));
    QCOMPARE(list->size(), std::size_t(1));
    Recording expected = recording;
    expected.syncError.reset(); // not written by insert
    QVERIFY(list->front() == expected);
    // Also compares the millisecond text form directly, beyond the structure's own ==.
    QCOMPARE(list->front().finishedAt.toString(Qt::ISODateWithMs),
             recording.finishedAt.toString(Qt::ISODateWithMs));
}

void TestRecordings::insertWritesItsColumnsAndLeavesTheRestEmpty() {
    // One millisecond earlier, so a created_at stamped in the same millisecond as this reading
    // still passes the >= check.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    await(repository_->insert(fullRecording(QStringLiteral("u1"))));
    const QVariantList row =
        columns("u1", {"created_at",     "updated_at",  "started_at",           "finished_at",
                       "audio_enabled",  "is_returned", "weight_measured_at",   "compressed_at",
                       "sync_progress",  "sync_error",  "drive_file_id",        "drive_url",
                       "share_url",      "uploaded_at", "google_account_email", "deleted_at",
                       "order_source",   "video_codec", "audio_codec",          "microphone_id",
                       "microphone_name"});
    // Insert stamps created_at and updated_at with one value.
    QCOMPARE(row.at(0), row.at(1));
    QVERIFY(at(row.at(0).toString().toLatin1()) >= before);
    QCOMPARE(row.at(2).toString(), QStringLiteral("2025-01-31T14:04:27.125"));
    QCOMPARE(row.at(3).toString(), QStringLiteral("2025-01-31T14:05:09.125"));
    // audio_enabled and is_returned come from the full recording's two true flags, stored as the
    // integer 1.
    QCOMPARE(row.at(4).toLongLong(), 1);
    QCOMPARE(row.at(5).toLongLong(), 1);
    QCOMPARE(row.at(6).toString(), QStringLiteral("2025-01-31T14:05:08.001"));
    QCOMPARE(row.at(7).toString(), QStringLiteral("2025-02-01T09:00:00.000"));
    // Indexes 8 and above, sync_progress through microphone_name, must all be NULL after insert;
    // the message gives the failing index.
    for (int i = 8; i < row.size(); ++i) {
        QVERIFY2(!row.at(i).isValid(), qPrintable(QString::number(i)));
    }
}

void TestRecordings::duplicateUuidIsRefused() {
    await(repository_->insert(minimalRecording(QStringLiteral("same"))));
    // The second insert with the same uuid must fail. The catch takes only SqliteError, and its
    // extended code must be the UNIQUE constraint.
    const auto failure = failureOf(repository_->insert(minimalRecording(QStringLiteral("same"))));
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const SqliteError& e) {
        QCOMPARE(e.code(), SQLITE_CONSTRAINT_UNIQUE);
    }
    // The refused insert leaves the first row alone, so the list still holds one recording.
    QCOMPARE(await(repository_->getRecent(10))->size(), std::size_t(1));
}

void TestRecordings::recentListSkipsDeletedNewestFirstUpToTheLimit() {
    // Inserted out of finish order. The row marked deleted has the newest finish time, so the list
    // must drop it and not just cut it off at the limit.
    await(repository_->insert(minimalRecording("old", "2025-01-01T08:00:00.000")));
    await(repository_->insert(minimalRecording("newest", "2025-03-01T08:00:00.000")));
    await(repository_->insert(minimalRecording("deleted", "2025-04-01T08:00:00.000")));
    await(repository_->insert(minimalRecording("middle", "2025-02-01T08:00:00.000")));
    await(repository_->markDeleted("deleted"));

    auto uuids = [](const SharedRecordingList& list) {
        QStringList result;
        for (const Recording& r : *list) {
            result << r.uuid;
        }
        return result;
    };
    QCOMPARE(uuids(await(repository_->getRecent(100000))),
             (QStringList{"newest", "middle", "old"}));
    QCOMPARE(uuids(await(repository_->getRecent(2))), (QStringList{"newest", "middle"}));
    // A limit of zero gives an empty list, not an error.
    QCOMPARE(uuids(await(repository_->getRecent(0))), QStringList{});
}

// The cutoff is inclusive and compared as text. "equal" is stored as exactly the cutoff text and
// is listed. The seeded '...09.125840' starts with the cutoff text but is longer, so it sorts
// after it and is left out. "later" is past the cutoff, and "gone" is deleted.
void TestRecordings::expiredListIsOldestFirstUpToTheCutoffAsText() {
    await(repository_->insert(minimalRecording("later", "2025-01-31T14:05:10.000")));
    await(repository_->insert(minimalRecording("equal", "2025-01-31T14:05:09.125")));
    await(repository_->insert(minimalRecording("microseconds-later", "2025-01-31T14:05:09.125")));
    await(repository_->insert(minimalRecording("oldest", "2024-12-31T23:59:59.999")));
    await(repository_->insert(minimalRecording("gone", "2024-01-01T00:00:00.000")));
    await(repository_->markDeleted("gone"));
    // A time written elsewhere with microseconds sorts after the same millisecond without them.
    seed("microseconds-later", "finished_at = '2025-01-31T14:05:09.125840'");

    const SharedRecordingList expired =
        await(repository_->getExpiredBefore(at("2025-01-31T14:05:09.125")));
    QStringList uuids;
    for (const Recording& r : *expired) {
        uuids << r.uuid;
    }
    // Oldest first: the last millisecond of the year before comes ahead of "equal".
    QCOMPARE(uuids, (QStringList{"oldest", "equal"}));
}

void TestRecordings::listsFollowTheFinishTimeWhateverTheInsertOrder_data() {
    QTest::addColumn<int>("limit");
    // 1000 is above the live count, 75 is exactly it, and 19 and 1 cut the list short.
    QTest::newRow("all") << 1000;
    QTest::newRow("exactly all") << 75;
    QTest::newRow("some") << 19;
    QTest::newRow("one") << 1;
}

void TestRecordings::listsFollowTheFinishTimeWhateverTheInsertOrder() {
    QFETCH(int, limit);
    // 75 rows in a shuffled order of finish times, with ties (same millisecond) and a few
    // deleted rows; the reference order is finished_at as text, then the row id.
    QRandomGenerator generator(11);
    struct Row {
        qint64 id;
        QString uuid;
        QString finishedAt;
        bool deleted;
    };
    QList<Row> inserted;
    // 80 finish times are drawn from only 50 whole minutes plus 5 ms, so some minutes must repeat
    // and ties are certain. Rows 3, 19, 35, 51 and 67 (i % 16 == 3) are deleted, which leaves the
    // 75 checked below.
    for (int i = 0; i < 80; ++i) {
        const QDateTime finished =
            at("2025-01-01T00:00:00.000").addMSecs(qint64(generator.bounded(50)) * 60'000 + 5);
        const QString uuid = QStringLiteral("r%1").arg(i);
        await(repository_->insert(
            minimalRecording(uuid, finished.toString(Qt::ISODateWithMs).toLatin1())));
        // id i + 1 assumes the fresh table gives row ids 1, 2, 3… in insert order. finishedAt
        // keeps the stored text form, because the reference order compares text.
        inserted << Row{i + 1, uuid, toStoredTimeText(finished), i % 16 == 3};
        if (inserted.last().deleted) {
            await(repository_->markDeleted(uuid));
        }
    }
    QList<Row> live;
    std::copy_if(inserted.begin(), inserted.end(), std::back_inserter(live),
                 [](const Row& r) { return !r.deleted; });
    QCOMPARE(live.size(), 75);

    auto uuids = [](const SharedRecordingList& list) {
        QStringList result;
        for (const Recording& r : *list) {
            result << r.uuid;
        }
        return result;
    };
    QList<Row> newest = live;
    // Newest first; equal finish texts put the higher row id first, the tie order the repository
    // is expected to follow.
    std::sort(newest.begin(), newest.end(), [](const Row& a, const Row& b) {
        return a.finishedAt != b.finishedAt ? a.finishedAt > b.finishedAt : a.id > b.id;
    });
    QStringList expected;
    // The expected list takes min(limit, 75) rows, so a limit of 1000 gives all 75.
    for (int i = 0; i < std::min<qsizetype>(limit, newest.size()); ++i) {
        expected << newest.at(i).uuid;
    }
    QCOMPARE(uuids(await(repository_->getRecent(limit))), expected);
    // Read in slices of ids on several threads: the same list. The shuffled finish times put
    // newer recordings in older slices, so the slices' lists interleave.
    SqliteRecordingRepository sliced(database_, SlicePlan{.maxSlices = 4, .minIdsPerSlice = 5});
    QCOMPARE(uuids(await(sliced.getRecent(limit))), expected);
    // A second read makes room for the whole list ahead, from what the first one saw.
    QCOMPARE(uuids(await(sliced.getRecent(limit))), expected);

    // The expired list: everything up to the middle finish time, oldest first.
    const QString cutoff = newest.at(newest.size() / 2).finishedAt;
    QStringList expired;
    for (auto it = newest.crbegin(); it != newest.crend(); ++it) {
        if (it->finishedAt <= cutoff) {
            expired << it->uuid;
        }
    }
    // The cutoff text goes back through at(), which reads the millisecond form toStoredTimeText
    // wrote.
    QCOMPARE(uuids(await(repository_->getExpiredBefore(at(cutoff.toLatin1())))), expired);
}

void TestRecordings::slicedListFollowsATableThatGrew() {
    // The first read sees 10 rows; 1500 more come before the second, more than it made room for.
    SqliteRecordingRepository sliced(database_, SlicePlan{.maxSlices = 4, .minIdsPerSlice = 2});
    for (int i = 0; i < 10; ++i) {
        await(repository_->insert(minimalRecording(QStringLiteral("first-%1").arg(i))));
    }
    QCOMPARE(await(sliced.getRecent(100000))->size(), std::size_t(10));
    // A recursive CTE makes 1500 copies of first-0. Copy i finishes i seconds after it, and
    // strftime's %f keeps the seconds.milliseconds form of the stored times. copy-1500 is the
    // newest row.
    RawSqlite(databasePath_)
        .exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
            "INSERT INTO recordings (uuid, tracking_number, file_name, local_path, started_at, "
            "finished_at, duration_seconds, file_size, sha256, recording_status, is_returned, "
            "sync_status, audio_enabled, compression_status, created_at, updated_at) "
            "SELECT 'copy-' || i, tracking_number, file_name, local_path, started_at, "
            "strftime('%Y-%m-%dT%H:%M:%f', finished_at, '+' || i || ' seconds'), duration_seconds, "
            "file_size, sha256, recording_status, is_returned, sync_status, audio_enabled, "
            "compression_status, created_at, updated_at FROM recordings, n WHERE uuid = "
            "'first-0'"));

    const SharedRecordingList grown = await(sliced.getRecent(100000));
    // 10 original rows plus 1500 copies.
    QCOMPARE(grown->size(), std::size_t(1510));
    // Copies come first, newest down: index 0 is copy-1500 and index 1499 is copy-1. The ten
    // originals share one finish time, so they follow by descending id, which puts first-0, the
    // lowest id, last.
    QCOMPARE(grown->front().uuid, QStringLiteral("copy-1500"));
    QCOMPARE(grown->at(1499).uuid, QStringLiteral("copy-1"));
    QCOMPARE(grown->back().uuid, QStringLiteral("first-0"));
    // The sliced reader must give exactly what the plain repository gives for the grown table.
    QVERIFY(*grown == *await(repository_->getRecent(100000)));
    // And once more, now that it has made room for all of them.
    QVERIFY(*await(sliced.getRecent(100000)) == *grown);
}

void TestRecordings::updates_data() {
    // Each row has an operation on uuid "u", the columns to read back, and the values expected; an
    // invalid QVariant means NULL, and a double means the column must be stored as a real.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantList>("expected");

    // Every row starts from a recording that was compressed, uploaded and then failed once:
    // sync_progress 0.4, sync_error 'old error', compressed copy and Drive columns filled.
    const QVariant null;
    // Queuing clears the error and sets the progress to 0.0, and drive_file_id keeps its seeded
    // 'drive-1'.
    QTest::newRow("queue for upload resets the progress")
        << Operation([](RecordingRepository& r) { return r.updateSyncStatus({"u"}, "pending"); })
        << QStringList{"sync_status", "sync_progress", "sync_error", "drive_file_id"}
        << QVariantList{"pending", 0.0, null, "drive-1"};
    QTest::newRow("remove from the queue keeps the progress")
        << Operation([](RecordingRepository& r) { return r.updateSyncStatus({"u"}, "localOnly"); })
        << QStringList{"sync_status", "sync_progress", "sync_error"}
        << QVariantList{"localOnly", 0.4, null};
    // Progress is clamped to [0, 1]: 1.7 is stored as 1.0, -0.2 as 0.0, and NaN as 0.0 too. Each
    // also sets the status to uploading.
    QTest::newRow("progress above 1 is stored as 1")
        << Operation([](RecordingRepository& r) { return r.updateUploadProgress("u", 1.7); })
        << QStringList{"sync_status", "sync_progress", "sync_error"}
        << QVariantList{"uploading", 1.0, null};
    QTest::newRow("progress below 0 is stored as 0")
        << Operation([](RecordingRepository& r) { return r.updateUploadProgress("u", -0.2); })
        << QStringList{"sync_status", "sync_progress"} << QVariantList{"uploading", 0.0};
    QTest::newRow("progress that is not a number is stored as 0")
        << Operation(
               [](RecordingRepository& r) { return r.updateUploadProgress("u", std::nan("")); })
        << QStringList{"sync_status", "sync_progress"} << QVariantList{"uploading", 0.0};
    QTest::newRow("uploaded") << Operation([](RecordingRepository& r) {
        return r.markUploaded({.driveFileId = "file-9",
                               .driveUrl = "https://drive.example/view",
                               .googleAccountEmail = "shop@example.com",
                               .shareUrl = "https://drive.example/share",
                               .uuid = "u"});
    }) << QStringList{"sync_status", "sync_progress", "sync_error",          "drive_file_id",
                      "drive_url",   "share_url",     "google_account_email"}
                              << QVariantList{"uploaded",
                                              1.0,
                                              null,
                                              "file-9",
                                              "https://drive.example/view",
                                              "https://drive.example/share",
                                              "shop@example.com"};
    QTest::newRow("upload failed keeps the progress")
        << Operation([](RecordingRepository& r) { return r.markUploadFailed("u", "quota'; --"); })
        << QStringList{"sync_status", "sync_progress", "sync_error"}
        << QVariantList{"failed", 0.4, "quota'; --"};
    // Clears all seven sync and Drive columns, but the compressed copy's path stays '/c.mp4'.
    QTest::newRow("Drive copy deleted clears every Drive column")
        << Operation([](RecordingRepository& r) { return r.markRemoteDeleted("u"); })
        << QStringList{"sync_status",    "sync_progress", "sync_error",  "drive_file_id",
                       "drive_url",      "share_url",     "uploaded_at", "google_account_email",
                       "compressed_path"}
        << QVariantList{"localOnly", null, null, null, null, null, null, null, "/c.mp4"};
    QTest::newRow("compression failed clears the copy") << Operation([](RecordingRepository& r) {
        return r.updateCompression({.status = "failed", .uuid = "u"});
    }) << QStringList{"compression_status", "compressed_path", "compressed_size", "compressed_at"}
                                                        << QVariantList{"failed", null, null, null};
    // Starting compression clears the old copy's path and time but leaves the seeded sync_status
    // 'failed' alone.
    QTest::newRow("compression started") << Operation([](RecordingRepository& r) {
        return r.updateCompression({.status = "compressing", .uuid = "u"});
    }) << QStringList{"compression_status", "compressed_path", "compressed_at", "sync_status"}
                                         << QVariantList{"compressing", null, null, "failed"};
    QTest::newRow("deleted") << Operation([](RecordingRepository& r) { return r.markDeleted("u"); })
                             << QStringList{"recording_status", "sync_status"}
                             << QVariantList{"deleted", "failed"};
}

void TestRecordings::updates() {
    QFETCH(Operation, operation);
    QFETCH(QStringList, names);
    QFETCH(QVariantList, expected);

    await(repository_->insert(minimalRecording("u")));
    await(repository_->insert(minimalRecording("other")));
    // Both rows get the same values, so anything that changes "other" shows up as a difference
    // from otherBefore. updated_at is set far in the past so the operation's new stamp can be
    // seen.
    const QString seeded = "sync_status = 'failed', sync_progress = 0.4, sync_error = 'old error', "
                           "drive_file_id = 'drive-1', drive_url = 'd', share_url = 's', "
                           "uploaded_at = '2025-01-01T00:00:00.000', google_account_email = 'a@b', "
                           "compression_status = 'compressed', compressed_path = '/c.mp4', "
                           "compressed_size = 3, compressed_at = '2025-01-01T00:00:00.000', "
                           "updated_at = '2000-01-01T00:00:00.000'";
    seed("u", seeded);
    seed("other", seeded);
    // "*" reads every column in table order, so the comparison at the end covers the whole row.
    const QVariantList otherBefore = columns("other", {"*"});

    await(operation(*repository_));

    const QVariantList row = columns("u", names);
    for (int i = 0; i < names.size(); ++i) {
        const QVariant& want = expected.at(i);
        if (!want.isValid()) {
            QVERIFY2(!row.at(i).isValid(), qPrintable(names.at(i)));
        } else if (want.typeId() == QMetaType::Double) {
            QCOMPARE(row.at(i).typeId(), int(QMetaType::Double));
            QCOMPARE(row.at(i).toDouble(), want.toDouble());
        } else {
            QCOMPARE(row.at(i).toString(), want.toString());
        }
    }
    // Every update stamps updated_at; the other row is untouched.
    QVERIFY(columns("u", {"updated_at"}).value(0).toString() > QStringLiteral("2000"));
    QCOMPARE(columns("other", {"*"}), otherBefore);
}

void TestRecordings::updateOfAnUnknownUuidChangesNothing() {
    await(repository_->insert(minimalRecording("u")));
    // Three different updates aimed at a uuid that is not in the table must leave the only row
    // exactly as it was.
    const QVariantList before = columns("u", {"*"});
    await(repository_->markDeleted("missing"));
    await(repository_->markUploadFailed("missing", "x"));
    await(repository_->updateSyncStatus({"missing"}, "pending"));
    QCOMPARE(columns("u", {"*"}), before);
}

void TestRecordings::longUuidListsAreUpdatedInChunksAllOrNothing() {
    // Three full statements' worth plus 7, so the list splits into four statements and the refused
    // row falls in the last one.
    const int count = 3 * SqliteRecordingRepository::kUuidsPerStatement + 7;
    QStringList uuids;
    {
        RawSqlite raw(databasePath_);
        // All inserts run in one transaction, written straight through SQL, so the repository's
        // own insert is not needed for thousands of rows.
        raw.exec("BEGIN");
        for (int i = 0; i < count; ++i) {
            uuids << QStringLiteral("bulk-%1").arg(i);
            raw.exec(QStringLiteral("INSERT INTO recordings (uuid, tracking_number, file_name, "
                                    "local_path, started_at, finished_at, duration_seconds, "
                                    "file_size, sha256, recording_status, created_at, updated_at) "
                                    "VALUES ('%1', 'T', 'f', 'p', '2025-01-01T00:00:00.000', "
                                    "'2025-01-01T00:00:00.000', 1, 1, 'h', 'completed', 'c', 'u')")
                         .arg(uuids.last()));
        }
        raw.exec("COMMIT");
        // The last chunk's final row cannot be updated.
        raw.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON recordings "
                                "WHEN OLD.uuid = '%1' AND NEW.sync_status = 'pending' "
                                "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END")
                     .arg(uuids.last()));
    }
    // Only the very last uuid is refused. Earlier chunks run before it, so a count of 0 pending
    // afterwards shows that all chunks were undone together.
    const auto failure = failureOf(repository_->updateSyncStatus(uuids, "pending"));
    QVERIFY(failure);
    QVERIFY(errorText(failure).contains(QStringLiteral("refused by trigger")));
    RawSqlite raw(databasePath_);
    QCOMPARE(raw.value("SELECT count(*) FROM recordings WHERE sync_status = 'pending'").toInt(), 0);

    raw.exec("DROP TRIGGER refuse");
    // With the trigger gone, the same call succeeds, and every one of the count rows becomes
    // pending.
    await(repository_->updateSyncStatus(uuids, "pending"));
    QCOMPARE(raw.value("SELECT count(*) FROM recordings WHERE sync_status = 'pending'").toInt(),
             count);
}

void TestRecordings::storedTimesReadFromBytesAsFromText_data() {
    // Rows include forms the parsers accept and ones they refuse; the test only asks that the two
    // parsers agree.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("written form") << QByteArray("2025-01-31T14:05:09.125");
    QTest::newRow("with microseconds") << QByteArray("2025-01-31T14:05:09.125840");
    QTest::newRow("last millisecond of the year") << QByteArray("2024-12-31T23:59:59.999");
    QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00.000");
    QTest::newRow("blank for T") << QByteArray("2025-01-31 14:05:09.125");
    QTest::newRow("no fraction") << QByteArray("2025-01-31T14:05:09");
    QTest::newRow("zone Z") << QByteArray("2025-01-31T14:05:09.125Z");
    QTest::newRow("no such day") << QByteArray("2025-02-30T00:00:00.000");
    QTest::newRow("no such month") << QByteArray("2025-13-01T00:00:00.000");
    QTest::newRow("no such hour") << QByteArray("2025-01-31T24:00:00.000");
    QTest::newRow("letter in the fraction") << QByteArray("2025-01-31T14:05:09.12x");
    QTest::newRow("letter in the microseconds") << QByteArray("2025-01-31T14:05:09.125x40");
    QTest::newRow("sign in the year") << QByteArray("-025-01-31T14:05:09.125");
    QTest::newRow("empty") << QByteArray();
}

// The byte parser and the text parser must agree on whether a text is accepted and on the value;
// an accepted value must be in local time.
void TestRecordings::storedTimesReadFromBytesAsFromText() {
    QFETCH(QByteArray, text);
    const auto fromBytes = parseStoredTimeUtf8(text);
    const auto fromText = parseStoredTimeText(QString::fromLatin1(text));
    QCOMPARE(fromBytes.has_value(), fromText.has_value());
    if (fromBytes) {
        QCOMPARE(*fromBytes, *fromText);
        QCOMPARE(fromBytes->timeSpec(), Qt::LocalTime);
    }
}

namespace {

// Sets TZ for the life of the value (an empty zone leaves it unset), and puts it back.
class ZoneForTest {
public:
    // had_ tells an unset TZ apart from an empty one, so the destructor puts back exactly what it
    // found.
    explicit ZoneForTest(const QByteArray& zone)
        : had_(qEnvironmentVariableIsSet("TZ"))
        , old_(qgetenv("TZ")) {
        if (zone.isEmpty()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", zone);
        }
        // tzset makes the C library read TZ again; without it, local time conversions would keep
        // the zone from before.
        tzset();
    }
    ~ZoneForTest() {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

// Every quarter hour, with milliseconds and with microseconds, over the days around `day`.
QList<QByteArray> storedTimesAround(QDate day) {
    // Covers the day before, the day and the day after, 96 quarter-hours each, at second 7 with
    // minute % 1000 milliseconds; minute 1005, for example, gives 16:45:07.005. Each text also
    // appears with 250 microseconds appended, making 576 texts.
    QList<QByteArray> texts;
    for (QDate date = day.addDays(-1); date <= day.addDays(1); date = date.addDays(1)) {
        for (int minute = 0; minute < 24 * 60; minute += 15) {
            const QTime time = QTime(0, 0).addSecs(minute * 60 + 7).addMSecs(minute % 1000);
            // Formatted from a UTC QDateTime, so wall times that the local zone skips or repeats
            // still appear as text.
            const QByteArray text =
                QLocale::c()
                    .toString(QDateTime(date, time, Qt::UTC), "yyyy-MM-dd'T'HH:mm:ss.zzz")
                    .toLatin1();
            texts << text << text + "250";
        }
    }
    return texts;
}

// Compares the object's own bytes, which is stricter than ==: two values must be stored alike, not
// only name the same instant.
QByteArray representation(const QDateTime& time) {
    return QByteArray(reinterpret_cast<const char*>(&time), sizeof time).toHex();
}

} // namespace

void TestRecordings::listReaderGivesTheSameTimesInEveryZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::newRow("TZ unset") << QByteArray() << QDate(2025, 3, 30);
    QTest::newRow("no daylight time") << QByteArray("Asia/Bangkok") << QDate(2025, 6, 1);
    QTest::newRow("clocks forward") << QByteArray("Europe/Berlin") << QDate(2025, 3, 30);
    QTest::newRow("clocks back") << QByteArray("Europe/Berlin") << QDate(2025, 10, 26);
    QTest::newRow("west of Greenwich, forward")
        << QByteArray("America/New_York") << QDate(2025, 3, 9);
    QTest::newRow("west of Greenwich, back")
        << QByteArray("America/New_York") << QDate(2025, 11, 2);
    QTest::newRow("half an hour back") << QByteArray("Australia/Lord_Howe") << QDate(2025, 4, 6);
    QTest::newRow("forward at midnight") << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 4);
    QTest::newRow("back at midnight") << QByteArray("America/Sao_Paulo") << QDate(2019, 2, 16);
    QTest::newRow("a whole day skipped") << QByteArray("Pacific/Apia") << QDate(2011, 12, 30);
}

// One reader reads all 576 texts in turn. Each result must match the stand-alone parser byte for
// byte, in validity, in epoch milliseconds and in offset.
void TestRecordings::listReaderGivesTheSameTimesInEveryZone() {
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    ZoneForTest inZone(zone);
    StoredTimeReader reader;
    for (const QByteArray& text : storedTimesAround(day)) {
        const auto expected = parseStoredTimeUtf8(text);
        const auto read = reader.read(text);
        QVERIFY2(expected && read, text.constData());
        QVERIFY2(representation(*read) == representation(*expected),
                 qPrintable(text + ": " + read->toString(Qt::ISODateWithMs) + " instead of " +
                            expected->toString(Qt::ISODateWithMs)));
        QCOMPARE(read->isValid(), expected->isValid());
        if (read->isValid()) {
            QCOMPARE(read->toMSecsSinceEpoch(), expected->toMSecsSinceEpoch());
            QCOMPARE(read->offsetFromUtc(), expected->offsetFromUtc());
            // Writing back keeps milliseconds only, so a text with microseconds must come back as
            // its first 23 characters.
            QCOMPARE(toStoredTimeText(*read).toLatin1(), text.left(23));
        }
    }
}

void TestRecordings::listReaderReadsEachTextAloneWhateverCameBefore() {
    // Each text follows one of the same day, so that what the reader keeps from the text before
    // is put to the test.
    const QList<QByteArray> texts = {"2025-01-31T14:05:09.125",
                                     "2025-01-31T24:00:00.000",
                                     "2025-01-31T14:05:09.12x",
                                     "2025-01-31T14:05:09.125x40",
                                     "2025-01-3xT14:05:09.125",
                                     "2025-01-31T14:05:09.125840",
                                     "2025-02-28T00:00:00.000",
                                     "2025-02-30T00:00:00.000",
                                     "2025-02-28T23:59:59.999",
                                     "2025-13-01T00:00:00.000",
                                     "2025-02-28 12:00:00.000",
                                     "-025-01-31T14:05:09.125",
                                     "",
                                     "2025-01-31T14:05:09.999",
                                     "2024-02-29T00:00:00.000"};
    // Runs the sequence once with TZ unset and once with a zone set; a fresh reader is made for
    // each run.
    for (const QByteArray& zone : {QByteArray(), QByteArray("Asia/Bangkok")}) {
        ZoneForTest inZone(zone);
        StoredTimeReader reader;
        for (const QByteArray& text : texts) {
            const auto expected = parseStoredTimeUtf8(text);
            const auto read = reader.read(text);
            // Refused texts, such as the hour 24 or a letter in the fraction, must be refused by
            // both.
            QVERIFY2(read.has_value() == expected.has_value(), text.constData());
            if (read) {
                QVERIFY2(representation(*read) == representation(*expected), text.constData());
            }
        }
    }
}

void TestRecordings::recentListReadsStoredTimesBackUnchanged_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("TZ unset") << QByteArray();
    QTest::newRow("TZ set") << QByteArray("Asia/Bangkok");
    QTest::newRow("daylight time") << QByteArray("Europe/Berlin");
}

void TestRecordings::recentListReadsStoredTimesBackUnchanged() {
    QFETCH(QByteArray, zone);
    ZoneForTest inZone(zone);
    // Next to the changes of offset in Berlin, but not in the hour that happens twice: which of
    // its two instants the C library picks depends on its earlier calls (the reader's own test
    // covers that hour, value by value).
    const QList<QByteArray> texts = {"2025-01-31T14:05:09.125", "2025-01-31T14:05:09.125840",
                                     "2025-03-30T01:59:59.999", "2025-03-30T03:00:00.000",
                                     "2025-10-26T03:30:00.000", "2025-10-26 14:05:09.1",
                                     "2024-02-29T00:00:00.000", "2025-06-01T08:00:00Z"};
    for (int i = 0; i < texts.size(); ++i) {
        // Seeding follows insert because the stored texts include forms insert never writes:
        // microseconds, a blank in place of T, one fraction digit and a Z.
        await(repository_->insert(minimalRecording(QStringLiteral("u%1").arg(i))));
        // finished_at gets second i, zero-padded, so each row has its own finish time; the four
        // other time columns all get the test text.
        seed(QStringLiteral("u%1").arg(i),
             QStringLiteral("started_at = '%1', finished_at = '2025-01-01T00:00:%2.000', "
                            "weight_measured_at = '%1', compressed_at = '%1', uploaded_at = '%1'")
                 .arg(QString::fromLatin1(texts[i]))
                 .arg(i, 2, 10, QLatin1Char('0')));
    }
    const SharedRecordingList list = await(repository_->getRecent(100));
    QCOMPARE(int(list->size()), int(texts.size()));
    for (const Recording& r : *list) {
        // uuid "u3" maps back to texts[3].
        const QByteArray text = texts[r.uuid.mid(1).toInt()];
        const auto expected = parseStoredTimeText(QString::fromLatin1(text));
        QVERIFY(expected);
        // All four time fields must read back like the text parser's result, the optional ones
        // included.
        for (const QDateTime& time :
             {r.startedAt, *r.weightMeasuredAt, *r.compressedAt, *r.uploadedAt}) {
            QVERIFY2(representation(time) == representation(*expected), text.constData());
            QCOMPARE(time.isValid(), expected->isValid());
            if (time.isValid()) {
                QCOMPARE(time.toMSecsSinceEpoch(), expected->toMSecsSinceEpoch());
            }
        }
    }
}

void TestRecordings::readingRulesForStoredValues_data() {
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<std::function<bool(const Recording&)>>("check");
    // A NULL fps reads as 0, but a NULL resolution reads as none; the two columns are read by
    // different rules.
    QTest::newRow("fps NULL reads as 0")
        << "fps = NULL"
        << std::function<bool(const Recording&)>([](const Recording& r) { return r.fps == 0; });
    QTest::newRow("resolution NULL reads as none")
        << "resolution_width = NULL, resolution_height = NULL"
        << std::function<bool(const Recording&)>(
               [](const Recording& r) { return !r.resolutionWidth && !r.resolutionHeight; });
    // Only the integer 1 reads as true: 2 and 7 both read as false.
    QTest::newRow("a flag is true only when it is 1")
        << "is_returned = 2, audio_enabled = 7"
        << std::function<bool(const Recording&)>(
               [](const Recording& r) { return !r.isReturnedProduct && !r.audioEnabled; });
    // Integers stored in real columns read back as the same doubles.
    QTest::newRow("a real column holding an integer")
        << "weight_value = 2, sync_progress = 1"
        << std::function<bool(const Recording&)>(
               [](const Recording& r) { return r.weightValue == 2.0 && r.syncProgress == 1.0; });
    QTest::newRow("a time with microseconds")
        << "weight_measured_at = '2025-01-31T14:05:09.125840'"
        << std::function<bool(const Recording&)>([](const Recording& r) {
               // Microseconds are dropped, not rounded: .125840 reads as .125.
               return r.weightMeasuredAt == at("2025-01-31T14:05:09.125");
           });
}

void TestRecordings::readingRulesForStoredValues() {
    QFETCH(QString, assignments);
    QFETCH(std::function<bool(const Recording&)>, check);
    // The full recording fills every optional column, so each seeded NULL replaces a real value.
    await(repository_->insert(fullRecording("u")));
    seed("u", assignments);
    const SharedRecordingList list = await(repository_->getRecent(1));
    QVERIFY(check(list->front()));
}

void TestRecordings::optionalFieldsRoundTrip_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("byInsert");
    QTest::addColumn<FieldSetter>("set");
    QTest::addColumn<FieldReader>("read");
    const QList<std::pair<StoredCase, CompactOptionalText>> texts = {
        {{"NULL", "NULL"}, std::nullopt},
        {{"empty", "''"}, QStringLiteral("")},
        {{"Thai", "'กล้องหน้าโต๊ะ ๑'"}, QStringLiteral("กล้องหน้าโต๊ะ ๑")}};
    const QList<std::pair<StoredCase, CompactOptionalInteger>> integers = {
        {{"NULL", "NULL"}, std::nullopt},
        {{"zero", "0"}, 0},
        {{"negative", "-5"}, -5},
        {{"beyond 32 bits", "8589934593"}, 8589934593}};
    const QList<std::pair<StoredCase, CompactOptionalReal>> reals = {
        {{"NULL", "NULL"}, std::nullopt}, {{"zero", "0.0"}, 0.0}, {{"negative", "-1.5"}, -1.5}};
    const QList<std::pair<StoredCase, CompactOptionalTime>> times = {
        {{"NULL", "NULL"}, std::nullopt},
        {{"a time", "'2025-01-31T14:05:08.001'"}, at("2025-01-31T14:05:08.001")},
        {{"midnight of a leap day", "'2024-02-29T00:00:00.000'"}, at("2024-02-29T00:00:00.000")}};
    // Fields insert writes are set before insert; sync and Drive fields further down are seeded
    // instead.
    addOptionalFieldRows("orderNumber", "order_number", &Recording::orderNumber, WrittenBy::Insert,
                         texts);
    addOptionalFieldRows("cameraId", "camera_id", &Recording::cameraId, WrittenBy::Insert, texts);
    addOptionalFieldRows("cameraName", "camera_name", &Recording::cameraName, WrittenBy::Insert,
                         texts);
    addOptionalFieldRows("resolutionWidth", "resolution_width", &Recording::resolutionWidth,
                         WrittenBy::Insert, integers);
    addOptionalFieldRows("resolutionHeight", "resolution_height", &Recording::resolutionHeight,
                         WrittenBy::Insert, integers);
    addOptionalFieldRows("weightValue", "weight_value", &Recording::weightValue, WrittenBy::Insert,
                         reals);
    addOptionalFieldRows("weightUnit", "weight_unit", &Recording::weightUnit, WrittenBy::Insert,
                         texts);
    addOptionalFieldRows("weightMeasuredAt", "weight_measured_at", &Recording::weightMeasuredAt,
                         WrittenBy::Insert, times);
    addOptionalFieldRows("compressedPath", "compressed_path", &Recording::compressedPath,
                         WrittenBy::Insert, texts);
    addOptionalFieldRows("compressedSize", "compressed_size", &Recording::compressedSize,
                         WrittenBy::Insert, integers);
    addOptionalFieldRows("compressedAt", "compressed_at", &Recording::compressedAt,
                         WrittenBy::Insert, times);
    addOptionalFieldRows("syncProgress", "sync_progress", &Recording::syncProgress,
                         WrittenBy::OtherUpdates, reals);
    addOptionalFieldRows("syncError", "sync_error", &Recording::syncError, WrittenBy::OtherUpdates,
                         texts);
    addOptionalFieldRows("driveFileId", "drive_file_id", &Recording::driveFileId,
                         WrittenBy::OtherUpdates, texts);
    addOptionalFieldRows("driveUrl", "drive_url", &Recording::driveUrl, WrittenBy::OtherUpdates,
                         texts);
    addOptionalFieldRows("shareUrl", "share_url", &Recording::shareUrl, WrittenBy::OtherUpdates,
                         texts);
    addOptionalFieldRows("uploadedAt", "uploaded_at", &Recording::uploadedAt,
                         WrittenBy::OtherUpdates, times);
    addOptionalFieldRows("googleAccountEmail", "google_account_email",
                         &Recording::googleAccountEmail, WrittenBy::OtherUpdates, texts);
}

void TestRecordings::optionalFieldsRoundTrip() {
    QFETCH(QString, column);
    QFETCH(QString, sql);
    QFETCH(bool, byInsert);
    QFETCH(FieldSetter, set);
    QFETCH(FieldReader, read);
    const Recording plain = minimalRecording(QStringLiteral("u"));
    Recording expected = plain;
    set(expected);
    // For fields insert writes, the setter's value goes in through insert; for the rest, the raw
    // literal is written by seed.
    if (byInsert) {
        await(repository_->insert(expected));
    } else {
        // Only later updates write these columns, each with values of its own.
        await(repository_->insert(plain));
        seed(QStringLiteral("u"), QStringLiteral("%1 = %2").arg(column, sql));
    }
    // Stored as that literal: NULL stays NULL, '' stays a text, numbers keep their type.
    const QVariantList stored =
        columns(QStringLiteral("u"),
                {QStringLiteral("typeof(%1) = typeof(%2) AND %1 IS %2").arg(column, sql)});
    QCOMPARE(stored.value(0).toLongLong(), 1);
    const SharedRecordingList list = await(repository_->getRecent(1));
    QCOMPARE(list->size(), std::size_t(1));
    // Comparing the described field first names the field's two values in a failure, before the
    // whole structure is compared.
    QCOMPARE(read(list->front()), read(expected));
    QVERIFY(list->front() == expected);
}

void TestRecordings::compactOptionalValues_data() {
    QTest::addColumn<std::function<bool()>>("holds");
    // Each row is a check that returns true when every condition in it holds.
    const auto row = [](const char* name, std::function<bool()> holds) {
        QTest::newRow(name) << std::move(holds);
    };
    row("a text starts as none", [] {
        const CompactOptionalText text;
        // A text with no value still dereferences to a null QString.
        return !text.has_value() && !text && text == std::nullopt && text->isNull();
    });
    row("a null text given as a value is the empty text", [] {
        // A null QString given as a value becomes a present, empty, non-null text, so the none
        // state cannot be set by passing QString().
        const CompactOptionalText text = QString();
        return text.has_value() && !text->isNull() && text->isEmpty() && text != std::nullopt;
    });
    row("none and the empty text differ", [] {
        return CompactOptionalText(QStringLiteral("")) != CompactOptionalText() &&
               CompactOptionalText() == CompactOptionalText(std::nullopt) &&
               CompactOptionalText() != QString() && CompactOptionalText(QString()) == QString();
    });
    row("emplace gives the empty text, reset none", [] {
        CompactOptionalText text;
        text.emplace();
        const bool empty = text.has_value() && text->isEmpty();
        text.reset();
        return empty && !text;
    });
    row("a text converts to and from std::optional", [] {
        const std::optional<QString> none = CompactOptionalText();
        const std::optional<QString> empty = CompactOptionalText(QString());
        const CompactOptionalText noneBack = std::optional<QString>();
        CompactOptionalText assigned = QStringLiteral("a");
        assigned = std::optional<QString>();
        const CompactOptionalText back = std::optional<QString>(QString());
        const CompactOptionalText thai = std::optional<QString>(QStringLiteral("ไทย"));
        return !none && empty && !empty->isNull() && !noneBack && !assigned && back.has_value() &&
               thai == QStringLiteral("ไทย") &&
               thai == std::optional<QString>(QStringLiteral("ไทย")) &&
               CompactOptionalText() == std::optional<QString>();
    });
    row("texts compare by value", [] {
        const CompactOptionalText a = QStringLiteral("a");
        return a == QStringLiteral("a") && a != QStringLiteral("b") &&
               a == CompactOptionalText(QStringLiteral("a")) &&
               a != CompactOptionalText(QStringLiteral("b")) && a.value_or(QString()) == "a" &&
               CompactOptionalText().value_or(QStringLiteral("x")) == "x";
    });
    // An invalid QDateTime cannot be held as a value: it stands for none.
    row("an invalid time is none", [] {
        const CompactOptionalTime invalid = QDateTime();
        const CompactOptionalTime time = at("2025-01-31T14:05:09.125");
        return !invalid && time.has_value() && *time == at("2025-01-31T14:05:09.125") &&
               time != invalid;
    });
    // The lowest int64 cannot be held as a value either: it reads as none and equals a
    // default-made optional.
    row("the lowest integer is none, zero and negatives are values", [] {
        const CompactOptionalInteger lowest = std::numeric_limits<std::int64_t>::min();
        const CompactOptionalInteger zero = 0;
        const CompactOptionalInteger negative = -1;
        return !lowest && zero.has_value() && zero == 0 && negative == -1 && zero != negative &&
               CompactOptionalInteger().value_or(7) == 7 && lowest == CompactOptionalInteger();
    });
    // NaN is none, so converting it to std::optional<double> gives an empty optional; -0.0 is a
    // value and equals 0.0.
    row("NaN is none, zero and negative zero are values", [] {
        const CompactOptionalReal nan = std::nan("");
        const CompactOptionalReal zero = 0.0;
        const CompactOptionalReal negativeZero = -0.0;
        return !nan && nan == CompactOptionalReal() && nan != 0.0 && zero.has_value() &&
               negativeZero.has_value() && zero == negativeZero &&
               !std::optional<double>(nan).has_value();
    });
    // If value() does not throw, the row returns false.
    row("value() of none throws as std::optional does", [] {
        try {
            (void)CompactOptionalInteger().value();
        } catch (const std::bad_optional_access&) {
            return CompactOptionalInteger(5).value() == 5;
        }
        return false;
    });
}

void TestRecordings::compactOptionalValues() {
    QFETCH(std::function<bool()>, holds);
    QVERIFY(holds());
}

void TestRecordings::oneUnreadableRowFailsTheWholeRead_data() {
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<QString>("message");
    // Each message must appear in the read's error text.
    QTest::newRow("missing digest") << "sha256 = NULL"
                                    << "sha256 is missing or not a text";
    QTest::newRow("time that is not a time") << "finished_at = 'yesterday'"
                                             << "finished_at is not a stored time";
    QTest::newRow("size that is text") << "file_size = 'big'"
                                       << "file_size is missing or not an integer";
}

void TestRecordings::oneUnreadableRowFailsTheWholeRead() {
    QFETCH(QString, assignments);
    QFETCH(QString, message);
    // The bad row sits between two good ones; one bad row fails the whole read, and the error
    // names it as row 2.
    await(repository_->insert(minimalRecording("good")));
    await(repository_->insert(minimalRecording("bad")));
    await(repository_->insert(minimalRecording("good too")));
    seed("bad", assignments);
    const auto failure = failureOf(repository_->getRecent(10));
    QVERIFY(failure);
    QVERIFY2(errorText(failure).contains(message), qPrintable(errorText(failure)));
    QVERIFY(errorText(failure).contains(QStringLiteral("row 2")));

    // Read in three slices, the bad row's on a thread of its own: the same failure.
    SqliteRecordingRepository sliced(database_, SlicePlan{.maxSlices = 3, .minIdsPerSlice = 1});
    const auto slicedFailure = failureOf(sliced.getRecent(10));
    QVERIFY(slicedFailure);
    QCOMPARE(errorText(slicedFailure), errorText(failure));
}

void TestRecordings::operationsBeforeTheDatabaseIsOpenFail_data() {
    QTest::addColumn<Operation>("operation");
    QTest::newRow("insert") << Operation(
        [](RecordingRepository& r) { return r.insert(minimalRecording("u")); });
    QTest::newRow("getRecent") << Operation(
        [](RecordingRepository& r) -> QCoro::Task<> { co_await r.getRecent(1); });
    QTest::newRow("getExpiredBefore") << Operation([](RecordingRepository& r) -> QCoro::Task<> {
        co_await r.getExpiredBefore(QDateTime::currentDateTime());
    });
    QTest::newRow("markDeleted") << Operation(
        [](RecordingRepository& r) { return r.markDeleted("u"); });
    QTest::newRow("updateSyncStatus")
        << Operation([](RecordingRepository& r) { return r.updateSyncStatus({"u"}, "pending"); });
    QTest::newRow("markRemoteDeleted")
        << Operation([](RecordingRepository& r) { return r.markRemoteDeleted("u"); });
}

void TestRecordings::operationsBeforeTheDatabaseIsOpenFail() {
    QFETCH(Operation, operation);
    // This database is never initialized, so each operation must fail with the text checked below.
    auto closed = std::make_shared<AppDatabase>(nullptr, dir_.filePath("closed.db"));
    SqliteRecordingRepository repository(closed);
    const auto failure = failureOf(operation(repository));
    QVERIFY(failure);
    QCOMPARE(errorText(failure), QStringLiteral("Bad state: Database has not been initialized."));
    // An empty list returns before it asks for the database.
    await(repository.updateSyncStatus({}, "pending"));
}

void TestRecordings::recentListIsReadOnFirstUseAndAgainWhenInvalidated() {
    await(repository_->insert(minimalRecording("first")));
    // Building the list starts its first read; QTRY_VERIFY runs the event loop until that read
    // ends.
    RecentRecordings recent(repository_);
    QTRY_VERIFY(!recent.state().isLoading);
    QCOMPARE(recent.state().recordings->size(), std::size_t(1));

    await(repository_->insert(minimalRecording("second", "2026-01-01T00:00:00.000")));
    QCOMPARE(recent.state().recordings->size(), std::size_t(1)); // read again only when invalidated
    QList<RecentRecordingsState> published;
    connect(&recent, &RecentRecordings::stateChanged, this, [&] { published << recent.state(); });
    recent.invalidate();
    // invalidate publishes twice: once as it starts reading, then with the new list.
    QTRY_COMPARE(published.size(), 2);
    // While reading, the last list stays.
    QVERIFY(published.at(0).isLoading);
    QCOMPARE(published.at(0).recordings->size(), std::size_t(1));
    QVERIFY(!published.at(1).isLoading);
    QCOMPARE(published.at(1).recordings->front().uuid, QStringLiteral("second"));
}

void TestRecordings::slowEarlierReadNeverReplacesANewerList() {
    auto repository = std::make_shared<DelayedRepository>();
    repository->gates = {std::make_shared<Gate>(), std::make_shared<Gate>()};
    RecentRecordings recent(repository);
    QSignalSpy changes(&recent, &RecentRecordings::stateChanged);
    // The constructor started read 1; this starts read 2. Only gate 2 is opened, so read 2 ends
    // first.
    recent.invalidate(); // second read, ends before the first
    repository->gates[1]->open();
    QTRY_VERIFY(!recent.state().isLoading);
    QCOMPARE(recent.state().recordings->front().uuid, QStringLiteral("read-2"));
    repository->gates[0]->open(); // the first read ends now and is dropped
    // Both reads have ended once the count is 2, so read 1 has finished and left the list as it
    // was.
    QTRY_COMPARE(*repository->ended, 2);
    QCOMPARE(recent.state().recordings->front().uuid, QStringLiteral("read-2"));
    recent.invalidate();
    // The third read has no gate and no delay, so it ends on its own.
    QTRY_COMPARE(recent.state().recordings->front().uuid, QStringLiteral("read-3"));
    // invalidate, read 2 ends, invalidate, read 3 ends; read 1 published nothing.
    QCOMPARE(changes.count(), 4);
}

void TestRecordings::newestRowsComeFirstOnlyBeforeAFirstList() {
    await(repository_->insert(minimalRecording(QStringLiteral("old"))));
    await(repository_->insert(minimalRecording(QStringLiteral("new"))));
    // wholeList is a gate the test opens to let the whole-list read end.
    auto held = std::make_shared<HeldListRepository>(repository_);
    RecentRecordings recent(held);
    // Before the first whole list, the newest rows are shown while the state still says loading
    // and there are no recordings.
    QTRY_VERIFY(recent.state().newest);
    QVERIFY(recent.state().isLoading);
    QVERIFY(!recent.state().recordings);
    QCOMPARE(recent.state().newest->size(), std::size_t(2));
    held->wholeList->open();
    QTRY_VERIFY(!recent.state().isLoading);
    QVERIFY(!recent.state().newest);
    QCOMPARE(recent.state().recordings->size(), std::size_t(2));

    // Once a list is there, a new read keeps it shown and reads no newest rows ahead.
    held->wholeList = std::make_shared<Gate>();
    QSignalSpy changes(&recent, &RecentRecordings::stateChanged);
    recent.invalidate();
    QVERIFY(recent.state().isLoading);
    held->wholeList->open();
    QTRY_VERIFY(!recent.state().isLoading);
    QVERIFY(!recent.state().newest);
    // Only two changes: loading, then the new list, with no read-ahead publish between them.
    QCOMPARE(changes.count(), 2);
}

void TestRecordings::failedReadKeepsTheLastList() {
    auto repository = std::make_shared<DelayedRepository>();
    RecentRecordings recent(repository);
    // With no gates and no delays, read 1 succeeds and gives read-1.
    QTRY_VERIFY(!recent.state().isLoading);
    repository->fail = true;
    recent.invalidate();
    QTRY_VERIFY(!recent.state().isLoading);
    QVERIFY(recent.state().error);
    // StateError's text carries the "Bad state: " prefix before the read's own message.
    QCOMPARE(errorText(recent.state().error), QStringLiteral("Bad state: read 2 failed"));
    QCOMPARE(recent.state().recordings->front().uuid, QStringLiteral("read-1"));
    repository->fail = false;
    // A successful read after the failure clears the error.
    recent.invalidate();
    QTRY_VERIFY(!recent.state().isLoading);
    QVERIFY(!recent.state().error);
}

void TestRecordings::listGoneBeforeItsReadEnds() {
    auto repository = std::make_shared<DelayedRepository>();
    repository->gates = {std::make_shared<Gate>(), std::make_shared<Gate>()};
    {
        // Construction starts read 1 and invalidate starts read 2; both wait at their gates when
        // the list is destroyed.
        RecentRecordings recent(repository);
        recent.invalidate();
    }
    // Both reads end after their list is gone, and publish nothing.
    repository->gates[0]->open();
    repository->gates[1]->open();
    // Both coroutines still run to their end. calls staying at 2 shows no further read was
    // started.
    QTRY_COMPARE(*repository->ended, 2);
    QCOMPARE(repository->calls, 2);
}

void TestRecordings::listModelFollowsTheList() {
    await(repository_->insert(fullRecording("full")));
    RecentRecordings recent(repository_);
    RecentRecordingsModel model(&recent);
    QTRY_COMPARE(model.rowCount(), 1);
    QVERIFY(!model.loading());

    const auto roles = model.roleNames();
    // Roles are looked up by name through roleNames, so the test does not depend on their numbers.
    auto value = [&](const QByteArray& role) {
        return model.data(model.index(0), roles.key(role));
    };
    QCOMPARE(value("uuid").toString(), QStringLiteral("full"));
    QCOMPARE(value("trackingNumber").toString(), QStringLiteral("ไทย-TH12/34 📦"));
    QCOMPARE(value("isReturnedProduct").toBool(), true);
    QCOMPARE(value("weightValue").toDouble(), 1.25);
    QCOMPARE(value("fileSize").toLongLong(), 4);
    // The full recording has no Drive url, so that role gives an invalid QVariant.
    QVERIFY(!value("driveUrl").isValid());
    QCOMPARE(value("finishedAt").toDateTime(), at("2025-01-31T14:05:09.125"));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    await(repository_->insert(minimalRecording("newer", "2026-01-01T00:00:00.000")));
    QList<bool> loading;
    connect(&model, &RecentRecordingsModel::stateChanged, this,
            [&] { loading << model.loading(); });
    recent.invalidate();
    QTRY_COMPARE(model.rowCount(), 2);
    // The model republishes the list's loading state: true as the read starts, false when it ends,
    // with a single model reset for the new rows.
    QCOMPARE(loading, (QList<bool>{true, false}));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.recordingAt(0)->uuid, QStringLiteral("newer"));
    // Index 2 is past the two rows, so recordingAt gives nothing.
    QVERIFY(!model.recordingAt(2));

    // A recording whose number was lost is shown with a label; its stored number stays empty.
    Recording lost = minimalRecording("lost", "2026-02-01T00:00:00.000");
    lost.trackingNumber.clear();
    await(repository_->insert(lost));
    recent.invalidate();
    QTRY_COMPARE(model.rowCount(), 3);
    QCOMPARE(value("trackingNumber").toString(), kUnknownTrackingNumberText);
    QCOMPARE(model.recordingAt(0)->trackingNumber, QString());
}

void TestRecordings::containerBuildsTheEntriesOnce() {
    auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
    // FixedEntries is given only the logger and the database; the repository, storage and recent
    // list come from the container.
    AppContainer container(FixedEntries{.appLogger = logger, .appDatabase = database_});
    const auto repository = container.recordingRepository();
    QVERIFY(dynamic_cast<SqliteRecordingRepository*>(repository.get()));
    // The same instance comes back on every call.
    QCOMPARE(container.recordingRepository(), repository);
    QCOMPARE(&container.recentRecordings(), &container.recentRecordings());
    QVERIFY(container.recordingStorage());
    QCOMPARE(container.recordingStorage(), container.recordingStorage());
    QTRY_VERIFY(!container.recentRecordings().state().isLoading);
    QVERIFY(!container.recentRecordings().state().error);

    // With no database given, asking for the repository throws NotImplementedError.
    AppContainer empty(FixedEntries{});
    QVERIFY_THROWS_EXCEPTION(NotImplementedError, empty.recordingRepository());
}

namespace {

// Rows uXXXX with tracking numbers THXXXXXX, in list order.
std::vector<Recording> listedRows(int count) {
    std::vector<Recording> rows;
    for (int i = 0; i < count; ++i) {
        Recording r;
        // Zero-padded, so u0000 to u0119 and TH000000 to TH000119 sort and search as text:
        // "TH00011" matches exactly the ten rows 110 to 119.
        r.uuid = QStringLiteral("u%1").arg(i, 4, 10, QLatin1Char('0'));
        r.trackingNumber = QStringLiteral("TH%1").arg(i, 6, 10, QLatin1Char('0'));
        rows.push_back(std::move(r));
    }
    return rows;
}

QStringList uuidsOf(const std::vector<Recording>& rows, const std::vector<int>& which) {
    QStringList uuids;
    for (int i : which) {
        uuids << rows[static_cast<std::size_t>(i)].uuid;
    }
    return uuids;
}

} // namespace

void TestRecordings::listPagesClampAndSlice_data() {
    // Columns are: rows passing, page size, page asked for, then the expected page count, page
    // shown, previous page, next page, first row shown (-1 when none) and number of rows shown.
    QTest::addColumn<int>("passing");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("askedPage");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("rowsShown");
    QTest::newRow("nothing passes") << 0 << 50 << 1 << 1 << 1 << 1 << 1 << -1 << 0;
    QTest::newRow("one row") << 1 << 50 << 1 << 1 << 1 << 1 << 1 << 0 << 1;
    QTest::newRow("one page exactly") << 50 << 50 << 1 << 1 << 1 << 1 << 1 << 0 << 50;
    QTest::newRow("one row over a page") << 51 << 50 << 2 << 2 << 2 << 1 << 2 << 50 << 1;
    QTest::newRow("two full pages, the last") << 200 << 100 << 2 << 2 << 2 << 1 << 2 << 100 << 100;
    QTest::newRow("a middle page") << 250 << 100 << 2 << 3 << 2 << 1 << 3 << 100 << 100;
    // 120 rows at 50 per page give 3 pages; page 9 is clamped to 3, which starts at row 100 and
    // shows the last 20 rows; next stays on 3.
    QTest::newRow("asked past the last page") << 120 << 50 << 9 << 3 << 3 << 2 << 3 << 100 << 20;
    QTest::newRow("asked before the first page") << 120 << 50 << 0 << 3 << 1 << 1 << 2 << 0 << 50;
    // With nothing passing there is still one page, and any page asked for shows page 1.
    QTest::newRow("asked a page when nothing passes")
        << 0 << 50 << 4 << 1 << 1 << 1 << 1 << -1 << 0;
    QTest::newRow("pages of 200") << 401 << 200 << 3 << 3 << 3 << 2 << 3 << 400 << 1;
}

// The page shown is the one asked for, clamped to the pages there are; a step back or on never
// leaves them, and the page's rows are its slice of what passes.
void TestRecordings::listPagesClampAndSlice() {
    QFETCH(int, passing);
    QFETCH(int, pageSize);
    QFETCH(int, askedPage);
    QFETCH(int, pages);
    QFETCH(int, shownPage);
    QFETCH(int, previous);
    QFETCH(int, next);
    QFETCH(int, firstRow);
    QFETCH(int, rowsShown);
    // Three extra rows beyond the ones that pass.
    const std::vector<Recording> rows = listedRows(passing + 3);
    RecordingListView view(50);
    view.setPageSize(pageSize);
    // The last three rows are filtered out, so that a slice cannot run into them.
    view.refilter(rows, [passing](int row) { return row < passing; });
    view.setStoredPage(askedPage);
    QCOMPARE(view.passedCount(), passing);
    QCOMPARE(view.pageCount(), pages);
    QCOMPARE(view.currentPage(), shownPage);
    QCOMPARE(view.previousPage(), previous);
    QCOMPARE(view.nextPage(), next);
    const std::vector<int> shown = view.pageRows();
    QCOMPARE(static_cast<int>(shown.size()), rowsShown);
    if (rowsShown > 0) {
        QCOMPARE(shown.front(), firstRow);
        QCOMPARE(shown.back(), firstRow + rowsShown - 1);
    }
    // A new page size starts again at page 1.
    view.setPageSize(pageSize);
    QCOMPARE(view.currentPage(), 1);
}

void TestRecordings::listSearchMatches_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("passing");
    const auto words = [](std::initializer_list<const char*> list) {
        QStringList texts;
        for (const char* text : list) {
            texts << QString::fromUtf8(text);
        }
        return texts;
    };
    QTest::newRow("nothing typed") << words({""}) << words({"a", "b", "c", "d", "e", "f"});
    QTest::newRow("only spaces") << words({"   "}) << words({"a", "b", "c", "d", "e", "f"});
    QTest::newRow("spaces around are trimmed") << words({"  th2401 "}) << words({"a", "b", "e"});
    QTest::newRow("case is ignored") << words({"kex"}) << words({"c"});
    QTest::newRow("lower case stored, upper typed") << words({"TH240101000456"}) << words({"b"});
    QTest::newRow("order numbers match too") << words({"SO-7"}) << words({"a", "c"});
    QTest::newRow("Thai order number") << words({"คืน"}) << words({"e"});
    QTest::newRow("no match") << words({"ZZZ"}) << words({});
    QTest::newRow("typing on narrows") << words({"T", "TH", "TH24010100"}) << words({"a", "b"});
    QTest::newRow("deleting widens again")
        << words({"TH240101000123", "TH2401"}) << words({"a", "b", "e"});
    QTest::newRow("a new word after a narrow result") << words({"KEX", "SPX"}) << words({"d"});
    QTest::newRow("back to nothing") << words({"SPX", ""}) << words({"a", "b", "c", "d", "e", "f"});
    QTest::newRow("a lost number, by the label it is shown with")
        << words({"ไม่ทราบ"}) << words({"f"});
}

// The search matches anywhere in the tracking or the order number, trimmed and with case
// ignored; typing on, deleting and typing anew give what a search from scratch gives. A number
// that was lost is found by the label it is shown with.
void TestRecordings::listSearchMatches() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, passing);
    std::vector<Recording> rows(6);
    // Row f has no tracking number, and rows b, d and f have no order number.
    const char* tracking[] = {"TH240101000123", "th240101000456", "KEX9981230001",
                              "SPX0012345678",  "TH240102000999", ""};
    const char* orders[] = {"SO-77", "", "so-78", "", "คืน-01", ""};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].uuid = QString(QLatin1Char(char('a' + i)));
        rows[i].trackingNumber = QString::fromLatin1(tracking[i]);
        if (*orders[i]) {
            rows[i].orderNumber = QString::fromUtf8(orders[i]);
        }
    }
    RecordingListView view(50);
    view.refilter(rows);
    for (const QString& text : typed) {
        // A new text goes back to page 1; the same text is no change.
        const bool changed = text != view.searchText();
        // Page 2 is stored before each text, so the page afterwards shows whether the search
        // counted as a change.
        view.setStoredPage(2);
        QCOMPARE(view.setSearchText(text), changed);
        QCOMPARE(view.storedPage(), changed ? 1 : 2);
        // The list is filtered again after every text, so narrowing and widening are checked step
        // by step.
        view.refilter(rows);
    }
    QCOMPARE(uuidsOf(rows, view.passed()), passing);
}

// What was picked stays picked while a search, a filter or a new list hides it, and is given in
// the order of the list it is asked of.
void TestRecordings::listSelectionOutlivesSearchesAndLists() {
    const std::vector<Recording> rows = listedRows(120);
    RecordingListView view(50);
    view.refilter(rows);
    QVERIFY(!view.allSelected(rows, view.pageRows()));
    // The first page of 50 rows, u0000 to u0049, is picked.
    view.setSelected(rows, view.pageRows(), true);
    QVERIFY(view.allSelected(rows, view.pageRows()));
    QCOMPARE(view.selectedCount(), 50);

    // Hidden by the search: none of what passes is picked, the 50 stay.
    view.setSearchText(QStringLiteral("TH00011"));
    view.refilter(rows);
    // The search leaves u0110 to u0119, none of them picked yet.
    QCOMPARE(view.passedCount(), 10);
    QCOMPARE(view.countSelected(rows, view.passed()), 0);
    QVERIFY(!view.allSelected(rows, view.passed()));
    QCOMPARE(view.selectedCount(), 50);
    view.setSelected(rows, view.passed(), true);
    view.setSelected(QStringLiteral("u0113"), false);
    QCOMPARE(view.countSelected(rows, view.passed()), 9);
    // 50 from before plus the 10 found, less u0113, makes 59.
    QCOMPARE(view.selectedCount(), 59);

    // Shown again, in list order, whatever order they were picked in.
    view.setSearchText(QString());
    view.refilter(rows);
    QVERIFY(view.allSelected(rows, view.pageRows()));
    const QStringList picked = view.selectedUuids(rows);
    QCOMPARE(picked.size(), 59);
    QCOMPARE(picked.first(), QStringLiteral("u0000"));
    // In list order, the 50 first-page rows come first, so index 50 is u0110.
    QCOMPARE(picked.at(50), QStringLiteral("u0110"));
    QCOMPARE(picked.last(), QStringLiteral("u0119"));
    QVERIFY(!picked.contains(QStringLiteral("u0113")));

    // A screen's own filter hides some; a list read anew in another order keeps the rest.
    view.forgetResult();
    view.refilter(rows, [](int row) { return row % 2 == 0; });
    // Of the 59 picked, even rows are 25 of u0000–u0049 plus u0110, u0112, u0114, u0116 and u0118:
    // 30 in all.
    QCOMPARE(view.countSelected(rows, view.passed()), 30);
    // Reverse order without u0000: u0119 down to u0001, 119 rows, of which 58 are picked.
    std::vector<Recording> reread(rows.rbegin(), rows.rend() - 1);
    view.forgetResult();
    view.refilter(reread);
    QCOMPARE(view.countSelected(reread, view.passed()), 58);
    QCOMPARE(view.selectedUuids(reread).first(), QStringLiteral("u0119"));
    QCOMPARE(view.selectedUuids(reread).last(), QStringLiteral("u0001"));
    // One no longer listed still counts as picked.
    QCOMPARE(view.selectedCount(), 59);

    // An empty page is not all picked (the "select all" box stays clear).
    view.setSearchText(QStringLiteral("ZZZ"));
    view.refilter(reread);
    QVERIFY(view.pageRows().empty());
    QVERIFY(!view.allSelected(reread, view.pageRows()));

    view.setStoredPage(2);
    // reset clears the picks, the search text and the stored page together.
    view.reset();
    QCOMPARE(view.selectedCount(), 0);
    QVERIFY(!view.anySelected());
    QCOMPARE(view.searchText(), QString());
    QCOMPARE(view.storedPage(), 1);
}

void TestRecordings::dayPickerDaysAreLocalDays_data() {
    // Each row gives a zone, the clock's local day and time, an optional chosen day, and the
    // expected start and latest days as yyyymmdd numbers.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QDate>("chosen");
    QTest::addColumn<int>("startKey");
    QTest::addColumn<int>("latestKey");
    const QByteArray bangkok("Asia/Bangkok");
    const QByteArray berlin("Europe/Berlin");
    QTest::newRow("noon") << bangkok << QDate(2025, 3, 10) << QTime(12, 0) << QDate() << 20250310
                          << 20250311;
    QTest::newRow("a second before midnight")
        << bangkok << QDate(2025, 3, 10) << QTime(23, 59, 59) << QDate() << 20250310 << 20250311;
    QTest::newRow("at midnight") << bangkok << QDate(2025, 3, 11) << QTime(0, 0) << QDate()
                                 << 20250311 << 20250312;
    QTest::newRow("new year's eve")
        << bangkok << QDate(2025, 12, 31) << QTime(23, 30) << QDate() << 20251231 << 20260101;
    QTest::newRow("to a leap day")
        << bangkok << QDate(2024, 2, 28) << QTime(8, 0) << QDate() << 20240228 << 20240229;
    QTest::newRow("a chosen day") << bangkok << QDate(2025, 3, 10) << QTime(12, 0)
                                  << QDate(2024, 2, 29) << 20240229 << 20250311;
    QTest::newRow("TZ unset") << QByteArray() << QDate(2025, 3, 10) << QTime(0, 0) << QDate()
                              << 20250310 << 20250311;
    // 24 hours on, not the next day by the calendar.
    QTest::newRow("clocks forward: two days on")
        << berlin << QDate(2025, 3, 29) << QTime(23, 30) << QDate() << 20250329 << 20250331;
    // On a 25-hour day, 00:30 plus 24 hours is 23:30 of the same day, so the latest day is the
    // start day.
    QTest::newRow("clocks back: the same day on")
        << berlin << QDate(2025, 10, 26) << QTime(0, 30) << QDate() << 20251026 << 20251026;
    QTest::newRow("a whole day skipped") << QByteArray("Pacific/Apia") << QDate(2011, 12, 29)
                                         << QTime(12, 0) << QDate() << 20111229 << 20111231;
}

// The picker opens at the chosen day, else at today, and offers days up to the local day 24 hours
// from now; a day is yyyymmdd of the local calendar.
void TestRecordings::dayPickerDaysAreLocalDays() {
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    QFETCH(QDate, chosen);
    QFETCH(int, startKey);
    QFETCH(int, latestKey);
    ZoneForTest inZone(zone);
    // Builds the clock's time as a local QDateTime in the zone just set.
    const std::function<QDateTime()> clock = [day, time] { return QDateTime(day, time); };
    QCOMPARE(DayPickerRange::dayKey(DayPickerRange::startDate(chosen, clock)), startKey);
    QCOMPARE(DayPickerRange::dayKey(DayPickerRange::latestDate(clock)), latestKey);
    QCOMPARE(DayPickerRange::dayKey(DayPickerRange::earliestDate()),
             DayPickerRange::earliestDayKey);
    // Without a clock the machine's serves.
    const QDate before = QDate::currentDate();
    const QDate today = DayPickerRange::startDate({}, {});
    QVERIFY(today == before || today == QDate::currentDate());
}

// The test runs with a QCoreApplication and no GUI, which gives the coroutine timers and QTRY
// waits their event loop; the moc file is included because the Q_OBJECT class is defined in this
// file.
QTEST_GUILESS_MAIN(TestRecordings)
#include "tst_recordings.moc"
