/*
 * Keeps the whole account list as one text entry of the preference store and produces the stored
 * form of passwords. initialize puts a single built-in administrator into the store only when that
 * entry is absent. loadUsers and saveUsers read and replace the entire entry. createUser pairs a
 * fresh salt with hashPassword, so its hash matches what a sign-in later computes from the same
 * salt and password.
 */
#include "features/auth/data/shared_preferences_user_repository.h"

#include "core/config/build_settings.h"
#include "core/errors/app_error.h"
#include "core/preferences/preference_store.h"

#include <QUuid>

#include <openssl/evp.h>

namespace {

QString usersKey() {
    return QString::fromLatin1(kUsersKey);
}

// The build's configured value; it is never logged or shown.
QString initialAdministratorPassword() {
    return builtInInitialAdminPassword();
}

QString newSalt() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

SharedPreferencesUserRepository::SharedPreferencesUserRepository(
    std::shared_ptr<PreferenceStore> store)
    : store_(std::move(store)) {}

QCoro::Task<> SharedPreferencesUserRepository::initialize() {
    // Only a missing list: a stored "[]" is a list without users and stays so.
    if (store_->contains(usersKey())) {
        co_return;
    }
    // The seed account gets every permission. A present but empty text is not a missing key, so it
    // is not seeded, and loadUsers reads it as no users.
    QList<UserAccount> users{createUser(allAppPermissions())};
    co_await saveUsers(std::move(users));
}

QCoro::Task<QList<UserAccount>> SharedPreferencesUserRepository::loadUsers() {
    const std::optional<QString> stored = store_->readText(usersKey());
    if (!stored || stored->isEmpty()) {
        co_return QList<UserAccount>{};
    }
    co_return userAccountsFromStoredText(*stored);
}

QCoro::Task<> SharedPreferencesUserRepository::saveUsers(QList<UserAccount> users) {
    Json list = Json::array();
    for (const UserAccount& user : users) {
        list.push_back(user.toJson());
    }
    co_await store_->writeText(usersKey(), dumpCompact(list));
}

QString SharedPreferencesUserRepository::hashPassword(const QString& password,
                                                      const QString& salt) const {
    // For salt "s" and password "p", the hashed bytes are the UTF-8 of "s:p". SHA-256 fills 32 of
    // the digest's bytes, and toHex turns them into 64 lower-case hexadecimal characters.
    const QByteArray text = (salt + u':' + password).toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (EVP_Digest(text.constData(), static_cast<size_t>(text.size()), digest, &digestSize,
                   EVP_sha256(), nullptr) != 1) {
        throw StateError(QStringLiteral("SHA-256 is not available"));
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(digestSize))
            .toHex());
}

UserAccount SharedPreferencesUserRepository::createUser(AppPermissionSet permissions) const {
    UserAccount account;
    account.username = QString::fromLatin1(kBuiltInAdministratorName);
    // Each call makes a new UUID text, so two calls give different salts and therefore different
    // hashes for the same initial password.
    account.passwordSalt = newSalt();
    account.passwordHash = hashPassword(initialAdministratorPassword(), account.passwordSalt);
    account.permissions = std::move(permissions);
    return account;
}
