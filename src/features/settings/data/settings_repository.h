#pragma once

#include "features/settings/domain/app_settings.h"

#include <QCoroTask>

class SettingsRepository {
public:
    virtual ~SettingsRepository() = default;
    // The stored settings, or the defaults; never fails for bad stored content.
    virtual QCoro::Task<AppSettings> load() = 0;
    // Gives the same record back once the store has taken it.
    virtual QCoro::Task<AppSettings> save(AppSettings settings) = 0;
};
