#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class AppLogger;
class SqliteConnection;

// The recordings database: the one SQLite connection of the process, its file, the schema at
// version 7 and the upgrade of older files. Created closed at start-up, opened by initialize(),
// then kept open until the process ends.
class AppDatabase {
public:
    // The file in the application's support folder: kelmora/database/kelmora.db.
    explicit AppDatabase(std::shared_ptr<AppLogger> logger);
    // Another file (tests).
    AppDatabase(std::shared_ptr<AppLogger> logger, QString databasePath);
    virtual ~AppDatabase();

    // Opens the file when it is not open yet, creating or upgrading its schema in one transaction;
    // does nothing when it is open. The file and its folder are the owner's alone (0600 in 0700).
    // A file that is not a database or whose pages are damaged is moved aside to a dated name
    // beside it, with its log, and a new one is made. Any other failure leaves the database
    // closed and the file as it was, and is told in Thai (DatabaseOpenError).
    virtual QCoro::Task<> initialize();

    // Where the damaged file was moved when initialize() had to make a new one; none otherwise.
    // The new file is empty: the caller indexes the filed videos again.
    std::optional<QString> setAsidePath() const;
    // Whether the filed videos still wait to be indexed in a file made in place of a damaged one
    // (at this start, or at an earlier one whose indexing failed).
    bool reindexPending() const;
    // The filed videos are indexed again.
    void clearReindexPending();

    // The open connection; fails with StateError("Database has not been initialized.") before a
    // successful initialize().
    std::shared_ptr<SqliteConnection> instance() const;

    // The default place of the file.
    static QString defaultDatabasePath();

protected:
    std::shared_ptr<AppLogger> logger_;

private:
    struct State;
    static QCoro::Task<> open(std::shared_ptr<State> state, QString databasePath);

    // Shared with a running initialize(), which may outlive this object when the start-up gives
    // up waiting for it.
    std::shared_ptr<State> state_;
};
