#include "features/settings/data/shared_preferences_settings_repository.h"

#include "core/logging/app_logger.h"
#include "core/preferences/preference_store.h"

SharedPreferencesSettingsRepository::SharedPreferencesSettingsRepository(
    std::shared_ptr<PreferenceStore> store, std::shared_ptr<AppLogger> logger)
    : store_(std::move(store))
    , logger_(std::move(logger)) {}

QCoro::Task<AppSettings> SharedPreferencesSettingsRepository::load() {
    const QString key = QString::fromLatin1(kAppSettingsKey);
    try {
        const auto stored = store_->readText(key);
        if (!stored) {
            co_return AppSettings{};
        }
        co_return AppSettings::fromJson(parseJson(*stored));
    } catch (...) {
        // The stored text stays as it is; the next save replaces it.
        logger_->error(QStringLiteral("Stored settings are unreadable; using the defaults"),
                       std::current_exception());
    }
    co_return AppSettings{};
}

QCoro::Task<AppSettings> SharedPreferencesSettingsRepository::save(AppSettings settings) {
    co_await store_->writeText(QString::fromLatin1(kAppSettingsKey),
                               dumpCompact(settings.toJson()));
    logger_->info(QStringLiteral("Settings saved"));
    co_return settings;
}
