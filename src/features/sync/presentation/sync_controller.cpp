#include "features/sync/presentation/sync_controller.h"

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "features/auth/domain/auth_state.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/recording_repository.h"
#include "features/sync/data/google_drive_service.h"

#include <QCoroFuture>
#include <QPromise>

#include <chrono>
#include <optional>
#include <vector>

namespace {

QCoro::Task<> nothing() {
    co_return;
}

void logError(const std::shared_ptr<AppLogger>& logger, const QString& what,
              std::exception_ptr failure) {
    if (logger) {
        logger->error(what, std::move(failure));
    }
}

} // namespace

// The progress writes of one recording: each starts only when the one before it has ended, so
// they reach the database in the order of the reports. Reports come with every few KiB, far faster
// than a write with its disk sync ends: only a report that moved the bar by a step (or reached the
// end) is taken, at most one write waits, and a newer report replaces its value. So an upload
// costs a bounded number of writes whatever its size or speed, the database never falls behind
// the transfer, and the recording's result follows the transfer's end at once. Once closed it
// takes no more reports, so no late report can follow the recording's final status.
class SyncController::ProgressChain : public std::enable_shared_from_this<ProgressChain> {
public:
    ProgressChain(std::shared_ptr<RecordingRepository> repository, QString uuid)
        : repository_(std::move(repository))
        , uuid_(std::move(uuid))
        , idle_([] { return std::make_exception_ptr(StateError(QStringLiteral("abandoned"))); }) {}

    void report(double fraction) {
        const bool moved =
            fraction >= taken_ + kProgressStepFraction || (fraction >= 1.0 && taken_ < 1.0);
        if (closed_ || !moved) {
            return;
        }
        taken_ = fraction;
        waiting_ = fraction;
        if (!running_) {
            running_ = true;
            launch(run(shared_from_this()));
        }
    }

    void close() { closed_ = true; }

    // Waits until every write taken has ended; gives the first failure among them.
    QCoro::Task<> drain() {
        while (running_) {
            auto idle = idle_.next();
            co_await idle;
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    static QCoro::Task<> run(std::shared_ptr<ProgressChain> self) {
        while (self->waiting_) {
            const double fraction = *self->waiting_;
            self->waiting_.reset();
            // After a failed write the rest of the chain is skipped, as a broken chain would.
            if (self->failure_) {
                continue;
            }
            try {
                co_await self->repository_->updateUploadProgress(self->uuid_, fraction);
            } catch (...) {
                self->failure_ = std::current_exception();
            }
        }
        self->running_ = false;
        self->idle_.notify();
    }

    std::shared_ptr<RecordingRepository> repository_;
    QString uuid_;
    // The last report taken; the chain follows the write of 0 at the recording's start.
    double taken_ = 0.0;
    std::optional<double> waiting_;
    bool running_ = false;
    bool closed_ = false;
    std::exception_ptr failure_;
    Pulse idle_;
};

SyncController::SyncController(SyncControllerDependencies dependencies, QObject* parent)
    : StateNotifier(SyncState::restoringState(), parent)
    , deps_(std::move(dependencies)) {
    if (!deps_.nowMs) {
        deps_.nowMs = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
    auto repaired = std::make_shared<QPromise<void>>();
    repaired->start();
    repaired_ = repaired->future();
    launch([](std::shared_ptr<RecordingRepository> repository, std::shared_ptr<AppLogger> logger,
              std::function<void()> changed,
              std::shared_ptr<QPromise<void>> done) -> QCoro::Task<> {
        if (repository && co_await repairInterruptedUploads(repository, logger) > 0 && changed) {
            // Lists read before the repair still show those recordings as being sent.
            changed();
        }
        done->finish();
    }(deps_.repository, deps_.logger, deps_.recordingsChanged, repaired));
    launch(_restoreSession(this, deps_.drive));
}

SyncController::~SyncController() = default;

void SyncController::recordingsChanged() const {
    if (deps_.recordingsChanged) {
        deps_.recordingsChanged();
    }
}

qint64 SyncController::nowMs() const {
    return deps_.nowMs();
}

bool SyncController::_hasPermission(AppPermission permission) {
    if (deps_.authState && deps_.authState().has(permission)) {
        return true;
    }
    publish(state().copyWith({.error = refusedMessage}));
    return false;
}

QString SyncController::_friendlyError(const std::exception_ptr& error) {
    const QString text = errorText(error);
    if (text.contains(QLatin1String("storageQuotaExceeded")) ||
        text.contains(QLatin1String("Insufficient Storage"))) {
        return quotaMessage;
    }
    return withoutBadStatePrefix(text);
}

// A recording is "uploading" only while this controller's run sends it. One left so by a quit
// could never be sent or taken out of the queue again: it becomes "failed". Statements run in
// order on the database's worker, and an upload run waits for this before it reads the queue.
QCoro::Task<int>
SyncController::repairInterruptedUploads(std::shared_ptr<RecordingRepository> repository,
                                         std::shared_ptr<AppLogger> logger) {
    int repaired = 0;
    try {
        const SharedRecordingList list = co_await repository->getRecent(RecentRecordings::kLimit);
        for (const Recording& recording : *list) {
            if (recording.syncStatus != SyncStatusWords::uploading) {
                continue;
            }
            try {
                co_await repository->markUploadFailed(recording.uuid, kInterruptedUploadMessage);
                ++repaired;
            } catch (...) {
                logError(logger, QStringLiteral("Marking an interrupted upload failed"),
                         std::current_exception());
            }
        }
    } catch (...) {
        logError(logger, QStringLiteral("Reading interrupted uploads failed"),
                 std::current_exception());
    }
    co_return repaired;
}

QCoro::Task<> SyncController::_restoreSession(QPointer<SyncController> self,
                                              std::shared_ptr<GoogleDriveService> drive) {
    std::exception_ptr failure;
    try {
        if (!drive) {
            throw StateError(QStringLiteral("Google Drive is not available"));
        }
        const bool restored = co_await drive->restoreSession();
        if (!restored) {
            if (self) {
                self->publish(SyncState::signedOut());
            }
            co_return;
        }
        const GoogleDriveAccountInfo account = co_await drive->currentAccountInfo();
        if (self) {
            self->publish(SyncState::fromAccount(account));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        self->publish(SyncState::signedOut(_friendlyError(failure)));
    }
}

QCoro::Task<> SyncController::signIn() {
    if (!_hasPermission(AppPermission::syncGoogleSignIn)) {
        return nothing();
    }
    publish(state().copyWith({.signingIn = true}));
    return runSignIn(this, deps_.drive);
}

QCoro::Task<> SyncController::runSignIn(QPointer<SyncController> self,
                                        std::shared_ptr<GoogleDriveService> drive) {
    std::exception_ptr failure;
    try {
        co_await drive->signIn();
        const GoogleDriveAccountInfo account = co_await drive->currentAccountInfo();
        if (self) {
            self->publish(SyncState::fromAccount(account));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        self->publish(
            self->state().copyWith({.signingIn = false, .error = _friendlyError(failure)}));
    }
}

QCoro::Task<> SyncController::signOut() {
    if (!_hasPermission(AppPermission::syncGoogleSignIn)) {
        return nothing();
    }
    if (state().uploading) {
        return nothing();
    }
    return runSignOut(this, deps_.drive);
}

QCoro::Task<> SyncController::runSignOut(QPointer<SyncController> self,
                                         std::shared_ptr<GoogleDriveService> drive) {
    std::exception_ptr failure;
    try {
        co_await drive->signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        self->publish(SyncState::signedOut());
    } else if (drive->isSignedIn()) {
        // Still signed in (the kept token could not be removed): the screen must not say otherwise.
        self->publish(self->state().copyWith({.error = _friendlyError(failure)}));
    } else {
        self->publish(SyncState::signedOut(_friendlyError(failure)));
    }
}

QCoro::Task<> SyncController::refreshAccountInfo() {
    if (!state().signedIn || state().storageLoading) {
        return nothing();
    }
    publish(state().copyWith({.storageLoading = true}));
    return runRefresh(this, deps_.drive);
}

QCoro::Task<> SyncController::runRefresh(QPointer<SyncController> self,
                                         std::shared_ptr<GoogleDriveService> drive) {
    std::exception_ptr failure;
    try {
        const GoogleDriveAccountInfo account = co_await drive->currentAccountInfo();
        // A sign-out while the account was read wins: its reply must not sign in again.
        if (self && self->state().signedIn) {
            self->publish(SyncState::fromAccount(account, self->state().uploading));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && self->state().signedIn) {
        self->publish(
            self->state().copyWith({.storageLoading = false, .error = _friendlyError(failure)}));
    }
}

QCoro::Task<> SyncController::uploadPending() {
    if (!_hasPermission(AppPermission::syncUpload)) {
        return nothing();
    }
    if (state().uploading) {
        return nothing();
    }
    if (!state().signedIn) {
        publish(state().copyWith({.error = signInFirstMessage}));
        return nothing();
    }
    publish(state().copyWith({.uploading = true}));
    return runUpload(this, deps_, repaired_);
}

QCoro::Task<> SyncController::runUpload(QPointer<SyncController> self,
                                        SyncControllerDependencies deps, QFuture<void> repaired) {
    std::exception_ptr outside;
    try {
        co_await repaired;
        const AppSettings settings = deps.settings ? deps.settings() : AppSettings{};
        const QString shopName = settings.shopName;
        const QString stationName = settings.stationName;
        const SharedRecordingList list =
            co_await deps.repository->getRecent(RecentRecordings::kLimit);
        std::vector<Recording> queue;
        for (const Recording& recording : *list) {
            if (recording.syncStatus == SyncStatusWords::pending ||
                recording.syncStatus == SyncStatusWords::failed) {
                queue.push_back(recording);
            }
        }
        for (const Recording& recording : queue) {
            if (!self) {
                break;
            }
            co_await uploadOne(self, deps, recording, shopName, stationName);
            if (deps.recordingsChanged) {
                deps.recordingsChanged();
            }
        }
    } catch (...) {
        outside = std::current_exception();
    }
    if (self) {
        self->publish(self->state().copyWith({.uploading = false}));
    }
    if (deps.recordingsChanged) {
        deps.recordingsChanged();
    }
    if (self) {
        auto refresh = self->refreshAccountInfo();
        co_await std::move(refresh);
    }
    if (outside) {
        std::rethrow_exception(outside);
    }
}

QCoro::Task<bool> SyncController::uploadOne(QPointer<SyncController> self,
                                            SyncControllerDependencies deps, Recording recording,
                                            QString shopName, QString stationName) {
    const QString uuid = recording.uuid;
    auto chain = std::make_shared<ProgressChain>(deps.repository, uuid);
    std::optional<GoogleDriveUploadResult> uploaded;
    std::exception_ptr failure;
    try {
        co_await deps.repository->updateUploadProgress(uuid, 0);
        // The card says "uploading" from now, not from the first bytes sent (finding the Drive
        // folder comes first); the progress refreshes are spaced from here.
        if (deps.recordingsChanged) {
            deps.recordingsChanged();
        }
        auto lastRefreshMs = std::make_shared<std::optional<qint64>>(deps.nowMs());
        GoogleDriveService::ProgressCallback onProgress = [chain, lastRefreshMs,
                                                           changed = deps.recordingsChanged,
                                                           now = deps.nowMs](double fraction) {
            chain->report(fraction);
            const qint64 at = now();
            if (!*lastRefreshMs || at - **lastRefreshMs >= kListRefreshSpacingMs) {
                *lastRefreshMs = at;
                if (changed) {
                    changed();
                }
            }
        };
        if (deps.compressionRunning && deps.compressionRunning(uuid)) {
            // Its copy is being made again: what goes up is the video, whole, not a copy that
            // is about to change.
            recording.compressionStatus = CompressionStatusWords::none;
            recording.compressedPath.reset();
            recording.compressedSize.reset();
        }
        if (deps.checkUploadSource) {
            co_await deps.checkUploadSource(recording);
        }
        auto upload = deps.drive->uploadRecording(recording, shopName, stationName, onProgress);
        uploaded = co_await std::move(upload);
        chain->close();
        co_await chain->drain();
        if (uploaded->fileId.isEmpty()) {
            throw AppError(QStringLiteral("Google Drive ไม่ส่งรหัสไฟล์กลับมา"));
        }
        const QString accountKey = self ? self->state().accountKey.value_or(QString()) : QString();
        const UploadedRecording row{uploaded->fileId, uploaded->webViewLink, accountKey,
                                    uploaded->shareUrl, uuid};
        co_await deps.repository->markUploaded(row);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    chain->close();
    try {
        co_await chain->drain();
    } catch (...) {
        // Its own failure, if any, is already the recording's or is dropped with it.
    }
    if (uploaded && !uploaded->fileId.isEmpty()) {
        // The file reached Drive with a link for anyone, but the row cannot say so: it must not
        // stay there unseen, and a retry must not leave a second copy.
        try {
            co_await deps.drive->deleteDriveFile(uploaded->fileId);
        } catch (...) {
            logError(deps.logger, QStringLiteral("Removing an untracked Drive copy failed"),
                     std::current_exception());
        }
    }
    co_await deps.repository->markUploadFailed(uuid, _friendlyError(failure));
    co_return false;
}

QCoro::Task<> SyncController::deleteRemote(Recording recording) {
    if (!_hasPermission(AppPermission::syncRemoteDelete)) {
        return nothing();
    }
    if (!recording.driveFileId || recording.driveFileId->isEmpty()) {
        return nothing();
    }
    return runDeleteRemote(this, deps_, std::move(recording));
}

QCoro::Task<> SyncController::runDeleteRemote(QPointer<SyncController> self,
                                              SyncControllerDependencies deps,
                                              Recording recording) {
    co_await deps.drive->deleteDriveFile(*recording.driveFileId);
    co_await deps.repository->markRemoteDeleted(recording.uuid);
    if (deps.recordingsChanged) {
        deps.recordingsChanged();
    }
    if (self) {
        auto refresh = self->refreshAccountInfo();
        co_await std::move(refresh);
    }
}
