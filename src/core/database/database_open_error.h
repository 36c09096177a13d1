#pragma once

#include "core/errors/app_error.h"

#include <exception>

// Why the database could not be opened at start, told to the user in Thai: what went wrong, which
// file or folder, and what to do before pressing "ลองใหม่". The SQLite result code stays for the
// log and the tests.
class DatabaseOpenError : public AppError {
public:
    DatabaseOpenError(QString message, int sqliteCode = 0)
        : AppError(std::move(message))
        , sqliteCode_(sqliteCode) {}

    // The extended SQLite result code; 0 when the failure did not come from SQLite.
    int sqliteCode() const { return sqliteCode_; }
    VANTORO_ERROR_CLONE(DatabaseOpenError)

private:
    int sqliteCode_;
};

// The Thai failure for what stopped the opening of the database file `databasePath`.
DatabaseOpenError databaseOpenError(const std::exception_ptr& failure, const QString& databasePath);

// A damaged file that could not be moved out of the way.
DatabaseOpenError damagedDatabaseNotMovedError(const QString& databasePath, const QString& reason);
