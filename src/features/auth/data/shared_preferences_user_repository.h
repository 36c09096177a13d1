#pragma once

#include "features/auth/data/user_repository.h"

#include <memory>

class PreferenceStore;

class SharedPreferencesUserRepository : public UserRepository {
public:
    explicit SharedPreferencesUserRepository(std::shared_ptr<PreferenceStore> store);

    QCoro::Task<> initialize() override;

private:
    std::shared_ptr<PreferenceStore> store_;
};
