#pragma once

#include "features/settings/data/settings_repository.h"

#include <memory>

class AppLogger;
class PreferenceStore;

inline constexpr auto kAppSettingsKey = "app_settings";

// A stored record is read field by field: a member that cannot be read takes its default alone,
// and a record that cannot be read at all gives the defaults. Either way the store's file is kept
// beside it as it was, under a dated name, before anything can replace it.
class SharedPreferencesSettingsRepository : public SettingsRepository {
public:
    SharedPreferencesSettingsRepository(std::shared_ptr<PreferenceStore> store,
                                        std::shared_ptr<AppLogger> logger);

    QCoro::Task<AppSettings> load() override;
    QCoro::Task<AppSettings> save(AppSettings settings) override;
    SettingsReadProblem readProblem() const override { return problem_; }

private:
    std::shared_ptr<PreferenceStore> store_;
    std::shared_ptr<AppLogger> logger_;
    SettingsReadProblem problem_;
};
