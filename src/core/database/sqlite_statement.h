#pragma once

#include <QByteArrayView>
#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <optional>

// One prepared statement. Values are always bound, never written into the SQL text. Every failure
// throws SqliteError with SQLite's own message.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Positions start at 1. A null QString or an empty optional binds NULL.
    void bindText(int position, const QString& text);
    void bindText(int position, const std::optional<QString>& text);
    void bindInteger(int position, std::int64_t value);
    void bindInteger(int position, const std::optional<std::int64_t>& value);
    void bindReal(int position, double value);
    void bindReal(int position, const std::optional<double>& value);
    void bindNull(int position);

    // Moves to the next row; false when there is none left.
    bool step();
    // Runs a statement that gives no rows to its end.
    void run();
    // Makes a statement that ran ready to run again; the values bound stay until bound anew.
    void reset() { sqlite3_reset(statement_); }

    int columnType(int column) const { return sqlite3_column_type(statement_, column); }
    bool isNull(int column) const { return columnType(column) == SQLITE_NULL; }
    QString text(int column) const;
    // The column's UTF-8 text, valid until the next step.
    QByteArrayView textBytes(int column) const;
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    // The column's value for the sqlite3_value functions, valid until the next step. Reading a
    // value this way costs one call into the statement for all the questions asked of it.
    sqlite3_value* value(int column) const { return sqlite3_column_value(statement_, column); }

private:
    void check(int result) const;

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Runs fixed SQL text that has no values (schema statements, pragmas, transaction control).
void executeSql(sqlite3* db, const char* sql);

// An immediate write transaction: committed by commit(), rolled back when left without it.
class SqliteTransaction {
public:
    explicit SqliteTransaction(sqlite3* db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    sqlite3* db_;
    bool open_ = true;
};
