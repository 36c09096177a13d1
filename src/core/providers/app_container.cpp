/*
 * Builds and holds the application's services and controllers. The fixed entries come from
 * start-up and throw NotImplementedError when read while missing. Every other entry is built by
 * lazy() on first access: its builder first calls the accessors of what it needs, and lazy()
 * records a disposer that the destructor runs newest first. Callbacks handed to controllers
 * capture a QPointer to the container, so after it is gone they do nothing or return defaults. The
 * start-up coroutines (reindex, recovery, repair) keep notices, pass held videos to the recording
 * controller, and invalidate the recent-recordings list if it exists.
 */
#include "core/providers/app_container.h"

#include "app/notices/app_notices.h"
#include "app/router/app_router.h"
#include "core/async/launch.h"
#include "core/channels/method_channel.h"
#include "core/config/build_settings.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/permissions/media_permission_service.h"
#include "core/platform/platform_info.h"
#include "core/preferences/preference_store.h"
#include "core/storage/recording_directory.h"
#include "core/storage/recording_storage.h"
#include "features/auth/data/user_repository.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/compression/data/video_compression_service.h"
#include "features/compression/presentation/compression_controller.h"
#include "features/record/data/macos_camera_service.h"
#include "features/record/data/recording_journal.h"
#include "features/record/data/recording_recovery.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/record/presentation/recording_controller.h"
#include "features/recordings/data/interrupted_work_repair.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/recording_auto_delete_service.h"
#include "features/recordings/data/recording_file_service.h"
#include "features/recordings/data/recording_reindex.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "features/recordings/data/system_opener.h"
#include "features/scale/data/libserialport_driver.h"
#include "features/scale/data/serial_scale_service.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/data/settings_repository.h"
#include "features/settings/presentation/settings_controller.h"
#include "features/sync/data/google_drive_service.h"
#include "features/sync/data/google_token_store.h"
#include "features/sync/data/google_url_opener.h"
#include "features/sync/presentation/sync_controller.h"
#include "features/update/data/process_installer_opener.h"
#include "features/update/data/update_service.h"
#include "features/update/presentation/update_controller.h"

#include <vantoro/host_services.h>

#include <QCoreApplication>
#include <QPointer>

namespace {

// Returns the pointer unchanged when it is set. An empty one throws NotImplementedError with the
// given message, so a missing bootstrap entry fails where it is first read instead of as a null
// dereference later.
template <class T>
std::shared_ptr<T> fixedEntry(const std::shared_ptr<T>& entry, const char* missingMessage) {
    if (!entry) {
        throw NotImplementedError(QString::fromUtf8(missingMessage));
    }
    return entry;
}

// A task that is already finished, so the stop-compression callback can return the same type when
// no compression controller exists.
QCoro::Task<> nothingToStop() {
    co_return;
}

} // namespace

// Only stores the fixed entries; no other entry is built here.
AppContainer::AppContainer(FixedEntries fixed, QObject* parent)
    : QObject(parent)
    , fixed_(std::move(fixed)) {}

// Runs the disposers newest first. Builders call their dependencies before returning, so a
// dependent entry is pushed after what it uses. Example: scaleController() builds scaleService
// first, so the controller's dispose() runs before the service's disconnect.
AppContainer::~AppContainer() {
    for (auto it = disposers_.rbegin(); it != disposers_.rend(); ++it) {
        (*it)();
    }
}

// Builds only while the slot is empty. A slot already filled, for example by a test setter, is
// returned as it is and gets no disposer. If build() throws, the slot stays empty and the next
// call tries again.
template <class T, class Build>
T& AppContainer::lazy(std::shared_ptr<T>& slot, Build build, std::function<void(T&)> dispose) {
    if (!slot) {
        slot = build();
        if (dispose) {
            // The disposer holds its own copy of the shared pointer, so the entry lives until it
            // has been disposed.
            disposers_.push_back([entry = slot, dispose] { dispose(*entry); });
        }
    }
    return *slot;
}

// The fixed accessors return shared pointers, so callers can keep the entry beyond a single call.
std::shared_ptr<AppLogger> AppContainer::appLogger() const {
    return fixedEntry(fixed_.appLogger, "AppLogger provider must be overridden during bootstrap.");
}

std::shared_ptr<PlatformInfo> AppContainer::platformInfo() const {
    return fixedEntry(fixed_.platformInfo,
                      "PlatformInfo provider must be overridden during bootstrap.");
}

std::shared_ptr<AppDatabase> AppContainer::appDatabase() const {
    return fixedEntry(fixed_.appDatabase,
                      "AppDatabase provider must be overridden during bootstrap.");
}

std::shared_ptr<SettingsRepository> AppContainer::settingsRepository() const {
    return fixedEntry(fixed_.settingsRepository,
                      "SettingsRepository provider must be overridden during bootstrap.");
}

// Returns a reference into fixed_, valid while the container lives; throws when start-up gave no
// settings.
const AppSettings& AppContainer::initialSettings() const {
    if (!fixed_.initialSettings) {
        throw NotImplementedError(
            QStringLiteral("Initial settings must be injected during bootstrap."));
    }
    return *fixed_.initialSettings;
}

std::shared_ptr<UserRepository> AppContainer::userRepository() const {
    return fixedEntry(fixed_.userRepository,
                      "UserRepository provider must be overridden during bootstrap.");
}

std::shared_ptr<PreferenceStore> AppContainer::preferenceStore() const {
    return fixedEntry(fixed_.preferenceStore, "PreferenceStore must be injected during bootstrap.");
}

SettingsController& AppContainer::settingsController() {
    // The hand-over captures a QPointer rather than this, because the controller may call it after
    // the container is gone.
    return lazy(settingsController_, [this] {
        QPointer<AppContainer> self(this);
        auto handOver = [self](AppSettings settings) -> QCoro::Task<> {
            if (!self) {
                // Once the container is gone, an immediately finished task is returned, so the
                // controller can still co_await the result.
                return []() -> QCoro::Task<> { co_return; }();
            }
            return self->applySettingsToAutoDelete(std::move(settings));
        };
        auto controller = std::make_shared<SettingsController>(
            initialSettings(), settingsRepository(), std::move(handOver));
        // Every failed save is told, whichever screen or service asked for it; a notice already
        // on screen is not queued again for each keystroke that failed the same way.
        connect(controller.get(), &SettingsController::saveFailed, this,
                [this](const QString& message) {
                    AppNotices& notices = appNotices();
                    // The only case skipped is a notice already shown with the same text; any
                    // other message is shown.
                    if (!(notices.shown() && notices.text() == message)) {
                        notices.show(message, kSettingsProblemNoticeDuration,
                                     AppNotices::Kind::Answer);
                    }
                });
        return controller;
    });
}

// Unlike settingsRepository(), this does not throw: with no repository it returns an empty string.
QString AppContainer::settingsReadNotice() const {
    return fixed_.settingsRepository
               ? ::settingsReadNotice(fixed_.settingsRepository->readProblem())
               : QString();
}

// The first call builds the auto-delete service, which in turn builds the recording repository.
QCoro::Task<> AppContainer::applySettingsToAutoDelete(AppSettings settings) {
    // Without a database there are no stored recordings to delete.
    if (!fixed_.appDatabase) {
        co_return;
    }
    co_await recordingAutoDeleteService().applySettings(std::move(settings));
}

ScaleService& AppContainer::scaleService() {
    // The template argument is spelled out because a lambda given as the disposer cannot deduce T
    // through std::function.
    return lazy<ScaleService>(
        scaleService_,
        [] {
            // A serial scale service over a libserialport driver.
            return std::make_shared<SerialScaleService>(std::make_shared<LibSerialPortDriver>());
        },
        [](ScaleService& service) { launch(service.disconnect()); });
}

ScaleController& AppContainer::scaleController() {
    return lazy<ScaleController>(
        scaleController_,
        [this] {
            // Called first so that scaleService_ is filled and its shared pointer, not the
            // returned reference, can be passed on.
            scaleService();
            return std::make_shared<ScaleController>(
                scaleService_, [this] { return settingsController().state().scaleSettings; },
                [] { return LibSerialPortDriver().listPorts(); });
        },
        [](ScaleController& controller) { controller.dispose(); });
}

AuthController& AppContainer::authController() {
    // Records whether the controller existed before this call. The sign-out hook-up is tried only
    // on the call that builds it.
    const bool made = authController_ != nullptr;
    AuthController& controller = lazy(authController_, [this] {
        QPointer<AppContainer> self(this);
        return std::make_shared<AuthController>(
            userRepository(), preferenceStore(), appLogger(), AuthController::Clock(),
            [self](const QString& text) {
                if (self) {
                    self->appNotices().show(text, kSignInNotRememberedNoticeDuration);
                }
            });
    });
    // Whichever of the auth and recording controllers is built second makes the connection.
    // Example: auth is built first while recordingController_ is empty, so the hook-up returns at
    // once; building the recording controller later connects the two.
    if (!made) {
        forgetRecordingFailureAtSignOut();
    }
    return controller;
}

void AppContainer::forgetRecordingFailureAtSignOut() {
    // With either controller missing there is nothing to connect yet; the later builder calls this
    // again.
    if (!authController_ || !recordingController_) {
        return;
    }
    // The recording controller is the context object, so Qt drops the connection when that object
    // is destroyed.
    QObject::connect(authController_.get(), &StateNotifierBase::stateChanged,
                     recordingController_.get(),
                     [auth = authController_.get(), recording = recordingController_.get()] {
                         // Runs on every auth state change; only a state with no current user
                         // clears the recording failure.
                         if (!auth->state().currentUser) {
                             recording->forgetFailure();
                         }
                     });
}

const MediaPermissionService& AppContainer::mediaPermissionService() {
    return lazy(mediaPermissionService_, [this] {
        // The host channels are read once, at build, so setHostServices must come before the first
        // call.
        return std::make_shared<const MediaPermissionService>(host_ ? host_->channels : nullptr);
    });
}

CameraService& AppContainer::cameraService() {
    return lazy<CameraService>(
        cameraService_,
        [this] {
            // Fills mediaPermissionService_ so its shared pointer can be passed. A camera given
            // through setCameraService skips this builder and gets no disposer.
            mediaPermissionService();
            return std::make_shared<MacOSCameraService>(
                mediaPermissionService_, MethodChannel(host_ ? host_->channels : nullptr,
                                                       QString::fromLatin1(kCameraChannelName)));
        },
        [](CameraService& camera) { launch(camera.dispose()); });
}

CameraSessionController& AppContainer::cameraSessionController() {
    return lazy(cameraSessionController_, [this] {
        // Both calls fill the slots whose shared pointers the session controller takes.
        cameraService();
        settingsController();
        return std::make_shared<CameraSessionController>(cameraService_, settingsController_,
                                                         appLogger());
    });
}

std::optional<MacOSCameraPreview> AppContainer::macOSCameraPreview() {
    // Builds the camera service when it does not exist yet.
    return cameraService().preview();
}

VideoOverlayService& AppContainer::videoOverlayService() {
    return lazy(videoOverlayService_, [this] {
        VideoOverlayDependencies dependencies;
        // Reads fixed_ directly, so a missing logger leaves the overlay with a null logger instead
        // of throwing.
        dependencies.logger = fixed_.appLogger;
        return std::make_shared<VideoOverlayService>(std::move(dependencies));
    });
}

std::shared_ptr<RecordingRepository> AppContainer::recordingRepository() {
    // The explicit return type gives the builder the slot's type. The reference lazy() returns is
    // dropped and the shared pointer is returned instead. Without a database, appDatabase() throws
    // and the slot stays empty.
    lazy(recordingRepository_, [this]() -> std::shared_ptr<RecordingRepository> {
        return std::make_shared<SqliteRecordingRepository>(appDatabase());
    });
    return recordingRepository_;
}

RecentRecordings& AppContainer::recentRecordings() {
    // Writers elsewhere in the container call invalidate() on this shared list.
    return lazy(recentRecordings_,
                [this] { return std::make_shared<RecentRecordings>(recordingRepository()); });
}

std::shared_ptr<RecordingStorage> AppContainer::recordingStorage() {
    // Takes the logger through appLogger(), so building throws when start-up gave no logger.
    lazy(recordingStorage_, [this] { return std::make_shared<RecordingStorage>(appLogger()); });
    return recordingStorage_;
}

RecordingController& AppContainer::recordingController() {
    // Same first-build check as authController(), for the sign-out hook-up.
    const bool made = recordingController_ != nullptr;
    RecordingController& recording = lazy<RecordingController>(
        recordingController_,
        [this] {
            // These calls fill the scale, camera-session and overlay slots whose shared pointers
            // go into the dependencies below.
            scaleController();
            cameraSessionController();
            videoOverlayService();
            QPointer<AppContainer> self(this);
            // The dependency set used to file held videos. It is captured by value; folder and
            // station are filled in at each call.
            RecordingRecoveryDependencies filing;
            filing.journal = recordingJournal();
            filing.overlay = videoOverlayService_;
            filing.storage = recordingStorage();
            filing.repository = recordingRepository();
            filing.logger = fixed_.appLogger;
            auto controller = std::make_shared<RecordingController>(RecordingControllerDependencies{
                .settings = settingsController_,
                .scale = scaleController_,
                .cameraSession = cameraSessionController_,
                .overlay = videoOverlayService_,
                .storage = recordingStorage(),
                .repository = recordingRepository(),
                .recordingStored =
                    [self] {
                        if (self) {
                            self->recentRecordings().invalidate();
                        }
                    },
                .journal = recordingJournal(),
                // The recordings folder of the moment: a held video whose own folder cannot take
                // it goes there.
                .fileHeldRecording =
                    [filing, self](JournalRecord record, std::int64_t heldAtMicros) {
                        // A fresh copy on each call picks up the current folder and station name.
                        // Once the container is gone, both stay at their defaults in the copy.
                        RecordingRecoveryDependencies now = filing;
                        if (self) {
                            now.storageFolder = self->settingsController().state().storageFolder;
                            now.stationName = self->settingsController().state().stationName;
                        }
                        return fileHeldRecording(std::move(now), std::move(record), heldAtMicros);
                    },
                .heldSettled =
                    [self](const HeldFilingReport& report) {
                        if (self) {
                            // A parcel to record again is read to its end.
                            const auto shown = report.dropped.isEmpty() ? std::chrono::seconds(10)
                                                                        : std::chrono::seconds(30);
                            self->appNotices().show(heldVideosSettledNotice(report), shown);
                        }
                    },
            });
            // Takes the videos a recovery parked before this controller existed; std::exchange
            // leaves startupHeld_ empty, so they are handed over only once.
            controller->holdRecordings(std::exchange(startupHeld_, {}));
            return controller;
        },
        [](RecordingController& controller) { controller.dispose(); });
    if (!made) {
        forgetRecordingFailureAtSignOut();
    }
    return recording;
}

std::shared_ptr<RecordingJournal> AppContainer::recordingJournal() {
    // Has no dependencies and no disposer.
    lazy(recordingJournal_, [] { return std::make_shared<RecordingJournal>(); });
    return recordingJournal_;
}

QCoro::Task<> AppContainer::reindexAfterDatabaseRebuild() {
    QPointer<AppContainer> self(this);
    const std::shared_ptr<AppDatabase> database = appDatabase();
    // Returns at once unless the database marks a reindex as pending, so a normal start does no
    // work here.
    if (!database->reindexPending()) {
        co_return;
    }
    const std::shared_ptr<AppLogger> logger = fixed_.appLogger;
    // The current recordings folder first, then every earlier one, then the default one, where
    // the videos made before a folder was chosen stay.
    QStringList roots;
    ReindexOutcome outcome;
    // Example: a current folder "/a" with earlier folders ["/b", "/a"] gives ["/a", "/b", "/a",
    // ""]. The empty string resolves to the default folder, and the duplicate "/a" is removed
    // after resolving.
    QStringList configuredFolders{settingsController().state().storageFolder};
    configuredFolders << settingsController().state().earlierStorageFolders << QString();
    for (const QString& configured : configuredFolders) {
        try {
            roots << co_await resolveRecordingRoot(configured);
        } catch (...) {
            // The failure is kept only while no folder has resolved yet. When all folders fail,
            // the text is that of the last one, the default. If a later folder resolves, the
            // reindex outcome below replaces the whole outcome, failure included.
            if (roots.isEmpty()) {
                outcome.failure = errorText(std::current_exception());
            }
        }
    }
    roots.removeDuplicates();
    // With no roots, no reindex runs and the outcome carries the failure text.
    if (!roots.isEmpty()) {
        outcome = co_await reindexFiledRecordings(recordingRepository(), roots);
    }
    // The container went away during the awaits: nothing is kept, and the pending mark stays for
    // the next start.
    if (!self) {
        co_return;
    }
    // The pending mark is cleared only when the pass did not fail, so a failed pass runs again at
    // the next start.
    if (!outcome.failure) {
        database->clearReindexPending();
    }
    if (logger) {
        logger->warning(QStringLiteral("Filed videos indexed again from %1: %2 found, %3 new rows, "
                                       "%4 metadata files unreadable, %5 without a video%6")
                            .arg(roots.join(QStringLiteral(", ")))
                            .arg(outcome.found)
                            .arg(outcome.indexed)
                            .arg(outcome.unreadable.size())
                            .arg(outcome.withoutVideo.size())
                            .arg(outcome.failure ? QStringLiteral("; failed: ") + *outcome.failure
                                                 : QString()));
        // After the summary line, each unreadable path and each path without a video is logged on
        // its own line.
        for (const QString& path : outcome.unreadable + outcome.withoutVideo) {
            logger->warning(QStringLiteral("Not indexed again: ") + path);
        }
    }
    // Kept even when nothing was found; its text comes from the set-aside path and the outcome.
    databaseNotice_ = rebuiltDatabaseNotice(database->setAsidePath(), outcome);
    // Only an existing list is invalidated; none is built here.
    if (recentRecordings_) {
        recentRecordings_->invalidate();
    }
}

QCoro::Task<> AppContainer::recoverInterruptedRecordings(
    std::function<void(int left)> progress,
    std::function<void(RecordingRecoveryDependencies&)> adjust) {
    QPointer<AppContainer> self(this);
    RecordingRecoveryDependencies dependencies;
    // The whole setup is inside the try, so a missing database, logger or settings becomes the
    // start-up notice instead of escaping.
    try {
        videoOverlayService();
        dependencies.journal = recordingJournal();
        dependencies.overlay = videoOverlayService_;
        dependencies.storage = recordingStorage();
        dependencies.repository = recordingRepository();
        dependencies.logger = fixed_.appLogger;
        dependencies.storageFolder = settingsController().state().storageFolder;
        dependencies.stationName = settingsController().state().stationName;
        dependencies.progress = std::move(progress);
        // Runs last so it can override any field set above, including the progress callback.
        if (adjust) {
            adjust(dependencies);
        }
    } catch (...) {
        startupNotice_ = recoveryNotice(RecoveryOutcome{
            .failure = errorText(std::current_exception()),
        });
        co_return;
    }
    const RecoveryOutcome outcome =
        co_await ::recoverInterruptedRecordings(std::move(dependencies));
    // Rechecked after the await, because the recovery can outlive the container.
    if (!self) {
        co_return;
    }
    startupNotice_ = recoveryNotice(outcome);
    // If the recording controller exists, the held videos go to it directly; otherwise they are
    // parked for its builder to take.
    if (recordingController_) {
        recordingController_->holdRecordings(outcome.held);
    } else {
        startupHeld_ = outcome.held;
    }
    // Invalidated only when something was recovered and the list already exists.
    if (!outcome.recovered.isEmpty() && recentRecordings_) {
        recentRecordings_->invalidate();
    }
}

namespace {

// The recordings folders of the current settings (the current one and every earlier one), read
// anew for every use.
std::function<QCoro::Task<QStringList>()> currentRecordingRoots(QPointer<AppContainer> container) {
    return [container]() -> QCoro::Task<QStringList> {
        // Throws StateError once the container is gone, instead of reaching a destroyed settings
        // controller.
        if (!container) {
            throw StateError(QStringLiteral("The application is closing."));
        }
        const AppSettings& settings = container->settingsController().state();
        return resolveRecordingRoots(settings.storageFolder, settings.earlierStorageFolders);
    };
}

} // namespace

QCoro::Task<> AppContainer::repairInterruptedLibraryWork() {
    QPointer<AppContainer> self(this);
    RecordingRoots roots;
    try {
        // On failure, roots stays default-constructed and the repair below still runs on the rows.
        roots = co_await currentRecordingRoots(self)();
    } catch (...) {
        // Without a recordings folder no file is touched; the rows are still put right.
        if (fixed_.appLogger) {
            fixed_.appLogger->error(QStringLiteral("No recordings folder to clear leftovers in"),
                                    std::current_exception());
        }
    }
    // The container can be gone after the await; without it nothing more is done.
    if (!self) {
        co_return;
    }
    const InterruptedWorkRepair repaired =
        co_await repairInterruptedWork(recordingRepository(), roots, fixed_.appLogger);
    // Invalidated only when the repair changed rows and the list exists.
    if (self && repaired.changedRows() && self->recentRecordings_) {
        self->recentRecordings_->invalidate();
    }
}

std::shared_ptr<SystemOpener> AppContainer::systemOpener() {
    // The opener for the desktop; it has no disposer.
    lazy<SystemOpener>(systemOpener_, [] { return std::make_shared<DesktopSystemOpener>(); });
    return systemOpener_;
}

std::shared_ptr<RecordingFileService> AppContainer::recordingFileService() {
    lazy(recordingFileService_, [this] {
        // `this` becomes the QPointer the roots provider checks on each call.
        return std::make_shared<RecordingFileService>(systemOpener(), currentRecordingRoots(this));
    });
    return recordingFileService_;
}

std::shared_ptr<VideoCompressionService> AppContainer::videoCompressionService() {
    // The disposer cancels a running compression when the container is destroyed.
    lazy<VideoCompressionService>(
        videoCompressionService_,
        [this] {
            return std::make_shared<VideoCompressionService>(FfmpegLocator(),
                                                             currentRecordingRoots(this));
        },
        [](VideoCompressionService& service) { service.cancel(); });
    return videoCompressionService_;
}

CompressionController& AppContainer::compressionController() {
    return lazy(compressionController_, [this] {
        QPointer<AppContainer> self(this);
        // The settings callback reads the current compression settings at each call, and defaults
        // once the container is gone.
        return std::make_shared<CompressionController>(CompressionControllerDependencies{
            .repository = recordingRepository(),
            .service = videoCompressionService(),
            .settings =
                [self] {
                    return self ? self->settingsController().state().compressionSettings
                                : CompressionSettings{};
                },
            .recordingsChanged =
                [self] {
                    if (self) {
                        self->recentRecordings().invalidate();
                    }
                },
            .logger = fixed_.appLogger,
            .notice =
                [self](QString text) {
                    if (self) {
                        self->appNotices().show(text, std::chrono::seconds(8));
                    }
                },
        });
    });
}

RecordingAutoDeleteService& AppContainer::recordingAutoDeleteService() {
    return lazy<RecordingAutoDeleteService>(
        recordingAutoDeleteService_,
        [this] {
            // Built on the recording repository, so building throws when start-up gave no
            // database.
            auto service = std::make_shared<RecordingAutoDeleteService>(recordingRepository(),
                                                                        fixed_.appLogger);
            // Only a compression that exists can be running: none is made for the asking.
            service->setStopCompression([this](QString uuid) {
                return compressionController_ ? compressionController_->stopFor(std::move(uuid))
                                              : nothingToStop();
            });
            // The screens must not keep offering recordings whose files are gone.
            QObject::connect(service.get(), &RecordingAutoDeleteService::cleanupFinished, this,
                             [this](int deletedCount) {
                                 // Only a positive count invalidates the list, and only if the
                                 // list exists.
                                 if (deletedCount > 0 && recentRecordings_) {
                                     recentRecordings_->invalidate();
                                 }
                             });
            return service;
        },
        [](RecordingAutoDeleteService& service) { service.dispose(); });
}

AppRouterProvider& AppContainer::appRouterProvider() {
    // Building this builds the auth controller, which may make the sign-out hook-up.
    return lazy(appRouterProvider_,
                [this] { return std::make_shared<AppRouterProvider>(authController()); });
}

AppNotices& AppContainer::appNotices() {
    // One notice area is shared by every callback in the container.
    return lazy(appNotices_, [] { return std::make_shared<AppNotices>(); });
}

UpdateService& AppContainer::updateService() {
    return lazy(updateService_, [this] {
        UpdateServiceOptions options;
        options.manifestUrl = configuredUpdateManifestUrl();
        // Captures host_ as it is at build; the version is read at each call, the host's when
        // non-empty, else the application's.
        options.applicationVersion = [host = host_] {
            return host && !host->applicationVersion.isEmpty()
                       ? host->applicationVersion
                       : QCoreApplication::applicationVersion();
        };
        // The opener gets the platform field of the options as it stands here; it is not set
        // above.
        options.opener = std::make_shared<ProcessInstallerOpener>(options.platform);
        return std::make_shared<UpdateService>(std::move(options));
    });
}

// The controller gets a function rather than the service, so the service is built only when the
// controller first asks for it.
UpdateController& AppContainer::updateController() {
    return lazy(updateController_, [this] {
        return std::make_shared<UpdateController>(
            [this]() -> UpdateService& { return updateService(); });
    });
}

GoogleDriveService& AppContainer::googleDriveService() {
    // Wrapping the disposer in std::function lets T be deduced the same from the slot and the
    // disposer.
    return lazy(
        googleDriveService_,
        [this] {
            GoogleSignInOptions options;
            options.clientId = builtInGoogleClientId();
            options.clientSecret = builtInGoogleClientSecret();
            options.tokenStore = createGoogleTokenStore(builtInKeychainService());
            // The host's opener when there is one (it leaves the browser running on its own),
            // else xdg-open.
            if (host_ && host_->openUrl) {
                // The host's answer is converted by readyOpenerAnswer into the form the Drive
                // service expects.
                options.openUrl = [open = host_->openUrl](QUrl url) {
                    return readyOpenerAnswer(open(url));
                };
            } else {
                options.openUrl = openUrlWithXdgOpen;
            }
            // A raw logger pointer is passed; appLogger() throws when start-up gave no logger.
            return std::make_shared<GoogleDriveService>(GoogleEndpoints{}, appLogger().get(),
                                                        std::move(options));
        },
        std::function<void(GoogleDriveService&)>(
            [](GoogleDriveService& service) { service.close(); }));
}

SyncController& AppContainer::syncController() {
    return lazy(syncController_, [this] {
        googleDriveService();
        QPointer<AppContainer> self(this);
        // Builds the auth controller when needed; the QPointer makes the auth-state callback
        // return a default state once it is gone.
        QPointer<AuthController> auth(&authController());
        return std::make_shared<SyncController>(SyncControllerDependencies{
            .drive = googleDriveService_,
            .repository = recordingRepository(),
            .authState = [auth] { return auth ? auth->state() : AuthState{}; },
            .settings =
                [self] { return self ? self->settingsController().state() : AppSettings{}; },
            .recordingsChanged =
                [self] {
                    if (self) {
                        self->recentRecordings().invalidate();
                    }
                },
            .logger = fixed_.appLogger,
            .nowMs = {},
            .checkUploadSource =
                [roots = currentRecordingRoots(self)](Recording recording) {
                    return checkUploadSource(roots, std::move(recording));
                },
            .compressionRunning =
                [self](const QString& uuid) {
                    // False while no compression service exists; asking never builds one.
                    return self && self->videoCompressionService_ &&
                           self->videoCompressionService_->isCompressing(uuid);
                },
        });
    });
}
