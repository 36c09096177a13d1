#pragma once

#include "features/settings/data/settings_repository.h"

#include <memory>

class AppLogger;
class PreferenceStore;

inline constexpr auto kAppSettingsKey = "app_settings";

class SharedPreferencesSettingsRepository : public SettingsRepository {
public:
    SharedPreferencesSettingsRepository(std::shared_ptr<PreferenceStore> store,
                                        std::shared_ptr<AppLogger> logger);

    QCoro::Task<AppSettings> load() override;
    QCoro::Task<AppSettings> save(AppSettings settings) override;

private:
    std::shared_ptr<PreferenceStore> store_;
    std::shared_ptr<AppLogger> logger_;
};
