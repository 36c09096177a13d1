#pragma once

#include "core/errors/app_error.h"

#include <sqlite3.h>

// A failure reported by SQLite: its result code and its own message, passed on unchanged.
class SqliteError : public AppError {
public:
    SqliteError(int code, QString message)
        : AppError(std::move(message))
        , code_(code) {}

    // The extended result code (SQLITE_CONSTRAINT_UNIQUE, SQLITE_NOTADB, ...).
    int code() const { return code_; }
    QString displayText() const override {
        return QStringLiteral("SqliteException(%1): %2").arg(code_).arg(message());
    }
    VANTORO_ERROR_CLONE(SqliteError)

    // The last error of a connection.
    static SqliteError of(sqlite3* db) {
        return SqliteError(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM,
                           db ? QString::fromUtf8(sqlite3_errmsg(db))
                              : QStringLiteral("out of memory"));
    }

private:
    int code_;
};
