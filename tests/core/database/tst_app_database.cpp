/*
 * Tests the database layer: how AppDatabase creates, upgrades and recovers its file, the error
 * texts it gives for locked, full or unreachable storage, and the helpers that build row texts in
 * blocks and plan and read id slices in parallel. Most tests write a starting file through
 * RawSqlite, which opens the file directly, then initialize an AppDatabase, await the coroutine,
 * and check the file again through RawSqlite. Tests that only need a file name use the temporary
 * folder the test object holds, and tests that control the folder layout make their own. Logging
 * is checked through a logger whose sink appends to a list the test owns.
 */
#include "core/database/app_database.h"
#include "core/database/database_open_error.h"
#include "core/database/row_text_block.h"
#include "core/database/sliced_read.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"

#include "support/raw_sqlite.h"
#include "support/test_support.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>

#include <sys/stat.h>

namespace {

// One captured log call, kept so tests can count entries and check their level and wording.
struct LoggedEntry {
    LogLevel level;
    QString text;
};

// The sink lambda keeps only the raw pointer, so the list must outlive the logger and every
// AppDatabase that holds it. Each entry is appended in the order it was logged.
std::shared_ptr<AppLogger> recordingLogger(QList<LoggedEntry>* entries) {
    return std::make_shared<AppLogger>(LogOutput::Console,
                                       [entries](LogLevel level, const QString& entry) {
                                           entries->append({level, entry});
                                       });
}

// The columns a file of version 1 has: every column that no upgrade adds, in table order.
const char* kVersion1Table = R"(CREATE TABLE recordings (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, tracking_number TEXT NOT NULL,
  order_number TEXT, order_source TEXT, file_name TEXT, local_path TEXT, started_at TEXT,
  finished_at TEXT, duration_seconds INTEGER, resolution_width INTEGER, resolution_height INTEGER,
  fps INTEGER, video_codec TEXT, audio_codec TEXT, audio_enabled INTEGER NOT NULL DEFAULT 0,
  camera_id TEXT, camera_name TEXT, microphone_id TEXT, microphone_name TEXT, file_size INTEGER,
  sha256 TEXT, recording_status TEXT NOT NULL, sync_status TEXT NOT NULL DEFAULT 'localOnly',
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL, deleted_at TEXT))";

// Must match kVersion1Table column for column and in the same order. upgradesOlderFiles compares
// ordered names, and it uses this list's size to find the columns a case adds beyond version 1.
const QStringList kVersion1Columns = {"id",
                                      "uuid",
                                      "tracking_number",
                                      "order_number",
                                      "order_source",
                                      "file_name",
                                      "local_path",
                                      "started_at",
                                      "finished_at",
                                      "duration_seconds",
                                      "resolution_width",
                                      "resolution_height",
                                      "fps",
                                      "video_codec",
                                      "audio_codec",
                                      "audio_enabled",
                                      "camera_id",
                                      "camera_name",
                                      "microphone_id",
                                      "microphone_name",
                                      "file_size",
                                      "sha256",
                                      "recording_status",
                                      "sync_status",
                                      "created_at",
                                      "updated_at",
                                      "deleted_at"};

// The column groups an upgrade adds, each in the order the tests expect it after deleted_at.
// upgradesOlderFiles concatenates them to build the expected final column list.
const QStringList kWeightColumns = {"weight_value", "weight_unit", "weight_measured_at"};
const QStringList kReturnedColumns = {"is_returned"};
const QStringList kCompressionColumns = {"compressed_path", "compressed_size", "compression_status",
                                         "compressed_at"};
const QStringList kSyncColumns = {"sync_progress", "sync_error", "drive_file_id",
                                  "drive_url",     "share_url",  "uploaded_at"};
const QStringList kAccountColumns = {"google_account_email"};

// Returns an empty array when the file cannot be opened, so a missing set-aside copy compares
// unequal instead of stopping the test.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stops the whole run when the bytes cannot be written in full, since every caller depends on the
// exact bytes being on disk.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

// Permission bits of a file or folder, as the system keeps them.
int modeOf(const QString& path) {
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type,
    // so a regular file with st_mode 0100600 gives 0600. A failed stat gives -1, which never
    // equals an expected mode.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                     : -1;
}

// A database of the program's own with enough rows to span many pages, closed again.
void writeDatabaseWithRows(const QString& file, int rows) {
    {
        // The inner scope destroys AppDatabase before RawSqlite opens the file, so only the raw
        // connection writes the rows.
        AppDatabase database(nullptr, file);
        await(database.initialize());
    }
    RawSqlite raw(file);
    // One transaction around all inserts makes the rows a single commit instead of one per row.
    raw.exec("BEGIN");
    for (int i = 0; i < rows; ++i) {
        // Each row carries a 200-character local_path, so 2000 rows make a file well over the 200
        // KiB that the damage test checks before it corrupts pages.
        raw.exec(QStringLiteral("INSERT INTO recordings (uuid, tracking_number, recording_status, "
                                "created_at, updated_at, local_path) VALUES ('u%1', 'TH%1', "
                                "'completed', 'x', 'x', '%2')")
                     .arg(i)
                     .arg(QString(200, u'p')));
    }
    raw.exec("COMMIT");
    // A TRUNCATE checkpoint copies everything from the log into the main file and empties the log,
    // so the main file's bytes alone hold the whole database.
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestAppDatabase : public QObject {
    Q_OBJECT

private slots:
    void firstStartCreatesTheFileInTheSupportFolder();
    void newFileHasTheSchemaColumnByColumn();
    void connectionIsDurableAndWaitsForLocks();
    void upgradesOlderFiles_data();
    void upgradesOlderFiles();
    void failedUpgradeLeavesTheFileAsItWas();
    void usesAFileOfALaterVersionAsItIs();
    void damagedFileIsMovedAsideAndANewOneMade_data();
    void damagedFileIsMovedAsideAndANewOneMade();
    void lockedFileIsLeftWhereItIs();
    void fileAndFolderAreTheOwnersAlone_data();
    void fileAndFolderAreTheOwnersAlone();
    void folderThatCannotBeCreatedFails();
    void fullDiskIsToldWithTheDatabaseFolder_data();
    void fullDiskIsToldWithTheDatabaseFolder();
    void secondInitializeDoesNothing();
    void operationsBeforeInitializeFail();
    void failingStatementReachesTheCallerAndTheConnectionGoesOn();
    void overlappingOpenersOfOneFileBothSucceed();
    void openerMayOutliveItsDatabaseObject();
    void rowTextsReadAsFromUtf8_data();
    void rowTextsReadAsFromUtf8();
    void rowTextsChangeAndLiveOnTheirOwn();
    void rowTextsOfManyRowsOutliveTheirReader();
    void rowIdSlicesCoverEveryIdOnce_data();
    void rowIdSlicesCoverEveryIdOnce();
    void slicesAreReadOnTheirOwnConnectionsAndFailuresComeBack_data();
    void slicesAreReadOnTheirOwnConnectionsAndFailuresComeBack();

private:
    // Shared by every test that calls path(). It lives as long as the test object, so each test
    // must pick a file name of its own.
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
};

void TestAppDatabase::firstStartCreatesTheFileInTheSupportFolder() {
    // Moves the home folder to a temporary place, so the test can check that the default path lies
    // beneath home.path().
    IsolatedHome home;
    QList<LoggedEntry> log;
    // With no path given, the database opens AppDatabase::defaultDatabasePath().
    AppDatabase database(recordingLogger(&log));
    await(database.initialize());

    const QString expected = AppDatabase::defaultDatabasePath();
    QVERIFY(expected.startsWith(home.path()));
    QVERIFY(expected.endsWith(QStringLiteral("/app.vantoro.station/kelmora/database/kelmora.db")));
    QVERIFY(QFileInfo(expected).isFile());
    RawSqlite file(expected);
    // 7 is the schema version the current code writes. The upgrade, damage and overlap tests
    // expect the same number.
    QCOMPARE(file.userVersion(), 7);
    // A successful first start logs exactly one entry, at Info, naming the file's path.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().level, LogLevel::Info);
    QVERIFY(log.first().text.contains(QStringLiteral("SQLite initialized at ") + expected));
}

void TestAppDatabase::newFileHasTheSchemaColumnByColumn() {
    const QString file = path(QStringLiteral("fresh.db"));
    AppDatabase database(nullptr, file);
    await(database.initialize());

    RawSqlite raw(file);
    QCOMPARE(raw.userVersion(), 7);
    // name, type, not null, default, primary key
    const QList<QVariantList> expected = {
        {"id", "INTEGER", 0, QVariant(), 1},
        {"uuid", "TEXT", 1, QVariant(), 0},
        {"tracking_number", "TEXT", 1, QVariant(), 0},
        {"order_number", "TEXT", 0, QVariant(), 0},
        {"order_source", "TEXT", 0, QVariant(), 0},
        {"file_name", "TEXT", 0, QVariant(), 0},
        {"local_path", "TEXT", 0, QVariant(), 0},
        {"started_at", "TEXT", 0, QVariant(), 0},
        {"finished_at", "TEXT", 0, QVariant(), 0},
        {"duration_seconds", "INTEGER", 0, QVariant(), 0},
        {"resolution_width", "INTEGER", 0, QVariant(), 0},
        {"resolution_height", "INTEGER", 0, QVariant(), 0},
        {"fps", "INTEGER", 0, QVariant(), 0},
        {"video_codec", "TEXT", 0, QVariant(), 0},
        {"audio_codec", "TEXT", 0, QVariant(), 0},
        {"audio_enabled", "INTEGER", 1, "0", 0},
        {"camera_id", "TEXT", 0, QVariant(), 0},
        {"camera_name", "TEXT", 0, QVariant(), 0},
        {"microphone_id", "TEXT", 0, QVariant(), 0},
        {"microphone_name", "TEXT", 0, QVariant(), 0},
        {"file_size", "INTEGER", 0, QVariant(), 0},
        {"sha256", "TEXT", 0, QVariant(), 0},
        {"recording_status", "TEXT", 1, QVariant(), 0},
        {"is_returned", "INTEGER", 1, "0", 0},
        {"sync_status", "TEXT", 1, "'localOnly'", 0},
        {"sync_progress", "REAL", 0, QVariant(), 0},
        {"sync_error", "TEXT", 0, QVariant(), 0},
        {"drive_file_id", "TEXT", 0, QVariant(), 0},
        {"drive_url", "TEXT", 0, QVariant(), 0},
        {"share_url", "TEXT", 0, QVariant(), 0},
        {"uploaded_at", "TEXT", 0, QVariant(), 0},
        {"google_account_email", "TEXT", 0, QVariant(), 0},
        {"created_at", "TEXT", 1, QVariant(), 0},
        {"updated_at", "TEXT", 1, QVariant(), 0},
        {"deleted_at", "TEXT", 0, QVariant(), 0},
        {"weight_value", "REAL", 0, QVariant(), 0},
        {"weight_unit", "TEXT", 0, QVariant(), 0},
        {"weight_measured_at", "TEXT", 0, QVariant(), 0},
        {"compressed_path", "TEXT", 0, QVariant(), 0},
        {"compressed_size", "INTEGER", 0, QVariant(), 0},
        {"compression_status", "TEXT", 1, "'none'", 0},
        {"compressed_at", "TEXT", 0, QVariant(), 0},
    };
    const auto columns = raw.rows(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                                 "FROM pragma_table_info('recordings')"));
    // 42 is the 27 columns of version 1 plus 15 added ones: 3 weight, 1 returned, 4 compression, 6
    // sync and 1 account.
    QCOMPARE(columns.size(), 42);
    for (int i = 0; i < columns.size(); ++i) {
        const QVariantList& want = expected.at(i);
        const QVariantList& have = columns.at(i);
        QCOMPARE(have.at(0).toString(), want.at(0).toString());
        QCOMPARE(have.at(1).toString(), want.at(1).toString());
        QCOMPARE(have.at(2).toInt(), want.at(2).toInt());
        // isValid tells a NULL default apart from an empty-string default, which toString alone
        // would treat as the same.
        QCOMPARE(have.at(3).isValid(), want.at(3).isValid());
        QCOMPARE(have.at(3).toString(), want.at(3).toString());
        QCOMPARE(have.at(4).toInt(), want.at(4).toInt());
    }
    // AUTOINCREMENT keeps its counter in sqlite_sequence.
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'").toInt(),
             1);

    // Only one index is expected, the unique one on uuid. An INTEGER PRIMARY KEY is the rowid, so
    // it lists no index of its own.
    const auto index = raw.rows("SELECT name, \"unique\" FROM pragma_index_list('recordings')");
    QCOMPARE(index.size(), 1);
    QCOMPARE(index.first().at(0).toString(), QStringLiteral("recordings_uuid_index"));
    QCOMPARE(index.first().at(1).toInt(), 1);
    QCOMPARE(raw.value("SELECT group_concat(name) FROM pragma_index_info('recordings_uuid_index')")
                 .toString(),
             QStringLiteral("uuid"));

    // key is the primary key but reports notnull 0, because SQLite does not make a TEXT primary
    // key NOT NULL on its own.
    const auto settings =
        raw.rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('app_settings')");
    const QList<QVariantList> expectedSettings = {
        {"key", "TEXT", 0, 1}, {"value", "TEXT", 1, 0}, {"updated_at", "TEXT", 1, 0}};
    QCOMPARE(settings.size(), expectedSettings.size());
    for (int i = 0; i < settings.size(); ++i) {
        QCOMPARE(settings.at(i).at(0).toString(), expectedSettings.at(i).at(0).toString());
        QCOMPARE(settings.at(i).at(1).toString(), expectedSettings.at(i).at(1).toString());
        QCOMPARE(settings.at(i).at(2).toInt(), expectedSettings.at(i).at(2).toInt());
        QCOMPARE(settings.at(i).at(3).toInt(), expectedSettings.at(i).at(3).toInt());
    }
}

void TestAppDatabase::connectionIsDurableAndWaitsForLocks() {
    const QString file = path(QStringLiteral("pragmas.db"));
    AppDatabase database(nullptr, file);
    await(database.initialize());
    // instance() gives the open connection and is valid only after initialize() has completed.
    auto connection = database.instance();
    const QStringList values =
        await([](std::shared_ptr<SqliteConnection> c) -> QCoro::Task<QStringList> {
            // submit runs the callback with the connection's raw handle and hands its return value
            // back to the awaiting coroutine.
            co_return co_await c->submit([](sqlite3*& db) {
                QStringList result;
                for (const char* pragma :
                     {"PRAGMA journal_mode", "PRAGMA synchronous", "PRAGMA busy_timeout"}) {
                    SqliteStatement statement(db, pragma);
                    statement.step();
                    result << statement.text(0);
                }
                return result;
            });
        }(connection));
    // WAL, FULL (2), and a wait for another writer's lock.
    QCOMPARE(values, (QStringList{"wal", "2", "5000"}));
}

void TestAppDatabase::upgradesOlderFiles_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("columnsBefore");
    QTest::addColumn<QStringList>("columnsAfter");

    // A version 1 file gains every group of columns, in group order.
    QTest::newRow("version 1") << 1 << kVersion1Columns
                               << kVersion1Columns + kWeightColumns + kReturnedColumns +
                                      kCompressionColumns + kSyncColumns + kAccountColumns;
    // The file already has weight_value, so the upgrade must skip that column rather than fail on
    // a duplicate, and it must leave the column where it was.
    QTest::newRow("version 1 that already has weight_value")
        << 1 << kVersion1Columns + QStringList{"weight_value"}
        << kVersion1Columns + QStringList{"weight_value", "weight_unit", "weight_measured_at"} +
               kReturnedColumns + kCompressionColumns + kSyncColumns + kAccountColumns;
    // A version 4 file already has the weight and returned columns, so only the compression, sync
    // and account columns are added.
    QTest::newRow("version 4") << 4 << kVersion1Columns + kWeightColumns + kReturnedColumns
                               << kVersion1Columns + kWeightColumns + kReturnedColumns +
                                      kCompressionColumns + kSyncColumns + kAccountColumns;
    // A version 6 file lacks only the account column.
    QTest::newRow("version 6") << 6
                               << kVersion1Columns + kWeightColumns + kReturnedColumns +
                                      kCompressionColumns + kSyncColumns
                               << kVersion1Columns + kWeightColumns + kReturnedColumns +
                                      kCompressionColumns + kSyncColumns + kAccountColumns;
}

void TestAppDatabase::upgradesOlderFiles() {
    QFETCH(int, version);
    QFETCH(QStringList, columnsBefore);
    QFETCH(QStringList, columnsAfter);

    // Version and column count go into the file name, so the two version 1 rows write separate
    // files in the shared folder.
    const QString file =
        path(QStringLiteral("upgrade-%1-%2.db").arg(version).arg(columnsBefore.size()));
    {
        RawSqlite raw(file);
        raw.exec(QString::fromUtf8(kVersion1Table));
        // mid(kVersion1Columns.size()) yields only the columns a case has beyond version 1, and
        // each is added in list order.
        for (const QString& column : columnsBefore.mid(kVersion1Columns.size())) {
            // SQLite needs a non-NULL default to add a NOT NULL column, so is_returned and
            // compression_status get one. compressed_size matches the _size test, and weight_value
            // and sync_progress are REAL.
            const QString declaration =
                column == "is_returned"          ? "INTEGER NOT NULL DEFAULT 0"
                : column == "compression_status" ? "TEXT NOT NULL DEFAULT 'none'"
                : column.endsWith("_size")       ? "INTEGER"
                : column == "weight_value" || column == "sync_progress" ? "REAL"
                                                                        : "TEXT";
            raw.exec(
                QStringLiteral("ALTER TABLE recordings ADD COLUMN %1 %2").arg(column, declaration));
        }
        // Files from version 2 on already hold the unique uuid index. Either way the upgrade must
        // end with exactly one such index.
        if (version >= 2) {
            raw.exec("CREATE UNIQUE INDEX recordings_uuid_index ON recordings(uuid)");
        }
        // A single row written before the upgrade checks that data survives and that added columns
        // take their defaults.
        raw.exec("INSERT INTO recordings (uuid, tracking_number, recording_status, created_at, "
                 "updated_at) "
                 "VALUES ('kept', 'TH1', 'completed', '2024-01-01T00:00:00.000', "
                 "'2024-01-01T00:00:00.000')");
        // The version is stamped last, after the schema it describes.
        raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }

    QList<LoggedEntry> log;
    AppDatabase database(recordingLogger(&log), file);
    await(database.initialize());

    RawSqlite raw(file);
    QCOMPARE(raw.userVersion(), 7);
    QCOMPARE(raw.columnNames("recordings"), columnsAfter);
    QCOMPARE(raw.value("SELECT count(*) FROM pragma_index_list('recordings') "
                       "WHERE name = 'recordings_uuid_index' AND \"unique\" = 1")
                 .toInt(),
             1);
    // The old row is still there, with the defaults of the added columns.
    const auto row =
        raw.rows("SELECT uuid, is_returned, compression_status, sync_progress FROM recordings");
    QCOMPARE(row.size(), 1);
    QCOMPARE(row.first().at(0).toString(), QStringLiteral("kept"));
    QCOMPARE(row.first().at(1).toInt(), 0);
    QCOMPARE(row.first().at(2).toString(), QStringLiteral("none"));
    // sync_progress has no default, so the old row holds NULL, which reads back as an invalid
    // QVariant.
    QVERIFY(!row.first().at(3).isValid());

    // An upgrade logs two entries. Only the first is checked: a Warning naming the old and new
    // versions.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).level, LogLevel::Warning);
    QVERIFY(log.at(0).text.contains(
        QStringLiteral("Database upgrade requested from version %1 to 7").arg(version)));
}

void TestAppDatabase::failedUpgradeLeavesTheFileAsItWas() {
    // A version 3 file without its table cannot be upgraded.
    const QString file = path(QStringLiteral("broken-v3.db"));
    {
        RawSqlite raw(file);
        raw.exec("CREATE TABLE other (x TEXT)");
        raw.exec("PRAGMA user_version = 3");
    }
    AppDatabase database(nullptr, file);
    // failureOf gives the exception the task ended with as an exception_ptr, and a null one when
    // the task succeeded.
    const auto failure = failureOf(database.initialize());
    QVERIFY(failure);
    // The SQLite message is kept inside the text, which begins with the wrapping prefix and the
    // file's path.
    QVERIFY(errorText(failure).contains(QStringLiteral("no such table")));
    QVERIFY(errorText(failure).startsWith(QStringLiteral("เปิดฐานข้อมูล ") + file +
                                          QStringLiteral(" ไม่สำเร็จ")));
    // After a failed initialize(), instance() throws StateError just as before any initialize().
    QVERIFY_THROWS_EXCEPTION(StateError, database.instance());

    RawSqlite raw(file);
    // The version is still 3 and the only object is the test's own table, so nothing of the
    // half-run upgrade stayed in the file.
    QCOMPARE(raw.userVersion(), 3);
    QCOMPARE(raw.value("SELECT group_concat(name) FROM sqlite_master").toString(),
             QStringLiteral("other"));
}

void TestAppDatabase::usesAFileOfALaterVersionAsItIs() {
    const QString file = path(QStringLiteral("later.db"));
    {
        RawSqlite raw(file);
        // A two-column table would fail the schema checks of version 7. It is accepted here
        // because a later version's file is taken as it stands.
        raw.exec("CREATE TABLE recordings (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL)");
        raw.exec("INSERT INTO recordings (uuid) VALUES ('kept')");
        // 9 is above the 7 this program writes.
        raw.exec("PRAGMA user_version = 9");
    }
    AppDatabase database(nullptr, file);
    await(database.initialize());
    RawSqlite raw(file);
    // No creation or upgrade step ran; the file is marked with the version this program knows.
    QCOMPARE(raw.userVersion(), 7);
    QCOMPARE(raw.value("SELECT group_concat(uuid) FROM recordings").toString(),
             QStringLiteral("kept"));
    QCOMPARE(raw.value("SELECT group_concat(name) FROM pragma_table_info('recordings')").toString(),
             QStringLiteral("id,uuid"));
}

void TestAppDatabase::damagedFileIsMovedAsideAndANewOneMade_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("random bytes, with a log beside") << "random";
    QTest::newRow("cut in half") << "cut";
    QTest::newRow("pages overwritten in the middle") << "overwritten";
}

void TestAppDatabase::damagedFileIsMovedAsideAndANewOneMade() {
    QFETCH(QString, damage);
    QTemporaryDir dir;
    // An own folder, so the set-aside copy and its log can only be found beside this database.
    const QString file = dir.filePath(QStringLiteral("database/kelmora.db"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QByteArray log;
    if (damage == QStringLiteral("random")) {
        // 64 KiB of random bytes, with no valid database header to be expected.
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (char& byte : bytes) {
            byte = char(QRandomGenerator::global()->bounded(256));
        }
        writeBytes(file, bytes);
        // A stale log beside the damaged file. It has to move with the damaged file and never be
        // replayed into the new one.
        log = QByteArray("an old log that must not be played into the new file");
        writeBytes(file + QStringLiteral("-wal"), log);
    } else {
        // 2000 rows of about 200 bytes each, so halving the file or overwriting its middle hits
        // real data rather than free space.
        writeDatabaseWithRows(file, 2000);
        QByteArray bytes = fileBytes(file);
        QVERIFY(bytes.size() > 200 * 1024);
        if (damage == QStringLiteral("cut")) {
            bytes.truncate(bytes.size() / 2);
        } else {
            // Overwrites 8 * 4096 = 32768 bytes from the middle with one fixed byte. Replacing
            // with an array of equal length leaves the file size unchanged.
            bytes.replace(bytes.size() / 2, 8 * 4096, QByteArray(8 * 4096, '\x5a'));
        }
        writeBytes(file, bytes);
    }
    // The damaged bytes as AppDatabase will find them, for comparison with the set-aside copy.
    const QByteArray damaged = fileBytes(file);

    QList<LoggedEntry> entries;
    AppDatabase database(recordingLogger(&entries), file);
    await(database.initialize());

    // The damaged file is kept beside, under a dated name, byte for byte, with its log.
    const auto setAside = database.setAsidePath();
    // setAsidePath holds a value only when a damaged file was moved away.
    QVERIFY(setAside);
    QCOMPARE(QFileInfo(*setAside).absolutePath(), QFileInfo(file).absolutePath());
    // The name is the file's stem, "-damaged-", eight digits, a dash, six digits and ".db", in the
    // same folder as the database.
    QVERIFY2(QRegularExpression(QStringLiteral("^kelmora-damaged-\\d{8}-\\d{6}\\.db$"))
                 .match(QFileInfo(*setAside).fileName())
                 .hasMatch(),
             qPrintable(*setAside));
    QCOMPARE(fileBytes(*setAside), damaged);
    // Only the random case wrote a log, so only there is the set-aside log compared.
    if (!log.isEmpty()) {
        QCOMPARE(fileBytes(*setAside + QStringLiteral("-wal")), log);
    }
    // reindexPending stays set after a replacement until clearReindexPending() is called, as the
    // end of this test checks.
    QVERIFY(database.reindexPending());
    QVERIFY(std::any_of(entries.cbegin(), entries.cend(), [&](const LoggedEntry& e) {
        return e.level == LogLevel::Warning && e.text.contains(*setAside);
    }));

    // A new, empty file at version 7 took its place and is in use.
    {
        RawSqlite raw(file);
        QCOMPARE(raw.userVersion(), 7);
        QCOMPARE(raw.value("SELECT count(*) FROM recordings").toLongLong(), 0);
        // quick_check returns the single row "ok" for a sound file.
        QCOMPARE(raw.value("PRAGMA quick_check").toString(), QStringLiteral("ok"));
    }
    const auto connection = database.instance();
    QVERIFY(connection);
    database.clearReindexPending();
    QVERIFY(!database.reindexPending());
}

void TestAppDatabase::lockedFileIsLeftWhereItIs() {
    // Another program holds the file: it is in use, not damaged, and must stay where it is.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kelmora.db"));
    writeDatabaseWithRows(file, 3);
    // Held in a unique_ptr so the holding connection can be closed at a chosen point.
    auto holder = std::make_unique<RawSqlite>(file);
    // EXCLUSIVE locking mode plus an exclusive transaction with a pending write keeps a lock that
    // no other connection can pass until ROLLBACK.
    holder->exec("PRAGMA locking_mode = EXCLUSIVE");
    holder->exec("BEGIN EXCLUSIVE");
    holder->exec("UPDATE recordings SET tracking_number = 'held' WHERE uuid = 'u0'");

    AppDatabase database(nullptr, file);
    const auto failure = failureOf(database.initialize());
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseOpenError& e) {
        // Masking with 0xFF leaves the primary result code, so any extended SQLITE_BUSY code
        // passes.
        QCOMPARE(e.sqliteCode() & 0xFF, SQLITE_BUSY);
    }
    QCOMPARE(errorText(failure),
             QStringLiteral("ฐานข้อมูล %1 ถูกโปรแกรมอื่นใช้อยู่ กรุณาปิด Vantoro ที่เปิดค้างไว้"
                            "หรือโปรแกรมที่เปิดไฟล์นี้ แล้วกด \"ลองใหม่\"")
                 .arg(file));
    // A busy file is not treated as damaged: there is no set-aside path and no file named like a
    // damaged copy.
    QVERIFY(!database.setAsidePath());
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*damaged*")}, QDir::Files).size(), 0);

    // Once the holder lets go, a second AppDatabase opens the same file and finds its three rows
    // untouched.
    holder->exec("ROLLBACK");
    holder.reset();
    AppDatabase again(nullptr, file);
    await(again.initialize());
    QVERIFY(!again.setAsidePath());
    RawSqlite raw(file);
    QCOMPARE(raw.value("SELECT count(*) FROM recordings").toLongLong(), 3);
}

void TestAppDatabase::fileAndFolderAreTheOwnersAlone_data() {
    QTest::addColumn<bool>("earlierFile");
    QTest::newRow("new file") << false;
    // An earlier file starts with folder 0755, file 0644 and an empty -shm 0644, so initialize()
    // must tighten modes that already exist, not only set them on new files.
    QTest::newRow("file of an earlier version, readable by all") << true;
}

void TestAppDatabase::fileAndFolderAreTheOwnersAlone() {
    QFETCH(bool, earlierFile);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("kelmora/database"));
    const QString file = folder + QStringLiteral("/kelmora.db");
    if (earlierFile) {
        QVERIFY(QDir().mkpath(folder));
        { RawSqlite raw(file); }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        writeBytes(file + QStringLiteral("-shm"), QByteArray());
        QVERIFY(::chmod(QFile::encodeName(file + QStringLiteral("-shm")).constData(), 0644) == 0);
    }
    AppDatabase database(nullptr, file);
    await(database.initialize());
    // A write makes SQLite's log and its index exist while the connection is open.
    auto connection = database.instance();
    await([](std::shared_ptr<SqliteConnection> c) -> QCoro::Task<> {
        co_await c->submit([](sqlite3*& db) {
            // The positional insert matches app_settings' three columns: key, value, updated_at.
            executeSql(db, "INSERT INTO app_settings VALUES ('k', 'v', 'now')");
        });
    }(connection));

    // The folder must be 0700, and the file, its -wal and its -shm 0600: readable and writable by
    // the owner alone.
    QCOMPARE(modeOf(folder), 0700);
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QVERIFY2(QFileInfo::exists(file + suffix), qPrintable(suffix));
        QCOMPARE(modeOf(file + suffix), 0600);
    }
}

void TestAppDatabase::fullDiskIsToldWithTheDatabaseFolder_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("systemError");
    // SQLITE_FULL arrives with no system error, while the other two rows are I/O error codes that
    // carry ENOSPC.
    QTest::newRow("SQLite says the disk is full") << int(SQLITE_FULL) << 0;
    QTest::newRow("a write found no space") << int(SQLITE_IOERR_WRITE) << ENOSPC;
    QTest::newRow("a journal's size found no space") << int(SQLITE_IOERR_TRUNCATE) << ENOSPC;
}

// A start on a full disk says so, with the database's folder: SQLite words such a failure as an
// input/output error as often as a full disk.
void TestAppDatabase::fullDiskIsToldWithTheDatabaseFolder() {
    QFETCH(int, code);
    QFETCH(int, systemError);
    const QString file = path(QStringLiteral("database/kelmora.db"));
    // databaseOpenError turns a captured exception and the file's path into a DatabaseOpenError.
    // Here the SqliteError's third argument carries the system error number.
    const DatabaseOpenError error = databaseOpenError(
        std::make_exception_ptr(SqliteError(code, QStringLiteral("disk I/O error"), systemError)),
        file);
    // The text names the database's folder, path("database"), rather than the file itself.
    QCOMPARE(error.displayText(), QStringLiteral("พื้นที่ดิสก์เต็ม: เขียนฐานข้อมูลลงโฟลเดอร์ %1 ไม่ได้ "
                                                 "กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่ แล้วกด \"ลองใหม่\"")
                                      .arg(path(QStringLiteral("database"))));
    // Without the want of space it stays a disk's failure.
    const DatabaseOpenError other =
        databaseOpenError(std::make_exception_ptr(SqliteError(
                              SQLITE_IOERR_WRITE, QStringLiteral("disk I/O error"), EIO)),
                          file);
    // An I/O write error carrying EIO gets no full-disk wording.
    QVERIFY(!other.displayText().contains(QStringLiteral("พื้นที่ดิสก์เต็ม")));
}

void TestAppDatabase::folderThatCannotBeCreatedFails() {
    // A regular file where the "database" folder should be.
    const QString blocker = path(QStringLiteral("kelmora-blocked"));
    {
        QFile out(blocker);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    // The database folder would lie inside a regular file, so creating the folder must fail.
    AppDatabase database(nullptr, blocker + QStringLiteral("/database/kelmora.db"));
    const auto failure = failureOf(database.initialize());
    QVERIFY(failure);
    QVERIFY_THROWS_EXCEPTION(DatabaseOpenError, std::rethrow_exception(failure));
    // Told in Thai, naming the folder and what to do.
    QCOMPARE(errorText(failure),
             QStringLiteral("สร้างโฟลเดอร์ฐานข้อมูล %1 ไม่ได้ กรุณาตรวจสอบว่าไม่มีไฟล์ชื่อเดียวกัน"
                            "ขวางอยู่ และผู้ใช้นี้เขียนโฟลเดอร์นั้นได้ แล้วกด \"ลองใหม่\"")
                 .arg(blocker + QStringLiteral("/database")));
    // The blocking file is left where and as it was.
    QVERIFY(QFileInfo(blocker).isFile());
}

void TestAppDatabase::secondInitializeDoesNothing() {
    QList<LoggedEntry> log;
    AppDatabase database(recordingLogger(&log), path(QStringLiteral("twice.db")));
    await(database.initialize());
    const auto first = database.instance();
    // A second initialize() keeps the same connection and logs nothing more.
    await(database.initialize());
    QCOMPARE(database.instance(), first);
    QCOMPARE(log.size(), 1);
}

void TestAppDatabase::operationsBeforeInitializeFail() {
    AppDatabase database(nullptr, path(QStringLiteral("never-opened.db")));
    try {
        database.instance();
        QFAIL("instance() gave a connection before initialize()");
    } catch (const StateError& e) {
        QCOMPARE(e.message(), QStringLiteral("Database has not been initialized."));
        // errorText puts "Bad state: " in front of a StateError's message.
        QCOMPARE(errorText(e), QStringLiteral("Bad state: Database has not been initialized."));
    }
    // A refused instance() call creates no file.
    QVERIFY(!QFile::exists(path(QStringLiteral("never-opened.db"))));
}

void TestAppDatabase::failingStatementReachesTheCallerAndTheConnectionGoesOn() {
    AppDatabase database(nullptr, path(QStringLiteral("failing.db")));
    await(database.initialize());
    auto connection = database.instance();

    // A coroutine that submits a statement against a table that does not exist.
    auto failing = [](std::shared_ptr<SqliteConnection> c) -> QCoro::Task<> {
        co_await c->submit(
            [](sqlite3*& db) { executeSql(db, "INSERT INTO missing_table VALUES (1)"); });
    };
    const auto failure = failureOf(failing(connection));
    QVERIFY(failure);
    // The SQLite failure reaches the awaiting caller with code 1, SQLITE_ERROR, and SQLite's own
    // message.
    QCOMPARE(errorText(failure),
             QStringLiteral("SqliteException(1): no such table: missing_table"));

    auto counting = [](std::shared_ptr<SqliteConnection> c) -> QCoro::Task<qint64> {
        co_return co_await c->submit([](sqlite3*& db) {
            SqliteStatement statement(db, "SELECT count(*) FROM recordings");
            statement.step();
            return static_cast<qint64>(statement.integer(0));
        });
    };
    // The same connection answers the next submit, so the earlier failure did not close it.
    QCOMPARE(await(counting(connection)), 0);
}

void TestAppDatabase::overlappingOpenersOfOneFileBothSucceed() {
    // A start-up retried while the abandoned attempt still opens the same file.
    const QString file = path(QStringLiteral("shared.db"));
    AppDatabase first(nullptr, file);
    AppDatabase second(nullptr, file);
    // Both tasks are made before either is awaited, so their opening work may overlap on the one
    // file.
    auto a = first.initialize();
    auto b = second.initialize();
    await(std::move(a));
    await(std::move(b));
    RawSqlite raw(file);
    QCOMPARE(raw.userVersion(), 7);
    // The file ends at version 7 with the full 42-column table.
    QCOMPARE(raw.columnNames("recordings").size(), 42);
}

void TestAppDatabase::openerMayOutliveItsDatabaseObject() {
    const QString file = path(QStringLiteral("abandoned.db"));
    auto database = std::make_unique<AppDatabase>(nullptr, file);
    auto opening = database->initialize();
    // The AppDatabase is destroyed while its initialize() task is still pending. The task must
    // finish anyway, so it cannot rely on the object staying alive.
    database.reset();
    await(std::move(opening));
    RawSqlite raw(file);
    QCOMPARE(raw.userVersion(), 7);
}

using ByteRows = QList<QByteArray>;

void TestAppDatabase::rowTextsReadAsFromUtf8_data() {
    QTest::addColumn<ByteRows>("texts");
    QTest::addColumn<int>("tailOf"); // the last text is a tail of this one, or -1
    QTest::newRow("ascii, tail at the end")
        << ByteRows{"uuid-1", "/videos/TH1/Vantoro_1.mp4", "Vantoro_1.mp4"} << 1;
    QTest::newRow("tail not at the end") << ByteRows{"/videos/TH1/Vantoro_1.mp4", "Vantoro_1"} << 0;
    // Tails that do not end the whole, or are longer than it, must still come out equal to their
    // own text.
    QTest::newRow("tail longer than the whole") << ByteRows{"a.mp4", "/x/a.mp4"} << 0;
    QTest::newRow("empty texts stay empty, not null") << ByteRows{"", "abc", ""} << 1;
    QTest::newRow("Thai") << ByteRows{"เลขพัสดุ", "/v/เลขพัสดุ/a.mp4", "a.mp4"} << 1;
    // A non-ASCII tail of an ASCII whole, and the reverse below, so byte offsets and UTF-16
    // offsets differ between tail and whole.
    QTest::newRow("Thai tail of an ascii whole")
        << ByteRows{"/v/a.mp4", QByteArray("\xe0\xb8\x81.mp4")} << 0;
    QTest::newRow("ascii tail of a Thai whole") << ByteRows{"/v/ก/a.mp4", "a.mp4"} << 0;
    // Whatever QString::fromUtf8 makes of invalid bytes, the block must make the same.
    QTest::newRow("bad UTF-8") << ByteRows{QByteArray("ab\xff\xfe"), "ok", QByteArray("\xc3")}
                               << -1;
    QTest::newRow("byte order mark") << ByteRows{QByteArray("\xef\xbb\xbfTH1"), "x"} << -1;
    QTest::newRow("one text") << ByteRows{"only"} << -1;
    QTest::newRow("long and many")
        << ByteRows{QByteArray(5000, 'x'), "1", "22", "333", "4444", "55555", "666666", "7"} << -1;
}

void TestAppDatabase::rowTextsReadAsFromUtf8() {
    QFETCH(ByteRows, texts);
    QFETCH(int, tailOf);
    // The block is given pointers into this vector, so the vector is sized up front and never
    // resized while those pointers are in use.
    std::vector<QString> made(std::size_t(texts.size()));
    RowTextBlock block;
    for (int round = 0; round < 2; ++round) { // the second row reuses the block
        for (int i = 0; i < texts.size(); ++i) {
            // Only the last text is added as a tail, pointing at the text at index tailOf.
            if (i == texts.size() - 1 && tailOf >= 0) {
                block.addTail(texts[i], &made[std::size_t(i)], tailOf);
            } else {
                block.add(texts[i], &made[std::size_t(i)]);
            }
        }
        // build() fills every string registered since the last build.
        block.build();
        for (int i = 0; i < texts.size(); ++i) {
            const QString& text = made[std::size_t(i)];
            const QString expected = QString::fromUtf8(texts[i]);
            QCOMPARE(text, expected);
            QCOMPARE(text.size(), expected.size());
            // isNull tells empty apart from null: empty input must give an empty string, never a
            // null one.
            QCOMPARE(text.isNull(), expected.isNull());
            // Each string must end with a NUL right after its last character, as QString keeps for
            // its own data.
            QCOMPARE(text.utf16()[text.size()], u'\0');
        }
    }
}

void TestAppDatabase::rowTextsChangeAndLiveOnTheirOwn() {
    QString uuid;
    QString path;
    QString name;
    QString digest;
    RowTextBlock block;
    block.add("u-1", &uuid);
    // add() returns an index that addTail() then uses to name the whole text.
    const int whole = block.add("/v/TH1/a.mp4", &path);
    block.addTail("a.mp4", &name, whole);
    block.add("abc", &digest);
    block.build();
    // "/v/TH1/" is 7 UTF-16 units long, so the tail "a.mp4" points 7 characters into the path's
    // own storage.
    QCOMPARE(name.constData(), path.constData() + 7); // shares the path's characters

    // Changing a string that shares the block gives it its own copy, so the path and the other
    // texts stay as they were.
    name.append(QStringLiteral("-x"));
    name[0] = u'b';
    QCOMPARE(name, QStringLiteral("b.mp4-x"));
    QCOMPARE(path, QStringLiteral("/v/TH1/a.mp4"));
    uuid.prepend(QStringLiteral("0"));
    QCOMPARE(digest, QStringLiteral("abc"));

    // The last one left may grow in place; nothing else reads its block any more.
    QString kept = path;
    uuid.clear();
    name.clear();
    digest.clear();
    path.clear();
    QCOMPARE(kept, QStringLiteral("/v/TH1/a.mp4"));
    // Growing and inserting at the front must work on the last string still using the block.
    kept.append(QString(200, u'z'));
    kept.insert(0, QStringLiteral(">"));
    QCOMPARE(kept, QStringLiteral(">/v/TH1/a.mp4") + QString(200, u'z'));
    kept.squeeze();
    // 1 for ">" plus 12 for the path plus 200 of 'z' gives 213, with squeeze changing capacity
    // only.
    QCOMPARE(kept.size(), 213);
}

void TestAppDatabase::rowTextsOfManyRowsOutliveTheirReader() {
    // Enough rows to fill several blocks, one row longer than a block; every text stays as it
    // was made after the reader is gone, and changing one leaves its neighbours alone.
    std::vector<std::array<QString, 2>> rows(2000);
    {
        // The block sits in a scope that ends before any check, so every string must outlive its
        // reader.
        RowTextBlock block;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QByteArray key = "TH" + QByteArray::number(qulonglong(i));
            // Row 700's path is nine characters longer than a block holds, which forces a text
            // bigger than any block.
            const QByteArray path = i == 700 ? QByteArray(RowTextBlock::kBlockCharacters + 9, 'p')
                                             : "/v/" + key + "/clip.mp4";
            block.add(key, &rows[i][0]);
            block.add(path, &rows[i][1]);
            // build() runs after each row, and the next row reuses the same block.
            block.build();
        }
    }
    // Rows 10 and 11 are changed after the reader is gone. The loop expects only those two to
    // differ and their neighbours to stay as made.
    rows[10][0].append(u'!');
    rows[11][0][0] = u'X';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QString key = QStringLiteral("TH%1").arg(i);
        if (i == 10) {
            key.append(u'!');
        } else if (i == 11) {
            key[0] = u'X';
        }
        QCOMPARE(rows[i][0], key);
        QCOMPARE(rows[i][1], i == 700 ? QString(RowTextBlock::kBlockCharacters + 9, u'p')
                                      : QStringLiteral("/v/TH%1/clip.mp4").arg(i));
    }
}

void TestAppDatabase::rowIdSlicesCoverEveryIdOnce_data() {
    QTest::addColumn<qint64>("lowest");
    QTest::addColumn<qint64>("highest");
    QTest::addColumn<int>("maxSlices");
    QTest::addColumn<qint64>("minIds");
    // Newest first, "-" where a slice has no lower end and "+" where it has no upper end.
    QTest::addColumn<QString>("slices");
    // The extremes of qint64, for the rows that test spans the type cannot count.
    constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
    constexpr qint64 kHighest = std::numeric_limits<qint64>::max();
    // An empty table, a range too short for two slices of minIds, a request for one slice, or
    // highest below lowest each give one slice open at both ends.
    QTest::newRow("empty table") << qint64(0) << qint64(0) << 4 << qint64(10000) << "-..+";
    QTest::newRow("too short for two")
        << qint64(1) << qint64(19999) << 4 << qint64(10000) << "-..+";
    // 1..20000 with minIds 10000 splits at 10000. The newest slice comes first with no upper end
    // and the oldest last with no lower end, so ids outside the range are still covered.
    QTest::newRow("two") << qint64(1) << qint64(20000) << 4 << qint64(10000) << "10001..+ -..10000";
    // 100000 ids over at most 4 slices make 4 slices of 25000, cut at 25000, 50000 and 75000.
    QTest::newRow("at most the maximum") << qint64(1) << qint64(100000) << 4 << qint64(10000)
                                         << "75001..+ 50001..75000 25001..50000 -..25000";
    QTest::newRow("ids far from 1") << qint64(500001) << qint64(600000) << 4 << qint64(10000)
                                    << "575001..+ 550001..575000 525001..550000 -..525000";
    // 10 ids in 3 slices split as -..4, 5..7 and 8..+: the lowest slice takes the one id left over
    // from 10 / 3.
    QTest::newRow("uneven") << qint64(1) << qint64(10) << 3 << qint64(1) << "8..+ 5..7 -..4";
    QTest::newRow("one asked for") << qint64(1) << qint64(100000) << 1 << qint64(10000) << "-..+";
    QTest::newRow("highest below lowest") << qint64(5) << qint64(3) << 4 << qint64(1) << "-..+";
    // -9..0 is 10 ids, halved at -5 and -4.
    QTest::newRow("negative ids") << qint64(-9) << qint64(0) << 2 << qint64(1) << "-4..+ -..-5";
    // The whole qint64 range is one id more than qint64 can count. The test expects one slice
    // here, and a split between 0 and 1 when the range is one id shorter.
    QTest::newRow("the whole type") << kLowest << kHighest << 2 << qint64(1) << "-..+";
    QTest::newRow("nearly the whole type")
        << kLowest + 1 << kHighest << 2 << qint64(1) << "1..+ -..0";
}

void TestAppDatabase::rowIdSlicesCoverEveryIdOnce() {
    QFETCH(qint64, lowest);
    QFETCH(qint64, highest);
    QFETCH(int, maxSlices);
    QFETCH(qint64, minIds);
    QFETCH(QString, slices);
    QStringList planned;
    // The brace pair fills the planning options: the largest number of slices, then the fewest ids
    // a slice may hold.
    for (const RowIdSlice& slice : planRowIdSlices(lowest, highest, {maxSlices, minIds})) {
        // int64 min as firstId marks a slice open below, and int64 max as lastId one open above.
        const bool open = slice.firstId == std::numeric_limits<std::int64_t>::min();
        const bool endless = slice.lastId == std::numeric_limits<std::int64_t>::max();
        planned << QStringLiteral("%1..%2").arg(
            open ? QStringLiteral("-") : QString::number(slice.firstId),
            endless ? QStringLiteral("+") : QString::number(slice.lastId));
    }
    QCOMPARE(planned.join(u' '), slices);
}

void TestAppDatabase::slicesAreReadOnTheirOwnConnectionsAndFailuresComeBack_data() {
    QTest::addColumn<bool>("inFile");
    QTest::newRow("database file") << true;
    QTest::newRow("database in memory") << false;
}

void TestAppDatabase::slicesAreReadOnTheirOwnConnectionsAndFailuresComeBack() {
    QFETCH(bool, inFile);
    QTemporaryDir dir;
    // ":memory:" opens a private in-memory database that no second connection can reach.
    const QByteArray path = inFile ? QFile::encodeName(dir.filePath("sliced.db")) : ":memory:";
    sqlite3* owner = nullptr;
    // SQLITE_OPEN_NOMUTEX gives the handle no mutex of its own.
    QCOMPARE(sqlite3_open_v2(path.constData(), &owner,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr),
             SQLITE_OK);
    // The guard closes the owner on every way out, including a failed QCOMPARE that returns early.
    const auto closeOwner = qScopeGuard([owner] { sqlite3_close_v2(owner); });
    // An in-memory database cannot use WAL, so in that case the journal mode stays memory.
    executeSql(owner, "PRAGMA journal_mode = WAL");
    executeSql(owner, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
    // Written by the owner and not yet moved out of its log: the readers see it all the same.
    executeSql(owner, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                      "WHERE i < 300) INSERT INTO t SELECT i, 'row ' || i FROM n");

    // 300 ids in 3 slices of 100 each.
    const std::vector<RowIdSlice> slices = planRowIdSlices(1, 300, {3, 1});
    std::vector<std::int64_t> counts(slices.size());
    std::vector<sqlite3*> connections(slices.size());
    // Callbacks may run on several threads at once, so their writes to the shared vectors go under
    // this mutex.
    std::mutex guard;
    // readSlices calls the callback once for each slice index, passing the connection that slice
    // is read on.
    readSlices(owner, int(slices.size()), [&](sqlite3* db, int index) {
        SqliteStatement statement(db, "SELECT count(*) FROM t WHERE id BETWEEN ?1 AND ?2");
        statement.bindInteger(1, slices[std::size_t(index)].firstId);
        statement.bindInteger(2, slices[std::size_t(index)].lastId);
        statement.step();
        const std::lock_guard lock(guard);
        counts[std::size_t(index)] = statement.integer(0);
        connections[std::size_t(index)] = db;
    });
    QCOMPARE(counts, (std::vector<std::int64_t>{100, 100, 100}));
    // Slice 0 is always read on the owner itself.
    QCOMPARE(connections.front(), owner);
    const auto onOwner = std::count(connections.begin(), connections.end(), owner);
    QCOMPARE(onOwner, inFile ? 1 : 3); // with no file every slice is read on the owner

    // The lowest failing slice's failure comes back, once every thread has ended.
    std::atomic<int> ended = 0;
    try {
        // Slice 0 succeeds while slices 1 and 2 throw, and the message that comes back must be the
        // one from slice 1.
        readSlices(owner, 3, [&](sqlite3*, int index) {
            ++ended;
            if (index > 0) {
                throw SqliteError(SQLITE_CORRUPT, QStringLiteral("slice %1").arg(index));
            }
        });
        QFAIL("no failure came back");
    } catch (const SqliteError& failure) {
        QCOMPARE(failure.message(), QStringLiteral("slice 1"));
    }
    // One after the other on the owner, the read stops at the first failure.
    QCOMPARE(ended.load(), inFile ? 3 : 2);
}

// Generates main() with a QCoreApplication and no GUI, and runs every slot of TestAppDatabase.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
