#pragma once

#include "features/settings/domain/app_settings.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
struct HeldVideo;
struct RecordingRecoveryDependencies;
class AppNotices;
class AppRouterProvider;
class AppLogger;
class ScaleController;
class ScaleService;
class AuthController;
class RecentRecordings;
class RecordingRepository;
class RecordingStorage;
class RecordingController;
class SettingsController;
class SettingsRepository;
class UserRepository;
class PreferenceStore;
class CameraService;
class CameraSessionController;
class MediaPermissionService;
struct MacOSCameraPreview;
class VideoOverlayService;
class RecordingJournal;
struct PlatformInfo;
class RecordingFileService;
class RecordingAutoDeleteService;
class SystemOpener;
class VideoCompressionService;
class CompressionController;
class UpdateService;
class UpdateController;
class GoogleDriveService;
class SyncController;

namespace vantoro {
struct HostServices;
}

// Long enough to read a notice that names a file.
inline constexpr std::chrono::milliseconds kSettingsProblemNoticeDuration{12'000};
// A sign-in that could not be remembered: long enough to read once the record screen is up.
inline constexpr std::chrono::milliseconds kSignInNotRememberedNoticeDuration{12'000};

// The entries fixed when the container is made by the start-up. Each may be left out (tests);
// reading a missing one fails with NotImplementedError.
struct FixedEntries {
    std::shared_ptr<AppLogger> appLogger;
    std::shared_ptr<PlatformInfo> platformInfo;
    std::shared_ptr<AppDatabase> appDatabase;
    std::shared_ptr<SettingsRepository> settingsRepository;
    std::optional<AppSettings> initialSettings;
    std::shared_ptr<UserRepository> userRepository;
    // The opened store of the user list; the remembered sign-in lives beside it.
    std::shared_ptr<PreferenceStore> preferenceStore;
};

// The application-wide container of services and controllers. Fixed entries are set at creation;
// every other entry is built on first use and kept until the container goes, which at run time is
// when the process ends. Disposal actions run in reverse order of building.
class AppContainer : public QObject {
    Q_OBJECT
public:
    explicit AppContainer(FixedEntries fixed, QObject* parent = nullptr);
    ~AppContainer() override;

    std::shared_ptr<AppLogger> appLogger() const;
    std::shared_ptr<PlatformInfo> platformInfo() const;
    std::shared_ptr<AppDatabase> appDatabase() const;
    std::shared_ptr<SettingsRepository> settingsRepository() const;
    const AppSettings& initialSettings() const;
    std::shared_ptr<UserRepository> userRepository() const;
    std::shared_ptr<PreferenceStore> preferenceStore() const;

    SettingsController& settingsController();
    // The scale connection; disposed by disconnecting it.
    ScaleService& scaleService();
    ScaleController& scaleController();
    // Starts the restore of the remembered sign-in when first built.
    AuthController& authController();
    // The burn-in of the evidence sidebar.
    VideoOverlayService& videoOverlayService();

    // Hands the settings to the automatic deletion; the deletion schedule joins here.
    QCoro::Task<> applySettingsToAutoDelete(AppSettings settings);

    // The program's native services (channels, preview textures); none unless the start-up or a
    // test gives them. Set before the first entry that reaches the host is made.
    void setHostServices(vantoro::HostServices* host) { host_ = host; }
    vantoro::HostServices* hostServices() const { return host_; }

    const MediaPermissionService& mediaPermissionService();
    // Disposed by closing the camera.
    CameraService& cameraService();
    // Tests: a camera service in place of the host's, given before the camera is first used.
    void setCameraService(std::shared_ptr<CameraService> camera) {
        cameraService_ = std::move(camera);
    }
    CameraSessionController& cameraSessionController();
    // The open camera's preview; screens read it again whenever the session value changes.
    std::optional<MacOSCameraPreview> macOSCameraPreview();
    // This platform has no separate preview controller: always none.
    QObject* cameraPreviewController() { return nullptr; }
    std::shared_ptr<RecordingRepository> recordingRepository();
    // The shared list of recent recordings; writers call invalidate() on it.
    RecentRecordings& recentRecordings();
    std::shared_ptr<RecordingStorage> recordingStorage();
    // The recording under way; disposed by disarming its automatic stop.
    RecordingController& recordingController();
    // The records of recordings under way, kept for the next start.
    std::shared_ptr<RecordingJournal> recordingJournal();

    // A start-up step: when the database file was damaged and replaced by a new one (at this start,
    // or at an earlier one whose indexing failed), indexes every filed video again from its
    // metadata file and keeps the notice about it. Never fails.
    QCoro::Task<> reindexAfterDatabaseRebuild();
    // What the packer is told about a replaced database; empty when there is nothing to say.
    QString databaseNotice() const { return databaseNotice_; }

    // A start-up step: finishes the recordings a crash interrupted (burned, filed and indexed from
    // what is on disk) and keeps the notice about them; `progress` is told how many are left,
    // and `adjust` may change what the recovery works with. Never fails.
    QCoro::Task<>
    recoverInterruptedRecordings(std::function<void(int left)> progress = {},
                                 std::function<void(RecordingRecoveryDependencies&)> adjust = {});
    // The one notice of the start for the packer (the recordings a crash interrupted, or why they
    // could not be finished); empty when there is nothing to say.
    QString startupNotice() const { return startupNotice_; }
    // What the start-up's read of the stored settings could not take over (fields reset, the file
    // kept aside); empty when it read everything.
    QString settingsReadNotice() const;

    // A start-up step, before any screen reads the recordings: uploads and compressions a quit
    // cut short are put right (rows and half-made copies). Never fails.
    QCoro::Task<> repairInterruptedLibraryWork();

    // Desktop opener and clipboard of the recordings library.
    std::shared_ptr<SystemOpener> systemOpener();
    // Play, reveal, share and delete a recording's files, inside the current recordings folder.
    std::shared_ptr<RecordingFileService> recordingFileService();
    // The daily automatic deletion; disposed by disarming its timer.
    RecordingAutoDeleteService& recordingAutoDeleteService();
    // Compression of one recording with ffmpeg; disposed by cancelling a running compression.
    std::shared_ptr<VideoCompressionService> videoCompressionService();
    // The compression batches and each recording's job.
    CompressionController& compressionController();
    // Whether the recording controller was made yet (asking must not make it).
    bool hasRecordingController() const { return recordingController_ != nullptr; }

    // The router of the root view, made anew on every change of the sign-in state.
    AppRouterProvider& appRouterProvider();
    // The short notices at the bottom of the window.
    AppNotices& appNotices();

    // The update check and the installer download.
    UpdateService& updateService();
    // Tests: an update service in place of the build's, given before it is first used.
    void setUpdateService(std::shared_ptr<UpdateService> service) {
        updateService_ = std::move(service);
    }
    // The update check and download of the whole run, shown by every view of the settings.
    UpdateController& updateController();

    // The one Google Drive client of the process (sign-in, uploads, account); closed at the end.
    GoogleDriveService& googleDriveService();
    // Tests: a Drive client in place of Google's, given before the sync is first used.
    void setGoogleDriveService(std::shared_ptr<GoogleDriveService> service) {
        googleDriveService_ = std::move(service);
    }
    // The Drive sync's state and actions; restores the kept Google session when first made.
    SyncController& syncController();

private:
    // Connects the sign-in state to the recording controller once both are made.
    void forgetRecordingFailureAtSignOut();
    template <class T, class Build>
    T& lazy(std::shared_ptr<T>& slot, Build build, std::function<void(T&)> dispose = {});

    FixedEntries fixed_;
    std::shared_ptr<SettingsController> settingsController_;
    std::shared_ptr<ScaleService> scaleService_;
    std::shared_ptr<ScaleController> scaleController_;
    std::shared_ptr<AuthController> authController_;
    vantoro::HostServices* host_ = nullptr;
    std::shared_ptr<const MediaPermissionService> mediaPermissionService_;
    std::shared_ptr<CameraService> cameraService_;
    std::shared_ptr<CameraSessionController> cameraSessionController_;
    std::shared_ptr<VideoOverlayService> videoOverlayService_;
    std::shared_ptr<RecordingRepository> recordingRepository_;
    std::shared_ptr<RecentRecordings> recentRecordings_;
    std::shared_ptr<RecordingStorage> recordingStorage_;
    std::shared_ptr<RecordingController> recordingController_;
    std::shared_ptr<RecordingJournal> recordingJournal_;
    QString startupNotice_;
    // Videos of an earlier run that this start could not file; the recording controller takes
    // them over when it is made, and files them in this session.
    std::vector<HeldVideo> startupHeld_;
    QString databaseNotice_;
    std::shared_ptr<SystemOpener> systemOpener_;
    std::shared_ptr<RecordingFileService> recordingFileService_;
    std::shared_ptr<RecordingAutoDeleteService> recordingAutoDeleteService_;
    std::shared_ptr<VideoCompressionService> videoCompressionService_;
    std::shared_ptr<CompressionController> compressionController_;
    std::shared_ptr<AppRouterProvider> appRouterProvider_;
    std::shared_ptr<AppNotices> appNotices_;
    std::shared_ptr<UpdateService> updateService_;
    std::shared_ptr<UpdateController> updateController_;
    std::shared_ptr<GoogleDriveService> googleDriveService_;
    std::shared_ptr<SyncController> syncController_;
    std::vector<std::function<void()>> disposers_;
};
