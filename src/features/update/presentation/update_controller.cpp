/*
 * Drives the update state through the service: check asks for the offer, download fetches the
 * offer held in state().result and then opens it through install, and cancelDownload asks the
 * service to stop. Each step publishes a changed copy of the state before awaiting and another
 * after. A QPointer guards every resumption, since the controller may be destroyed while
 * suspended; nothing is published then.
 */
#include "features/update/presentation/update_controller.h"

#include "core/errors/app_error.h"
#include "features/update/data/update_service.h"
#include "features/update/domain/update_errors.h"

#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <utility>

UpdateController::UpdateController(ServiceSource service, QObject* parent)
    : StateNotifier<UpdateState>(UpdateState{}, parent)
    , service_(std::move(service)) {}

QCoro::Task<> UpdateController::check() {
    QPointer<UpdateController> self(this);
    // A second check while one runs returns at once rather than racing the first.
    if (state().checking) {
        co_return;
    }
    UpdateState started = state();
    // The earlier result stays on screen while the new one is asked for.
    started.checking = true;
    started.checkError.reset();
    started.note.reset();
    publish(std::move(started));

    std::optional<UpdateCheckResult> result;
    bool notConfigured = false;
    QString failure;
    try {
        QCoro::Task<UpdateCheckResult> checking = service_().check();
        result = co_await std::move(checking);
    } catch (const UpdateNotConfiguredError&) {
        notConfigured = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The controller may have been destroyed while the check was awaited; its state then has
    // nobody to publish to.
    if (!self) {
        co_return;
    }
    UpdateState ended = self->state();
    ended.checking = false;
    // Whatever the check found, an offer it could not confirm is not shown any more.
    ended.result = std::move(result);
    if (notConfigured) {
        ended.note = QString::fromUtf8(kUpdateNotSetUpText);
    } else if (!ended.result) {
        ended.checkError = failure;
    }
    self->publish(std::move(ended));
}

QCoro::Task<> UpdateController::download() {
    QPointer<UpdateController> self(this);
    // Nothing happens while a download runs or before a check has given an offer.
    if (state().downloading || !state().result) {
        co_return;
    }
    // The offer is copied now, so a check ending during the download cannot change what is fetched
    // and later opened.
    const UpdateCheckResult offer = *state().result;
    UpdateState started = state();
    started.downloading = true;
    started.downloadedBytes = 0;
    started.totalBytes = 0;
    started.installerPath.reset();
    started.downloadStatus.reset();
    started.checkError.reset();
    started.downloadError.reset();
    started.note.reset();
    publish(std::move(started));

    // Captures the guarded pointer, so progress reported after the controller is gone is dropped.
    UpdateService::ProgressHandler onProgress = [self](qint64 receivedBytes, qint64 totalBytes) {
        if (self) {
            UpdateState next = self->state();
            next.downloadedBytes = receivedBytes;
            next.totalBytes = totalBytes;
            self->publish(std::move(next));
        }
    };
    QString path;
    QString failure;
    bool cancelled = false;
    try {
        QCoro::Task<QString> downloading =
            service_().downloadInstaller(offer, std::move(onProgress));
        path = co_await std::move(downloading);
    } catch (const DownloadCancelledError& error) {
        cancelled = true;
        failure = error.message();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // A failure is recognised by non-empty text; downloading is cleared here because install is
    // never reached.
    if (!failure.isEmpty()) {
        UpdateState failed = self->state();
        failed.downloading = false;
        (cancelled ? failed.note : failed.downloadError) = failure;
        self->publish(std::move(failed));
        co_return;
    }
    // downloading stays true while the installer opens, so no second download can start meanwhile;
    // it is cleared only afterwards.
    UpdateState verified = self->state();
    verified.installerPath = path;
    verified.installerOffer = offer;
    verified.downloadStatus = QString::fromUtf8(kDownloadVerifiedText);
    self->publish(std::move(verified));
    // The user asked to download and install: a verified installer opens at once, whether a view
    // of the settings is still open or not.
    QCoro::Task<> installing = self->install();
    co_await std::move(installing);
    if (self) {
        UpdateState ended = self->state();
        ended.downloading = false;
        self->publish(std::move(ended));
    }
}

QCoro::Task<> UpdateController::install() {
    QPointer<UpdateController> self(this);
    const std::optional<QString> path = state().installerPath;
    const UpdateCheckResult offer = state().installerOffer;
    // Clears any earlier failure before opening, so a stale message does not stay on screen while
    // this try runs.
    if (state().downloadError) {
        // A new try: the last one's failure no longer stands.
        UpdateState retried = state();
        retried.downloadError.reset();
        publish(std::move(retried));
    }
    // A path never set or no longer a file counts as missing without asking the service; the
    // service may also report it missing.
    bool missing = !path || !QFileInfo(*path).isFile();
    QString failure;
    if (!missing) {
        try {
            QCoro::Task<> opening = service_().openInstaller(*path, offer);
            co_await std::move(opening);
        } catch (const InstallerMissingError&) {
            missing = true;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    }
    // Success publishes nothing more, and the state keeps its installer path.
    if (!self || (!missing && failure.isEmpty())) {
        co_return;
    }
    UpdateState ended = self->state();
    if (missing) {
        // The path is forgotten so a missing installer is not offered again.
        ended.installerPath.reset();
        ended.downloadError = QString::fromUtf8(kInstallerMissingText);
    } else {
        ended.downloadError = failure;
    }
    self->publish(std::move(ended));
}

void UpdateController::cancelDownload() {
    // Passed on only when canCancelDownload allows; the service stops whichever download runs,
    // even one started from another view.
    if (canCancelDownload()) {
        service_().cancelDownload();
    }
}
