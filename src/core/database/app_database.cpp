#include "core/database/app_database.h"

#include "core/database/recordings_schema.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/platform/app_paths.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Another program instance opening the same file waits this long for its lock.
constexpr int kBusyTimeoutMs = 5000;

struct Opened {
    bool alreadyOpen = false;
    int oldVersion = 0;
};

int userVersion(sqlite3* db) {
    SqliteStatement statement(db, "PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

void prepareFolder(const QString& databasePath) {
    const QString folder = QFileInfo(databasePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("Cannot create the database folder"), folder);
    }
}

// Runs on the connection's thread. Nothing is written to a file that is not an SQLite database:
// the version is read before anything else. A file of a later version is used as it is (no step
// runs) and marked with the version this program knows.
int openAndMigrate(sqlite3* db) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    userVersion(db);
    // The journal mode cannot change inside a transaction. WAL keeps readers and the one writer
    // apart; FULL makes every commit survive a power loss.
    SqliteStatement(db, "PRAGMA journal_mode = WAL").run();
    executeSql(db, "PRAGMA synchronous = FULL");

    SqliteTransaction transaction(db);
    // Read again under the write lock: another opener may have migrated the file meanwhile.
    const int version = userVersion(db);
    if (version == 0) {
        createRecordingsSchema(db);
    } else if (version < kDatabaseSchemaVersion) {
        upgradeRecordingsSchema(db, version);
    }
    if (version != kDatabaseSchemaVersion) {
        executeSql(db, "PRAGMA user_version = 7");
    }
    transaction.commit();
    return version;
}

// Another connection switching the file to WAL, or migrating it, can refuse this one without
// waiting for the busy timeout (SQLite does so where waiting could deadlock). Such a refusal is
// retried for as long as the busy timeout would have waited.
int openAndMigrateWhenFree(sqlite3* db) {
    constexpr int kRetryPauseMs = 50;
    for (int waitedMs = 0;; waitedMs += kRetryPauseMs) {
        try {
            return openAndMigrate(db);
        } catch (const SqliteError& e) {
            const int primary = e.code() & 0xFF;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
                waitedMs >= kBusyTimeoutMs) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    }
}

Opened openConnection(sqlite3*& handle, const QString& databasePath) {
    if (handle) {
        return {.alreadyOpen = true};
    }
    prepareFolder(databasePath);
    sqlite3* db = nullptr;
    const QByteArray fileName = QFile::encodeName(databasePath);
    // Only the connection's own thread uses it, so SQLite need not lock it on every call.
    const int opened =
        sqlite3_open_v2(fileName.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (opened != SQLITE_OK) {
            throw SqliteError::of(db);
        }
        sqlite3_extended_result_codes(db, 1);
        const int oldVersion = openAndMigrateWhenFree(db);
        handle = db;
        return {.oldVersion = oldVersion};
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
}

} // namespace

struct AppDatabase::State {
    std::shared_ptr<AppLogger> logger;
    QString databasePath;
    std::shared_ptr<SqliteConnection> connection = std::make_shared<SqliteConnection>();
    std::atomic<bool> open = false;
};

AppDatabase::AppDatabase(std::shared_ptr<AppLogger> logger)
    : AppDatabase(std::move(logger), QString()) {}

AppDatabase::AppDatabase(std::shared_ptr<AppLogger> logger, QString databasePath)
    : logger_(logger)
    , state_(std::make_shared<State>()) {
    state_->logger = std::move(logger);
    state_->databasePath = std::move(databasePath);
}

AppDatabase::~AppDatabase() = default;

QString AppDatabase::defaultDatabasePath() {
    return QDir(applicationSupportDirectory())
        .filePath(QStringLiteral("kelmora/database/kelmora.db"));
}

QCoro::Task<> AppDatabase::initialize() {
    // Resolved here, on the caller's thread, like every other use of the standard folders.
    QString databasePath = state_->databasePath;
    if (databasePath.isEmpty()) {
        databasePath = defaultDatabasePath();
    }
    return open(state_, std::move(databasePath));
}

QCoro::Task<> AppDatabase::open(std::shared_ptr<State> state, QString databasePath) {
    if (state->open) {
        co_return;
    }
    // g++ 12 destroys a capturing lambda twice when it is written inside a co_await expression.
    auto job = [databasePath](sqlite3*& handle) { return openConnection(handle, databasePath); };
    QFuture<Opened> opening = state->connection->submit(std::move(job));
    const Opened opened = co_await opening;
    if (opened.alreadyOpen) {
        co_return;
    }
    if (state->logger && opened.oldVersion > 0 && opened.oldVersion < kDatabaseSchemaVersion) {
        state->logger->warning(QStringLiteral("Database upgrade requested from version %1 to %2")
                                   .arg(opened.oldVersion)
                                   .arg(kDatabaseSchemaVersion));
    }
    state->open = true;
    if (state->logger) {
        state->logger->info(QStringLiteral("SQLite initialized at ") + databasePath);
    }
}

std::shared_ptr<SqliteConnection> AppDatabase::instance() const {
    if (!state_->open) {
        throw StateError(QStringLiteral("Database has not been initialized."));
    }
    return state_->connection;
}
