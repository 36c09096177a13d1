#include "features/auth/data/shared_preferences_user_repository.h"

#include "core/preferences/preference_store.h"

SharedPreferencesUserRepository::SharedPreferencesUserRepository(
    std::shared_ptr<PreferenceStore> store)
    : store_(std::move(store)) {}

// The user list and the built-in administrator join here with the local accounts.
QCoro::Task<> SharedPreferencesUserRepository::initialize() {
    co_return;
}
