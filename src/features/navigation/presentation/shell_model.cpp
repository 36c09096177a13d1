/*
 * Backs the QML application frame. Its properties read entries, highlight, location and user name
 * from the router taken at bind. navigate and signOut hold their own pointers to the container and
 * router across each await, and check a QPointer to the model afterwards, because the model may be
 * destroyed meanwhile. Stray scans wait in strayScans_ while bringRecordScreen moves to the record
 * screen, and bringing_ makes later scans join that one trip.
 */
#include "features/navigation/presentation/shell_model.h"

#include "app/notices/app_notices.h"
#include "app/router/app_router.h"
#include "app/router/route_table.h"
#include "core/async/launch.h"
#include "core/providers/app_container.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/navigation/presentation/camera_guard.h"
#include "features/navigation/presentation/navigation_items.h"
#include "features/navigation/presentation/stray_scan_texts.h"
#include "features/record/presentation/camera_session_controller.h"

ShellModel::ShellModel(QObject* parent)
    : ContainerBoundModel(parent) {}

ShellModel::~ShellModel() = default;

void ShellModel::bind(AppContainer& container) {
    // The frame lives under one router: a new one brings a new frame.
    router_ = container.appRouterProvider().router();
    if (router_) {
        // Each location change re-reads all four properties through the one changed signal.
        connect(router_, &AppRouter::locationChanged, this, &ShellModel::changed);
    }
    // Emitted even without a router, so the properties fall back to their empty values.
    emit changed();
}

QVariantList ShellModel::entries() const {
    QVariantList list;
    if (!router_) {
        return list;
    }
    // The list is recomputed from the router's auth on every read, with no caching.
    for (const NavigationItem& item : visibleNavigationItems(router_->auth())) {
        list.append(QVariantMap{{QStringLiteral("path"), item.path},
                                {QStringLiteral("label"), item.label},
                                {QStringLiteral("icon"), item.icon},
                                {QStringLiteral("highlightedIcon"), item.highlightedIcon}});
    }
    return list;
}

int ShellModel::highlightedIndex() const {
    // Indexes the same visible list that entries() returns, so the highlight lines up with the
    // shown rows.
    return router_ ? highlightedNavigationIndex(visibleNavigationItems(router_->auth()),
                                                router_->location())
                   : -1;
}

QString ShellModel::location() const {
    return router_ ? router_->location() : QString();
}

QString ShellModel::userName() const {
    if (!router_ || !router_->auth().currentUser) {
        return {};
    }
    return router_->auth().currentUser->username;
}

void ShellModel::goTo(const QString& path) {
    launch(navigate(path));
}

void ShellModel::logout() {
    launch(signOut());
}

void ShellModel::takeStrayScan(const QString& text) {
    if (!mayRecordOrTell()) {
        return;
    }
    // Queued before the trip starts, so a scan that arrives while bringing_ is set still reaches
    // the record screen with the first.
    strayScans_.append(text);
    launch(bringRecordScreen());
}

void ShellModel::tellCutScan() {
    if (!mayRecordOrTell()) {
        return;
    }
    // Told before the screen changes: leaving the settings may wait for the camera.
    container_->appNotices().show(QString::fromUtf8(kCutScanMessage), kStrayScanNoticeDuration,
                                  AppNotices::Kind::Answer);
    launch(bringRecordScreen());
}

QStringList ShellModel::takeStrayScans() {
    // std::exchange hands the list over and leaves it empty, so each scan is delivered once.
    return std::exchange(strayScans_, {});
}

bool ShellModel::mayRecordOrTell() {
    if (!container_) {
        return false;
    }
    const AuthState& auth = container_->authController().state();
    // Both rights are needed: seeing the record screen and starting a recording from it.
    if (auth.has(AppPermission::recordView) && auth.has(AppPermission::recordStartStop)) {
        return true;
    }
    container_->appNotices().show(QString::fromUtf8(kStrayScanRefusedMessage),
                                  kStrayScanNoticeDuration, AppNotices::Kind::Answer);
    return false;
}

QCoro::Task<> ShellModel::bringRecordScreen() {
    // Scans that come while the record screen is on its way go with the first.
    if (bringing_) {
        co_return;
    }
    // Guards the code after the await against the model having been destroyed meanwhile.
    QPointer<ShellModel> self(this);
    const QString record = QString::fromLatin1(kRecordPath);
    bringing_ = true;
    co_await navigate(record);
    if (!self) {
        co_return;
    }
    // Cleared only after navigation, so scans during the trip were appended without starting a
    // second trip.
    bringing_ = false;
    // navigate can return without moving, for example after a failed camera suspend, so the
    // location is checked rather than assumed.
    if (!router_ || router_->location() != record) {
        // The waiting scans are dropped, and the packer is told once only if there were any.
        if (!std::exchange(strayScans_, {}).isEmpty() && container_) {
            container_->appNotices().show(QString::fromUtf8(kRecordScreenNotShownMessage),
                                          kStrayScanNoticeDuration, AppNotices::Kind::Answer);
        }
        co_return;
    }
    if (!strayScans_.isEmpty()) {
        emit strayScansArrived();
    }
}

QCoro::Task<> ShellModel::navigate(QString path) {
    QPointer<ShellModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    QPointer<AppRouter> router = router_;
    if (!container || !router) {
        co_return;
    }
    const QString location = router->location();
    // Already there, so there is nothing to suspend or go to.
    if (location == path) {
        co_return;
    }
    // The settings' camera tab may have opened the camera; a recording's camera stays with the
    // recording, which closes it at its own stop.
    if (location.startsWith(QLatin1String("/settings")) && !recordingOwnsCamera(*container)) {
        try {
            co_await container->cameraSessionController().suspend();
        } catch (...) {
            // A failed suspend cancels the navigation, so the settings screen is not left with its
            // camera in an unknown state.
            co_return;
        }
        // Either may have been destroyed during the suspend; the QPointer copies then read null.
        if (!self || !router) {
            co_return;
        }
    }
    router->go(path);
}

QCoro::Task<> ShellModel::signOut() {
    QPointer<ShellModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container) {
        co_return;
    }
    // Refused before anything is touched, so the recording keeps its camera.
    if (recordingOwnsCamera(*container)) {
        container->appNotices().show(QString::fromUtf8(kLogoutDuringRecordingMessage),
                                     AppNotices::kDefaultDuration, AppNotices::Kind::Answer);
        co_return;
    }
    try {
        co_await container->cameraSessionController().suspend();
    } catch (...) {
        // Signing out goes on whatever the camera did.
    }
    try {
        co_await container->authController().signOut();
    } catch (...) {
        // The state is signed out already; a failed removal is written again at the next change.
    }
    // The login screen is reached through the model's own router, which is gone if the model was
    // destroyed while signing out.
    if (self && self->router_) {
        self->router_->go(QStringLiteral("/login"));
    }
}
