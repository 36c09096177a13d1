#pragma once

#include "features/settings/data/settings_read_problem.h"
#include "features/settings/domain/app_settings.h"

#include <QCoroTask>

class SettingsRepository {
public:
    virtual ~SettingsRepository() = default;
    // The stored settings, or the defaults; never fails for bad stored content.
    virtual QCoro::Task<AppSettings> load() = 0;
    // Gives the same record back once the store has taken it.
    virtual QCoro::Task<AppSettings> save(AppSettings settings) = 0;
    // What the last load could not take over from the stored record; nothing by default.
    virtual SettingsReadProblem readProblem() const { return {}; }
};
