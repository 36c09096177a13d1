#include "features/auth/presentation/auth_controller.h"

#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/logging/app_logger.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preference_write_error.h"
#include "features/auth/data/user_repository.h"

#include <QDateTime>
#include <QPointer>

#include <cerrno>
#include <exception>
#include <vector>

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Waits for every task, then fails with the first failure, so that no write is left running
// unobserved when one of them fails.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks) {
    std::exception_ptr firstFailure;
    for (auto& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

bool sameNameIgnoringCase(const QString& left, const QString& right) {
    return left.toLower() == right.toLower();
}

// Why the preference file could not take the remembered sign-in, without its path: the system's
// reason named in Thai where there is one.
QString notRememberedReason(const std::exception_ptr& failure) {
    const QString general = QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ");
    try {
        std::rethrow_exception(failure);
    } catch (const PreferenceWriteError& error) {
        if (!error.reason().isEmpty()) {
            return general + QStringLiteral(": ") + error.reason();
        }
    } catch (const FileSystemError& error) {
        const QString named = withSystemErrorName(error.message());
        if (named != error.message()) {
            return general + QStringLiteral(": ") + named;
        }
        if (error.problem() == FileSystemProblem::noSpace) {
            return general + QStringLiteral(": ") + systemErrorText(ENOSPC);
        }
    } catch (...) {
    }
    return general;
}

} // namespace

QString signInMemoryNotice(SignInMemoryFailure what, const std::exception_ptr& failure) {
    if (what == SignInMemoryFailure::notForgotten) {
        // The file keeps the earlier sign-in; a sign-out tries the removal again.
        return QString::fromUtf8(kSignInNotForgottenPrefix) + notRememberedReason(failure) +
               QStringLiteral(" เมื่อเปิดโปรแกรมครั้งหน้าอาจเข้าสู่ระบบให้เองโดยไม่ถามรหัสผ่าน "
                              "กรุณาออกจากระบบอีกครั้งเมื่อแก้ไขแล้ว");
    }
    return QString::fromUtf8(kSignInNotRememberedPrefix) + notRememberedReason(failure) +
           QStringLiteral(" ครั้งหน้ากรุณาเข้าสู่ระบบด้วยรหัสผ่านอีกครั้ง");
}

AuthController::AuthController(std::shared_ptr<UserRepository> users,
                               std::shared_ptr<PreferenceStore> store,
                               std::shared_ptr<AppLogger> logger, Clock clock, Notice notice)
    : StateNotifier<AuthState>(AuthState{})
    , users_(std::move(users))
    , store_(std::move(store))
    , logger_(std::move(logger))
    , clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
    , notice_(std::move(notice)) {
    launch(initialize());
}

QCoro::Task<> AuthController::initialize() {
    QPointer<AuthController> self(this);
    std::optional<UserAccount> restored;
    try {
        co_await users_->initialize();
        if (!self) {
            co_return;
        }
        restored = co_await restoreRememberedUser();
        if (!self) {
            co_return;
        }
    } catch (...) {
        if (!self) {
            co_return;
        }
        // The first screen waits for the restore; whatever went wrong, it must end, signed out.
        // The remembered keys stay as they are.
        logger_->error(QStringLiteral("The remembered sign-in could not be restored"),
                       std::current_exception());
        restored.reset();
    }
    const bool wasRestored = restored.has_value();
    publish(AuthState{.initialized = true,
                      .currentUser = std::move(restored),
                      .restoredFromRememberedLogin = wasRestored});
}

QCoro::Task<std::optional<UserAccount>> AuthController::restoreRememberedUser() {
    QPointer<AuthController> self(this);
    const auto username = store_->readText(key(kRememberedUsernameKey));
    const auto hash = store_->readText(key(kRememberedUserHashKey));
    const auto until = store_->readInteger(key(kRememberedUntilKey));
    if (!username || username->isEmpty() || !hash || hash->isEmpty() || !until) {
        co_return std::nullopt;
    }
    if (clock_() >= *until) {
        co_await clearRememberedUser();
        co_return std::nullopt;
    }
    const QList<UserAccount> accounts = co_await users_->loadUsers();
    if (!self) {
        co_return std::nullopt;
    }
    for (const UserAccount& account : accounts) {
        if (sameNameIgnoringCase(account.username, *username) && account.passwordHash == *hash) {
            co_return account;
        }
    }
    // Renamed, deleted, or its password changed since it was remembered.
    co_await clearRememberedUser();
    co_return std::nullopt;
}

QCoro::Task<bool> AuthController::signIn(QString username, QString password, SignInMemory memory) {
    QPointer<AuthController> self(this);
    const QString name = username.trimmed();
    const QList<UserAccount> accounts = co_await users_->loadUsers();
    if (!self) {
        co_return false;
    }
    // Accounts whose names differ only in case are all tried, in stored order.
    std::optional<UserAccount> match;
    for (const UserAccount& account : accounts) {
        if (sameNameIgnoringCase(account.username, name) &&
            users_->hashPassword(password, account.passwordSalt) == account.passwordHash) {
            match = account;
            break;
        }
    }
    if (!match) {
        publish(AuthState{.initialized = state().initialized,
                          .errorMessage = QString::fromUtf8(kSignInRefusedMessage),
                          .restoredFromRememberedLogin = state().restoredFromRememberedLogin});
        co_return false;
    }
    // The packer signs in whether or not the preference file takes what this sign-in remembers
    // or forgets: a full or read-only preference folder must not keep the station from
    // recording.
    std::exception_ptr memoryFailure;
    try {
        if (memory == SignInMemory::Remember) {
            co_await saveRememberedUser(*match);
        } else {
            co_await clearRememberedUser();
        }
    } catch (...) {
        memoryFailure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    publish(AuthState{.initialized = true, .currentUser = std::move(match)});
    if (memoryFailure) {
        logger_->error(memory == SignInMemory::Remember
                           ? QStringLiteral("The sign-in could not be remembered")
                           : QStringLiteral("The earlier remembered sign-in could not be removed"),
                       memoryFailure);
        if (notice_) {
            notice_(signInMemoryNotice(memory == SignInMemory::Remember
                                           ? SignInMemoryFailure::notRemembered
                                           : SignInMemoryFailure::notForgotten,
                                       memoryFailure));
        }
    }
    co_return true;
}

QCoro::Task<> AuthController::signOut() {
    publish(AuthState{.initialized = true});
    std::shared_ptr<AppLogger> logger = logger_;
    try {
        co_await clearRememberedUser();
    } catch (...) {
        // Left on disk, it would sign this user in without a password at the next start. The
        // keys are already gone from memory, so every later write of the store retries.
        logger->error(QStringLiteral("The remembered sign-in could not be removed at sign-out"),
                      std::current_exception());
        throw;
    }
}

void AuthController::refreshCurrentUser(const UserAccount& account) {
    const auto& current = state().currentUser;
    if (!current || current->username != account.username) {
        return;
    }
    publish(AuthState{.initialized = true,
                      .currentUser = account,
                      .restoredFromRememberedLogin = state().restoredFromRememberedLogin});
}

QCoro::Task<> AuthController::saveRememberedUser(UserAccount account) {
    QPointer<AuthController> self(this);
    const qint64 until = clock_() + kRememberedLoginDurationMs;
    std::vector<QCoro::Task<>> writes;
    writes.push_back(store_->writeText(key(kRememberedUsernameKey), account.username));
    writes.push_back(store_->writeText(key(kRememberedUserHashKey), account.passwordHash));
    writes.push_back(store_->writeInteger(key(kRememberedUntilKey), until));
    co_await awaitAll(std::move(writes));
    if (self) {
        // The store writes whole snapshots, so an earlier failed removal has reached the disk too.
        removalPending_ = false;
    }
}

QCoro::Task<> AuthController::clearRememberedUser() {
    QPointer<AuthController> self(this);
    const QString keys[] = {key(kRememberedUsernameKey), key(kRememberedUserHashKey),
                            key(kRememberedUntilKey)};
    bool anyStored = false;
    for (const QString& name : keys) {
        anyStored = anyStored || store_->contains(name);
    }
    // Nothing remembered counts as removed, unless an earlier removal never reached the disk.
    if (!anyStored && !removalPending_) {
        co_return;
    }
    removalPending_ = true;
    std::vector<QCoro::Task<>> removals;
    for (const QString& name : keys) {
        removals.push_back(store_->remove(name));
    }
    co_await awaitAll(std::move(removals));
    if (self) {
        removalPending_ = false;
    }
}
