#pragma once

#include <sqlite3.h>

// The schema version this program writes and understands.
inline constexpr int kDatabaseSchemaVersion = 7;

// Creates both tables and the unique index of a new file.
void createRecordingsSchema(sqlite3* db);

// Brings a file of an older version (1 to 6) to the current columns. Columns that are already
// there are left as they are, so running it twice changes nothing.
void upgradeRecordingsSchema(sqlite3* db, int oldVersion);
