/*
 * Wraps SQLite's prepare, bind, step and column calls, and turns every failure into a thrown
 * SqliteError built from the connection's last error. executeSql runs SQL text that has no
 * parameters. SqliteTransaction uses it for BEGIN IMMEDIATE and COMMIT, and rolls back in its
 * destructor when commit was not reached.
 */
#include "core/database/sqlite_statement.h"

#include "core/database/sqlite_error.h"

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
    : db_(db) {
    if (sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        // Captured before finalizing, so the error thrown is the prepare's own.
        const SqliteError failure = SqliteError::of(db_);
        // A failed prepare leaves statement_ null, and finalizing null does nothing.
        sqlite3_finalize(statement_);
        throw failure;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::check(int result) const {
    if (result != SQLITE_OK) {
        throw SqliteError::of(db_);
    }
}

void SqliteStatement::bindText(int position, const QString& text) {
    // A null QString binds NULL, while an empty non-null one binds ''.
    if (text.isNull()) {
        bindNull(position);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed when this method
    // returns.
    check(sqlite3_bind_text64(statement_, position, utf8.constData(),
                              static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

void SqliteStatement::bindText(int position, const std::optional<QString>& text) {
    if (!text) {
        bindNull(position);
        return;
    }
    // An empty text that is present stays an empty text, not NULL.
    bindText(position, text->isNull() ? QStringLiteral("") : *text);
}

void SqliteStatement::bindInteger(int position, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, position, value));
}

void SqliteStatement::bindInteger(int position, const std::optional<std::int64_t>& value) {
    if (!value) {
        bindNull(position);
        return;
    }
    bindInteger(position, *value);
}

void SqliteStatement::bindReal(int position, double value) {
    check(sqlite3_bind_double(statement_, position, value));
}

void SqliteStatement::bindReal(int position, const std::optional<double>& value) {
    if (!value) {
        bindNull(position);
        return;
    }
    bindReal(position, *value);
}

void SqliteStatement::bindNull(int position) {
    check(sqlite3_bind_null(statement_, position));
}

// Any result other than ROW or DONE, such as BUSY or a constraint failure, throws with the
// connection's message.
bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    throw SqliteError::of(db_);
}

// Steps until DONE and discards any rows.
void SqliteStatement::run() {
    while (step()) {
    }
}

// The text is fetched before the byte count, so the count is of the UTF-8 form.
QString SqliteStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return QString::fromUtf8(bytes, size);
}

// Points into SQLite's memory: valid only until the next step, reset or finalize.
QByteArrayView SqliteStatement::textBytes(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
}

void executeSql(sqlite3* db, const char* sql) {
    char* message = nullptr;
    // sqlite3_exec runs each statement of the text in turn, and the first failure stops it.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db);
        const int systemError = sqlite3_system_errno(db);
        const QString text =
            message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
        // Freed before the throw; text already holds a copy.
        sqlite3_free(message);
        throw SqliteError(code, text, systemError);
    }
}

SqliteTransaction::SqliteTransaction(sqlite3* db)
    : db_(db) {
    // IMMEDIATE takes the write lock at once, so a database busy with another writer fails here
    // rather than at the first write.
    executeSql(db_, "BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // Also true when commit() threw, so a failed COMMIT is rolled back as well.
    if (open_) {
        // Nothing to report here: the failure that brought us here is already on its way.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteTransaction::commit() {
    executeSql(db_, "COMMIT");
    // Cleared only after COMMIT has succeeded.
    open_ = false;
}
