#pragma once

#include "features/settings/data/settings_repository.h"

// Keeps the settings in memory and counts the saves.
class MemorySettingsRepository : public SettingsRepository {
public:
    explicit MemorySettingsRepository(AppSettings stored = {})
        : stored_(std::move(stored)) {}

    // g++ 12 moves from a member named in co_return: hand back a copy.
    QCoro::Task<AppSettings> load() override {
        AppSettings stored = stored_;
        co_return stored;
    }
    QCoro::Task<AppSettings> save(AppSettings settings) override {
        ++saves;
        stored_ = settings;
        AppSettings saved = stored_;
        co_return saved;
    }

    const AppSettings& stored() const { return stored_; }
    int saves = 0;

private:
    AppSettings stored_;
};
