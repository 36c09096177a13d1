#pragma once

#include "core/async/time_limit.h"
#include "core/logging/app_logger.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class AppContainer;
class AppDatabase;
class PreferenceStore;
struct AppSettings;
struct RecordingRecoveryDependencies;

namespace vantoro {
struct HostServices;
}

struct AppBootstrapResult {
    std::shared_ptr<AppContainer> container;
};

// What the start-up reaches outside itself; tests replace parts of it.
struct BootstrapEnvironment {
    std::chrono::milliseconds stepTimeLimit{15'000};
    LogOutput logOutput = kDefaultLogOutput;
    AppLogger::Sink logSink;
    // Default: the JSON preference file in the user's configuration folder.
    std::function<QCoro::Task<std::shared_ptr<PreferenceStore>>()> openPreferenceStore;
    // Default: AppDatabase::initialize.
    std::function<QCoro::Task<>(std::shared_ptr<AppDatabase>)> openDatabase;
    // The program's native services, handed on to the container; none in tests.
    vantoro::HostServices* host = nullptr;
    // Told how many interrupted recordings are left to finish while the start-up finishes them
    // (0 once done); only when there are some.
    std::function<void(int left)> recoveryProgress;
    // Told the settings as soon as they are read, before the longer steps (the start-up view
    // takes the shop's theme from them).
    std::function<void(const AppSettings&)> settingsRead;
    // Changes what the start's recovery works with (its time limits, its folders); tests only.
    std::function<void(RecordingRecoveryDependencies&)> adjustRecovery;
};

class AppBootstrap {
public:
    // Runs the start-up, one step after the other; fails with the error of the step that failed.
    static QCoro::Task<AppBootstrapResult> initialize(BootstrapEnvironment environment = {});

    // Waits for a step at most the environment's limit; on time-out fails with the step's label
    // followed by " ใช้เวลานานเกินไป". The step itself runs on and is ignored.
    template <class T>
    static QCoro::Task<T> waitFor(QCoro::Task<T> step, QString label,
                                  std::chrono::milliseconds limit) {
        return withTimeLimit<T>(std::move(step), limit, std::move(label));
    }
};
