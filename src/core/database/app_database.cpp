#include "core/database/app_database.h"

#include "core/database/database_open_error.h"
#include "core/database/recordings_schema.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/platform/app_paths.h"
#include "core/storage/file_transfer.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another program instance opening the same file waits this long for its lock.
constexpr int kBusyTimeoutMs = 5000;

struct Opened {
    bool alreadyOpen = false;
    int oldVersion = 0;
    // Where a damaged file was moved before a new one was made, and what SQLite found wrong.
    std::optional<QString> setAsidePath;
    QString damage;
};

// The files SQLite keeps for one database: the file itself, its write-ahead log and the log's
// shared index. They are moved together: a log left beside a new file would be played into it.
const std::array<QString, 3> kFileSuffixes = {QString(), QStringLiteral("-wal"),
                                              QStringLiteral("-shm")};

int userVersion(sqlite3* db) {
    SqliteStatement statement(db, "PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

// The file holds Drive links and the Google account: its folder is the owner's alone.
void prepareFolder(const QString& databasePath) {
    const QString folder = QFileInfo(databasePath).absolutePath();
    // Made as the day folders are, each new level's parent flushed after it: a power cut must not
    // take the folder away from under a database that was already written into it.
    try {
        makeFoldersDurably(folder);
    } catch (const FileSystemError& error) {
        throw FileSystemError(QStringLiteral("Cannot create the database folder: ") +
                                  error.message(),
                              folder, error.problem());
    }
    if (!QFileInfo(folder).isDir()) {
        throw FileSystemError(QStringLiteral("Cannot create the database folder"), folder);
    }
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
}

// The file is made readable by its owner only before SQLite first opens it; SQLite gives its log
// and the log's index the file's own mode. Files of earlier versions lose what others could read;
// the owner's bits are left as they are, so a file made read-only stays read-only.
void keepFilesPrivate(const QString& databasePath) {
    const QByteArray file = QFile::encodeName(databasePath);
    const int made = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) {
        ::close(made);
    }
    for (const QString& suffix : kFileSuffixes) {
        const QByteArray name = QFile::encodeName(databasePath + suffix);
        struct stat status {};
        if (::lstat(name.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            ::chmod(name.constData(), status.st_mode & S_IRWXU);
        }
    }
}

// A file SQLite cannot read as a database, or whose pages contradict each other. A file that is
// busy, locked, read-only or on a failing disk is none of these: it is left where it is.
bool isDamage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool anyFileExists(const QString& databasePath) {
    return std::any_of(kFileSuffixes.cbegin(), kFileSuffixes.cend(), [&](const QString& suffix) {
        return QFileInfo::exists(databasePath + suffix);
    });
}

// Moves a damaged file, with its log and the log's index, to a dated name beside it
// ("kelmora-damaged-20250131-140509.db"), where it is kept. Gives the new name of the file.
QString moveAside(const QString& databasePath) {
    const QFileInfo info(databasePath);
    const QString stamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString target;
    for (int n = 1;; ++n) {
        target = info.dir().filePath(info.completeBaseName() + QStringLiteral("-damaged-") + stamp +
                                     (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + suffix);
        if (!anyFileExists(target)) {
            break;
        }
    }
    QStringList moved;
    for (const QString& fileSuffix : kFileSuffixes) {
        const QByteArray from = QFile::encodeName(databasePath + fileSuffix);
        const QByteArray to = QFile::encodeName(target + fileSuffix);
        if (::access(from.constData(), F_OK) != 0 && errno == ENOENT) {
            continue;
        }
        if (::rename(from.constData(), to.constData()) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            // All or nothing: a log must never stay beside a file it does not belong to.
            for (const QString& back : moved) {
                ::rename(QFile::encodeName(target + back).constData(),
                         QFile::encodeName(databasePath + back).constData());
            }
            throw damagedDatabaseNotMovedError(databasePath, reason);
        }
        moved << fileSuffix;
    }
    return target;
}

// A whole-file check of the pages at every start: a file cut short or overwritten in its middle
// opens without complaint and fails only when the damaged page is read. It reads every page once
// (about 0.2 s for 100000 recordings), and the list of recordings reads them next anyway.
void checkPages(sqlite3* db) {
    SqliteStatement check(db, "PRAGMA quick_check(1)");
    const QString verdict = check.step() ? check.text(0) : QString();
    if (verdict != QStringLiteral("ok")) {
        throw SqliteError(SQLITE_CORRUPT, QStringLiteral("quick_check: ") + verdict);
    }
}

// Runs on the connection's thread. Nothing is written to a file that is not an SQLite database:
// the version is read before anything else. A file of a later version is used as it is (no step
// runs) and marked with the version this program knows.
int openAndMigrate(sqlite3* db) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    userVersion(db);
    checkPages(db);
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
// The time counts from the first try, busy waits included: a file that another program keeps
// locked fails after the busy timeout, not after a hundred of them.
int openAndMigrateWhenFree(sqlite3* db) {
    constexpr auto kRetryPause = std::chrono::milliseconds(50);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            return openAndMigrate(db);
        } catch (const SqliteError& e) {
            const int primary = e.code() & 0xFF;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
                std::chrono::steady_clock::now() >= deadline) {
                throw;
            }
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

sqlite3* openFile(const QString& databasePath, int& oldVersion) {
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
        // Closing a connection after a failed check must not write the log into a damaged file
        // (SQLite checkpoints and empties the log on close): the files are kept as they were.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        oldVersion = openAndMigrateWhenFree(db);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        return db;
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
}

QString reindexMarkerPath(const QString& databasePath) {
    return databasePath + QStringLiteral("-reindex");
}

// One opening at a time in the process: a start-up attempt given up on may still be opening the
// file when the next one begins, and must not move aside the new file that one has just made.
std::mutex& openingMutex() {
    static std::mutex mutex;
    return mutex;
}

Opened openConnection(sqlite3*& handle, const QString& databasePath) {
    if (handle) {
        return {.alreadyOpen = true};
    }
    std::lock_guard lock(openingMutex());
    try {
        prepareFolder(databasePath);
        keepFilesPrivate(databasePath);
        Opened opened;
        try {
            handle = openFile(databasePath, opened.oldVersion);
            return opened;
        } catch (const SqliteError& e) {
            if (!isDamage(e.code())) {
                throw;
            }
            opened.damage = QStringLiteral("SQLite %1: %2").arg(e.code()).arg(e.message());
        }
        opened.setAsidePath = moveAside(databasePath);
        // Kept until the filed videos are indexed again, at this start or, when that fails, at
        // a later one.
        QFile marker(reindexMarkerPath(databasePath));
        if (marker.open(QIODevice::WriteOnly)) {
            marker.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        keepFilesPrivate(databasePath);
        handle = openFile(databasePath, opened.oldVersion);
        return opened;
    } catch (...) {
        throw databaseOpenError(std::current_exception(), databasePath);
    }
}

} // namespace

struct AppDatabase::State {
    std::shared_ptr<AppLogger> logger;
    QString databasePath;
    std::shared_ptr<SqliteConnection> connection = std::make_shared<SqliteConnection>();
    std::atomic<bool> open = false;
    // Written before `open` is set, read only after.
    std::optional<QString> setAsidePath;
    QString openedPath;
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
    if (opened.setAsidePath) {
        state->setAsidePath = opened.setAsidePath;
        if (state->logger) {
            state->logger->warning(QStringLiteral("The database file was damaged (%1): moved "
                                                  "aside to %2, a new one was made")
                                       .arg(opened.damage, *opened.setAsidePath));
        }
    }
    if (state->logger && opened.oldVersion > 0 && opened.oldVersion < kDatabaseSchemaVersion) {
        state->logger->warning(QStringLiteral("Database upgrade requested from version %1 to %2")
                                   .arg(opened.oldVersion)
                                   .arg(kDatabaseSchemaVersion));
    }
    state->openedPath = databasePath;
    state->open = true;
    if (state->logger) {
        state->logger->info(QStringLiteral("SQLite initialized at ") + databasePath);
    }
}

std::optional<QString> AppDatabase::setAsidePath() const {
    return state_->open ? state_->setAsidePath : std::nullopt;
}

bool AppDatabase::reindexPending() const {
    return state_->open && QFileInfo::exists(reindexMarkerPath(state_->openedPath));
}

void AppDatabase::clearReindexPending() {
    if (state_->open) {
        QFile::remove(reindexMarkerPath(state_->openedPath));
    }
}

std::shared_ptr<SqliteConnection> AppDatabase::instance() const {
    if (!state_->open) {
        throw StateError(QStringLiteral("Database has not been initialized."));
    }
    return state_->connection;
}
