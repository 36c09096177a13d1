#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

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
    // does nothing when it is open. A failure leaves the database closed and the file as it was.
    virtual QCoro::Task<> initialize();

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
