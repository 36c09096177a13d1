/*
 * Creates the tables of a new database file and brings older files up to the current columns. A
 * new file gets everything at once from the CREATE statements. An older file is upgraded by
 * walking kAddedColumns and adding each column its version lacked, after checking the live table,
 * so a repeated upgrade changes nothing. All SQL goes through executeSql, so the first failure
 * throws SqliteError and the remaining steps are not run.
 */
#include "core/database/recordings_schema.h"

#include "core/database/sqlite_statement.h"

#include <string>

namespace {

constexpr const char* kCreateAppSettings = R"(CREATE TABLE app_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at TEXT NOT NULL
))";

// Already holds every column that kAddedColumns adds, so a file made by createRecordingsSchema
// needs no upgrade step after it.
constexpr const char* kCreateRecordings = R"(CREATE TABLE recordings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL,
  tracking_number TEXT NOT NULL,
  order_number TEXT,
  order_source TEXT,
  file_name TEXT,
  local_path TEXT,
  started_at TEXT,
  finished_at TEXT,
  duration_seconds INTEGER,
  resolution_width INTEGER,
  resolution_height INTEGER,
  fps INTEGER,
  video_codec TEXT,
  audio_codec TEXT,
  audio_enabled INTEGER NOT NULL DEFAULT 0,
  camera_id TEXT,
  camera_name TEXT,
  microphone_id TEXT,
  microphone_name TEXT,
  file_size INTEGER,
  sha256 TEXT,
  recording_status TEXT NOT NULL,
  is_returned INTEGER NOT NULL DEFAULT 0,
  sync_status TEXT NOT NULL DEFAULT 'localOnly',
  sync_progress REAL,
  sync_error TEXT,
  drive_file_id TEXT,
  drive_url TEXT,
  share_url TEXT,
  uploaded_at TEXT,
  google_account_email TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted_at TEXT,
  weight_value REAL,
  weight_unit TEXT,
  weight_measured_at TEXT,
  compressed_path TEXT,
  compressed_size INTEGER,
  compression_status TEXT NOT NULL DEFAULT 'none',
  compressed_at TEXT
))";

constexpr const char* kCreateUuidIndex =
    "CREATE UNIQUE INDEX recordings_uuid_index ON recordings(uuid)";

// A file of version v gets the column when v < beforeVersion: a version-4 file gets the version 5,
// 6 and 7 columns, but not weight_value or is_returned.
struct AddedColumn {
    int beforeVersion; // added to files older than this version
    const char* name;
    const char* declaration;
};

// In the order the versions introduced them; an upgraded file gets them at the end of the table.
constexpr AddedColumn kAddedColumns[] = {
    {3, "weight_value", "REAL"},
    {3, "weight_unit", "TEXT"},
    {3, "weight_measured_at", "TEXT"},
    {4, "is_returned", "INTEGER NOT NULL DEFAULT 0"},
    {5, "compressed_path", "TEXT"},
    {5, "compressed_size", "INTEGER"},
    {5, "compression_status", "TEXT NOT NULL DEFAULT 'none'"},
    {5, "compressed_at", "TEXT"},
    {6, "sync_progress", "REAL"},
    {6, "sync_error", "TEXT"},
    {6, "drive_file_id", "TEXT"},
    {6, "drive_url", "TEXT"},
    {6, "share_url", "TEXT"},
    {6, "uploaded_at", "TEXT"},
    {7, "google_account_email", "TEXT"},
};

// Reads the table's columns afresh on each call, so a column added earlier in the same upgrade is
// seen. Names are compared exactly, case included.
bool hasColumn(sqlite3* db, const char* name) {
    SqliteStatement columns(db, "SELECT name FROM pragma_table_info('recordings')");
    const QString wanted = QString::fromUtf8(name);
    while (columns.step()) {
        if (columns.text(0) == wanted) {
            return true;
        }
    }
    return false;
}

void addColumnIfMissing(sqlite3* db, const AddedColumn& column) {
    if (hasColumn(db, column.name)) {
        return;
    }
    // Both parts are constants of this file; SQL cannot bind names or declarations.
    const std::string sql =
        std::string("ALTER TABLE recordings ADD COLUMN ") + column.name + " " + column.declaration;
    executeSql(db, sql.c_str());
}

} // namespace

void createRecordingsSchema(sqlite3* db) {
    executeSql(db, kCreateAppSettings);
    executeSql(db, kCreateRecordings);
    executeSql(db, kCreateUuidIndex);
}

// The version test skips columns the file already has. addColumnIfMissing still checks, so a file
// whose stored version lags behind its columns does not fail on a duplicate column.
void upgradeRecordingsSchema(sqlite3* db, int oldVersion) {
    // IF NOT EXISTS leaves an index that is already there alone. If two rows share a uuid, the
    // CREATE fails and throws before any column is added.
    if (oldVersion < 2) {
        executeSql(db,
                   "CREATE UNIQUE INDEX IF NOT EXISTS recordings_uuid_index ON recordings(uuid)");
    }
    for (const AddedColumn& column : kAddedColumns) {
        if (oldVersion < column.beforeVersion) {
            addColumnIfMissing(db, column);
        }
    }
}
