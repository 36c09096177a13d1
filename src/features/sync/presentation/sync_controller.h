#pragma once

#include "core/state/state_notifier.h"
#include "features/auth/domain/app_permission.h"
#include "features/recordings/data/interrupted_work_repair.h"
#include "features/recordings/domain/recording.h"
#include "features/settings/domain/app_settings.h"
#include "features/sync/domain/sync_state.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>

class AppLogger;
class GoogleDriveService;
class RecordingRepository;
struct AuthState;

struct SyncControllerDependencies {
    std::shared_ptr<GoogleDriveService> drive;
    std::shared_ptr<RecordingRepository> repository;
    // The sign-in state, read again for every guarded action.
    std::function<AuthState()> authState;
    // The current settings (shop and station name of the log rows).
    std::function<AppSettings()> settings;
    // Lists of recordings read the rows again.
    std::function<void()> recordingsChanged;
    std::shared_ptr<AppLogger> logger;
    // Milliseconds on a clock that only moves forward; the list refreshes during an upload are
    // spaced by it. Default: the system's time.
    std::function<qint64()> nowMs;
    // Refuses, by failing, a recording whose file lies outside the recordings folders.
    std::function<QCoro::Task<>(Recording)> checkUploadSource;
    // Whether a compressed copy of the recording is being made now: its video is sent instead.
    std::function<bool(const QString& uuid)> compressionRunning;
};

// Holds the Drive sync's state and carries out its actions: restores the kept Google session when
// made, signs in and out, reads the account and its storage, uploads the queued recordings one at
// a time and removes uploaded copies from Drive again.
class SyncController : public StateNotifier<SyncState> {
    Q_OBJECT
public:
    static constexpr qint64 kListRefreshSpacingMs = 300;
    // The least move of an upload's progress that is written (the screen shows whole percent).
    static constexpr double kProgressStepFraction = 0.005;
    static inline const QString refusedMessage = QStringLiteral("คุณไม่มีสิทธิ์ใช้งานฟังก์ชันนี้");
    static inline const QString signInFirstMessage =
        QStringLiteral("กรุณาเข้าสู่ระบบ Google ก่อนอัปโหลด");
    static inline const QString quotaMessage =
        QStringLiteral("พื้นที่ Google Drive เต็ม กรุณาเพิ่มพื้นที่ Google One หรือลบไฟล์ที่ไม่จำเป็น");

    // Starts in the restoring state and restores the kept session without waiting for it.
    // Recordings a quit left "uploading" become "failed" first, so that they can be sent again.
    explicit SyncController(SyncControllerDependencies dependencies, QObject* parent = nullptr);
    ~SyncController() override;

    QCoro::Task<> signIn();
    QCoro::Task<> signOut();
    QCoro::Task<> refreshAccountInfo();
    // Every "pending" or "failed" recording, one after the other. A failure outside a single
    // recording's upload is passed on once the run has ended.
    QCoro::Task<> uploadPending();
    // Removes the Drive copy and returns the recording to "localOnly"; failures go to the caller.
    QCoro::Task<> deleteRemote(Recording recording);

    // Completes when the start-up repair of interrupted uploads has ended (tests).
    QFuture<void> interruptedUploadsRepaired() const { return repaired_; }

    bool _hasPermission(AppPermission permission);
    static QString _friendlyError(const std::exception_ptr& error);

private:
    class ProgressChain;

    static QCoro::Task<> _restoreSession(QPointer<SyncController> self,
                                         std::shared_ptr<GoogleDriveService> drive);
    // The number of recordings turned "failed".
    static QCoro::Task<int>
    repairInterruptedUploads(std::shared_ptr<RecordingRepository> repository,
                             std::shared_ptr<AppLogger> logger);
    static QCoro::Task<> runSignIn(QPointer<SyncController> self,
                                   std::shared_ptr<GoogleDriveService> drive);
    static QCoro::Task<> runSignOut(QPointer<SyncController> self,
                                    std::shared_ptr<GoogleDriveService> drive);
    static QCoro::Task<> runRefresh(QPointer<SyncController> self,
                                    std::shared_ptr<GoogleDriveService> drive);
    static QCoro::Task<> runUpload(QPointer<SyncController> self, SyncControllerDependencies deps,
                                   QFuture<void> repaired);
    static QCoro::Task<bool> uploadOne(QPointer<SyncController> self,
                                       SyncControllerDependencies deps, Recording recording,
                                       QString shopName, QString stationName);
    static QCoro::Task<> runDeleteRemote(QPointer<SyncController> self,
                                         SyncControllerDependencies deps, Recording recording);

    void recordingsChanged() const;
    qint64 nowMs() const;

    SyncControllerDependencies deps_;
    QFuture<void> repaired_;
};
