/*
 * Loads and saves AppSettings as one compact JSON text under kAppSettingsKey in a PreferenceStore.
 * load resets problem_ and parses the stored text, letting AppSettings::fromJson note the members
 * it cannot read. Any exception becomes a whole-record problem with default settings. When
 * anything was lost, load asks the store to keep a copy and records its path, so readProblem
 * describes only the most recent load.
 */
#include "features/settings/data/shared_preferences_settings_repository.h"

#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/preferences/preference_store.h"

SharedPreferencesSettingsRepository::SharedPreferencesSettingsRepository(
    std::shared_ptr<PreferenceStore> store, std::shared_ptr<AppLogger> logger)
    : store_(std::move(store))
    , logger_(std::move(logger)) {}

QCoro::Task<AppSettings> SharedPreferencesSettingsRepository::load() {
    const QString key = QString::fromLatin1(kAppSettingsKey);
    // Resetting first keeps a second load from reporting the first load's problems.
    problem_ = {};
    AppSettings settings;
    try {
        const auto stored = store_->readText(key);
        // Nothing stored gives the defaults with no problem, so no copy is made.
        if (!stored) {
            co_return settings;
        }
        const Json json = parseJson(*stored);
        if (!json.is_object()) {
            throw FormatError(QStringLiteral("The settings record must be an object"));
        }
        settings = AppSettings::fromJson(json, &problem_.resetFields);
    } catch (...) {
        // The stored text stays as it is: no automatic save replaces it (see SettingsController).
        logger_->error(QStringLiteral("Stored settings are unreadable; using the defaults"),
                       std::current_exception());
        // Replaces the whole problem, dropping any fields noted before the throw.
        problem_ = {.wholeRecord = true};
        settings = AppSettings{};
    }
    if (!problem_.any()) {
        co_return settings;
    }
    if (!problem_.wholeRecord) {
        logger_->error(QStringLiteral("Stored settings: these fields were unreadable and took "
                                      "their defaults: ") +
                           problem_.resetFields.join(QStringLiteral(", ")),
                       std::exception_ptr());
    }
    // A failed copy is logged and not rethrown: load still returns the settings, and keptCopyPath
    // stays empty.
    std::exception_ptr copyFailure;
    try {
        problem_.keptCopyPath = co_await store_->keepCopy(QStringLiteral("unreadable"));
    } catch (...) {
        copyFailure = std::current_exception();
    }
    if (copyFailure) {
        logger_->error(QStringLiteral("The unreadable settings could not be copied aside"),
                       copyFailure);
    } else {
        logger_->info(QStringLiteral("The settings file as it was is kept at ") +
                      problem_.keptCopyPath);
    }
    co_return settings;
}

QCoro::Task<AppSettings> SharedPreferencesSettingsRepository::save(AppSettings settings) {
    // The whole record is written over the stored text; nothing is merged with what was there.
    co_await store_->writeText(QString::fromLatin1(kAppSettingsKey),
                               dumpCompact(settings.toJson()));
    logger_->info(QStringLiteral("Settings saved"));
    co_return settings;
}
