/*
 * Each RawSqlite owns one sqlite3 handle for its whole life. exec runs statements whose results
 * are not needed, and rows steps one prepared statement and converts each column by the type
 * stored in that row; value, userVersion and columnNames are all built on rows. Any failure to
 * open, prepare or execute ends the test through qFatal.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtTest>

#include <sqlite3.h>

// A second, plain connection to a database file, beside the application's own: builds fixtures
// with SQL and looks at what the application wrote. Failures end the test.
class RawSqlite {
public:
    explicit RawSqlite(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            qFatal("cannot open %s: %s", qPrintable(path), sqlite3_errmsg(db_));
        }
        // Waits up to 5 s for a lock held by the application's connection instead of failing at
        // once with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawSqlite() { sqlite3_close_v2(db_); }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    void exec(const QString& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            // sqlite3_exec's own message comes first, the handle's last error when it gave none;
            // the message is freed before qFatal ends the process.
            const QByteArray text = message ? QByteArray(message) : QByteArray(sqlite3_errmsg(db_));
            sqlite3_free(message);
            qFatal("SQL failed: %s (%s)", text.constData(), qPrintable(sql));
        }
    }

    // Every row of a query; integers as qint64, reals as double, texts as QString, NULL as an
    // invalid QVariant.
    QList<QVariantList> rows(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        // Length -1 reads the SQL up to its terminating NUL; only the first statement in the text
        // is prepared.
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) !=
            SQLITE_OK) {
            qFatal("SQL failed: %s (%s)", sqlite3_errmsg(db_), qPrintable(sql));
        }
        QList<QVariantList> result;
        // The loop ends at the first step result other than SQLITE_ROW.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    row << QVariant::fromValue<qint64>(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    row << sqlite3_column_double(statement, i);
                    break;
                case SQLITE_TEXT:
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                        sqlite3_column_bytes(statement, i));
                    break;
                // Both NULL and BLOB columns come back as an invalid QVariant.
                default:
                    row << QVariant();
                }
            }
            result << row;
        }
        sqlite3_finalize(statement);
        return result;
    }

    QVariant value(const QString& sql) {
        const auto all = rows(sql);
        // The first column of the first row; an invalid QVariant when the query gives no row or no
        // column.
        return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
    }

    int userVersion() { return value(QStringLiteral("PRAGMA user_version")).toInt(); }

    QStringList columnNames(const QString& table) {
        QStringList names;
        // Each table_info row holds the column name at index 1; the table name goes into the SQL
        // as given.
        for (const auto& row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            names << row.at(1).toString();
        }
        return names;
    }

private:
    sqlite3* db_ = nullptr;
};
