#include "features/navigation/presentation/shell_model.h"

#include "app/notices/app_notices.h"
#include "app/router/app_router.h"
#include "core/async/launch.h"
#include "core/providers/app_container.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/navigation/presentation/camera_guard.h"
#include "features/navigation/presentation/navigation_items.h"
#include "features/record/presentation/camera_session_controller.h"

ShellModel::ShellModel(QObject* parent)
    : ContainerBoundModel(parent) {}

ShellModel::~ShellModel() = default;

void ShellModel::bind(AppContainer& container) {
    // The frame lives under one router: a new one brings a new frame.
    router_ = container.appRouterProvider().router();
    if (router_) {
        connect(router_, &AppRouter::locationChanged, this, &ShellModel::changed);
    }
    emit changed();
}

QVariantList ShellModel::entries() const {
    QVariantList list;
    if (!router_) {
        return list;
    }
    for (const NavigationItem& item : visibleNavigationItems(router_->auth())) {
        list.append(QVariantMap{{QStringLiteral("path"), item.path},
                                {QStringLiteral("label"), item.label},
                                {QStringLiteral("icon"), item.icon},
                                {QStringLiteral("highlightedIcon"), item.highlightedIcon}});
    }
    return list;
}

int ShellModel::highlightedIndex() const {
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

QCoro::Task<> ShellModel::navigate(QString path) {
    QPointer<ShellModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    QPointer<AppRouter> router = router_;
    if (!container || !router) {
        co_return;
    }
    const QString location = router->location();
    if (location == path) {
        co_return;
    }
    // The settings' camera tab may have opened the camera; a recording's camera stays with the
    // recording, which closes it at its own stop.
    if (location.startsWith(QLatin1String("/settings")) && !recordingOwnsCamera(*container)) {
        try {
            co_await container->cameraSessionController().suspend();
        } catch (...) {
            co_return;
        }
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
    if (recordingOwnsCamera(*container)) {
        container->appNotices().show(QString::fromUtf8(kLogoutDuringRecordingMessage));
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
    if (self && self->router_) {
        self->router_->go(QStringLiteral("/login"));
    }
}
