#include "core/bootstrap/app_bootstrap.h"

#include "core/database/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/platform_info.h"
#include "core/preferences/json_file_preference_store.h"
#include "core/providers/app_container.h"
#include "features/auth/data/shared_preferences_user_repository.h"
#include "features/settings/data/shared_preferences_settings_repository.h"
#include "features/settings/presentation/settings_controller.h"

namespace {

QCoro::Task<std::shared_ptr<PreferenceStore>> openDefaultPreferenceStore() {
    co_return co_await JsonFilePreferenceStore::open(preferencesFilePath());
}

QCoro::Task<std::shared_ptr<PreferenceStore>> openStore(const BootstrapEnvironment& environment) {
    return environment.openPreferenceStore ? environment.openPreferenceStore()
                                           : openDefaultPreferenceStore();
}

QCoro::Task<> openDatabase(const BootstrapEnvironment& environment,
                           std::shared_ptr<AppDatabase> database) {
    return environment.openDatabase ? environment.openDatabase(std::move(database))
                                    : database->initialize();
}

} // namespace

QCoro::Task<AppBootstrapResult> AppBootstrap::initialize(BootstrapEnvironment environment) {
    auto logger = std::make_shared<AppLogger>(environment.logOutput, environment.logSink);
    auto platformInfo = std::make_shared<PlatformInfo>(PlatformInfo::current());
    auto database = std::make_shared<AppDatabase>(logger);

    std::shared_ptr<PreferenceStore> store = co_await waitFor(
        openStore(environment), QStringLiteral("การโหลดการตั้งค่า"), environment.stepTimeLimit);

    auto settingsRepository = std::make_shared<SharedPreferencesSettingsRepository>(store, logger);
    auto userRepository = std::make_shared<SharedPreferencesUserRepository>(store);

    co_await userRepository->initialize();
    AppSettings settings = co_await settingsRepository->load();
    if (environment.settingsRead) {
        environment.settingsRead(settings);
    }

    co_await waitFor(openDatabase(environment, database), QStringLiteral("การเปิดฐานข้อมูล"),
                     environment.stepTimeLimit);

    auto container = std::make_shared<AppContainer>(FixedEntries{
        .appLogger = logger,
        .platformInfo = platformInfo,
        .appDatabase = database,
        .settingsRepository = settingsRepository,
        .initialSettings = settings,
        .userRepository = userRepository,
        .preferenceStore = store,
    });
    container->setHostServices(environment.host);

    // A damaged database was replaced by an empty one: the list is made whole again before
    // anything reads it.
    co_await container->reindexAfterDatabaseRebuild();

    const AppSettings current = container->settingsController().state();
    co_await container->applySettingsToAutoDelete(current);

    // Before the record screen takes a scan: the recordings a crash interrupted are finished.
    // Each record waits for its folders and checks a limited time, then is held: the station
    // opens all the same.
    co_await container->recoverInterruptedRecordings(environment.recoveryProgress,
                                                     environment.adjustRecovery);

    // Before any screen shows a recording: no row still says it is being sent or compressed.
    co_await container->repairInterruptedLibraryWork();

    logger->info(QStringLiteral("Start-up finished"));
    co_return AppBootstrapResult{container};
}
