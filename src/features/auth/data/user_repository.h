#pragma once

#include "features/auth/domain/user_account.h"

#include <QCoroTask>
#include <QList>

// The stored list of local accounts.
class UserRepository {
public:
    virtual ~UserRepository() = default;

    // Creates the built-in administrator when no user list is stored at all. A stored empty list
    // stays empty.
    virtual QCoro::Task<> initialize() = 0;
    // The stored accounts in stored order. Fails with FormatError when the list is not JSON, not a
    // list, or holds one malformed account; never gives a partial list.
    virtual QCoro::Task<QList<UserAccount>> loadUsers() = 0;
    // Replaces the whole stored list; done once the store has taken it.
    virtual QCoro::Task<> saveUsers(QList<UserAccount> users) = 0;
    // Lower-case hexadecimal SHA-256 of the UTF-8 text salt + ":" + password.
    virtual QString hashPassword(const QString& password, const QString& salt) const = 0;
    // The built-in administrator "admin" with these permissions, a new salt and the initial
    // password of this build. Stores nothing.
    virtual UserAccount createUser(AppPermissionSet permissions) const = 0;
};
