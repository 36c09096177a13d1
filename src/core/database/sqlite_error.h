#pragma once

#include "core/errors/app_error.h"

#include <sqlite3.h>

#include <cerrno>

// A failure reported by SQLite: its result code and its own message, passed on unchanged.
class SqliteError : public AppError {
public:
    SqliteError(int code, QString message, int systemError = 0)
        : AppError(std::move(message))
        , code_(code)
        , systemError_(systemError) {}

    // The extended result code (SQLITE_CONSTRAINT_UNIQUE, SQLITE_NOTADB, ...).
    int code() const { return code_; }
    // The system's error number behind an input/output failure (ENOSPC, EIO, ...); 0 when none
    // was known.
    int systemError() const { return systemError_; }
    // The disk of the database's file is full: SQLite says so, or a write failed for want of
    // space.
    bool diskFull() const {
        return (code_ & 0xFF) == SQLITE_FULL || systemError_ == ENOSPC || systemError_ == EDQUOT;
    }
    QString displayText() const override {
        return QStringLiteral("SqliteException(%1): %2").arg(code_).arg(message());
    }
    VANTORO_ERROR_CLONE(SqliteError)

    // The last error of a connection.
    static SqliteError of(sqlite3* db) {
        return SqliteError(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM,
                           db ? QString::fromUtf8(sqlite3_errmsg(db))
                              : QStringLiteral("out of memory"),
                           db ? sqlite3_system_errno(db) : 0);
    }

private:
    int code_;
    int systemError_ = 0;
};
