/*
 * Declares the preference-store user repository and the two fixed texts it depends on: the store
 * key under which the whole account list is kept, and the name given to the built-in administrator
 * that createUser builds.
 */
#pragma once

#include "features/auth/data/user_repository.h"

#include <memory>

class PreferenceStore;

inline constexpr auto kUsersKey = "app_users_v1";
inline constexpr auto kBuiltInAdministratorName = "admin";

// The user list as one compact JSON array in the preference store.
class SharedPreferencesUserRepository : public UserRepository {
public:
    explicit SharedPreferencesUserRepository(std::shared_ptr<PreferenceStore> store);

    QCoro::Task<> initialize() override;
    QCoro::Task<QList<UserAccount>> loadUsers() override;
    QCoro::Task<> saveUsers(QList<UserAccount> users) override;
    QString hashPassword(const QString& password, const QString& salt) const override;
    UserAccount createUser(AppPermissionSet permissions) const override;

private:
    std::shared_ptr<PreferenceStore> store_;
};
