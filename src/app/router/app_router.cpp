/*
 * Keeps a router's state as one location string and answers every property by looking that string
 * up in the route table, while the provider swaps whole routers as the sign-in state changes. Each
 * AppRouter keeps the AuthState it was made with, so its first location and each go() pass through
 * redirectLocation against that fixed state. AppRouterProvider merges the controller's
 * stateChanged signals into one rebuild queued for the next event-loop turn. That rebuild makes a
 * new router, applies any pending resumeAt once, emits routerChanged and only then deletes the old
 * router later.
 */
#include "app/router/app_router.h"

#include "app/router/route_table.h"
#include "features/auth/presentation/auth_controller.h"

#include <QTimer>
#include <QUrlQuery>

AppRouter::AppRouter(AuthState auth, QObject* parent)
    : QObject(parent)
    , auth_(std::move(auth))
    , location_(redirectLocation(auth_, QString::fromLatin1(kLoginPath))) {}

QString AppRouter::routeName() const {
    const Route* route = routeForLocation(location_);
    return route ? route->name : QString();
}

bool AppRouter::inShell() const {
    const Route* route = routeForLocation(location_);
    // An unknown location is shown inside the frame, as a page of its own.
    return !route || route->frame == RouteFrame::Shell;
}

QString AppRouter::screen() const {
    const Route* route = routeForLocation(location_);
    return route ? route->screen : QStringLiteral("PlaceholderScreen.qml");
}

bool AppRouter::allowed() const {
    const Route* route = routeForLocation(location_);
    // An unknown location counts as allowed, so a caller must check known() to tell it from a real
    // route.
    return !route || !route->gate || auth_.has(*route->gate);
}

bool AppRouter::known() const {
    return routeForLocation(location_) != nullptr;
}

void AppRouter::go(const QString& location) {
    const QString next = redirectLocation(auth_, location);
    // The comparison uses the redirected value: a signed-out router at "/login" asked to
    // go("/sync") gets "/login" again and emits nothing.
    if (next == location_) {
        return;
    }
    location_ = next;
    emit locationChanged();
}

QString AppRouter::queryItem(const QString& key) const {
    // For "/settings?tab=5&x=1" the '?' is at index 9, mid gives "tab=5&x=1", and queryItem("tab")
    // returns "5"; a missing key also gives an empty string.
    const qsizetype query = location_.indexOf(QLatin1Char('?'));
    if (query < 0) {
        return {};
    }
    return QUrlQuery(location_.mid(query + 1)).queryItemValue(key, QUrl::FullyDecoded);
}

AppRouterProvider::AppRouterProvider(AuthController& auth, QObject* parent)
    : QObject(parent)
    , auth_(&auth)
    , router_(new AppRouter(auth.state(), this)) {
    connect(&auth, &StateNotifierBase::stateChanged, this, [this] {
        // Several state changes in one turn leave a single queued rebuild, because the flag is
        // cleared only when rebuild() starts.
        if (rebuildQueued_) {
            return;
        }
        rebuildQueued_ = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
}

void AppRouterProvider::resumeAt(QString location) {
    resumeAt_ = std::move(location);
}

void AppRouterProvider::rebuild() {
    rebuildQueued_ = false;
    // auth_ is a QPointer: if the controller is destroyed before the queued call runs, the current
    // router stays.
    if (!auth_) {
        return;
    }
    AppRouter* old = router_;
    router_ = new AppRouter(auth_->state(), this);
    // A pending resume location is used by one rebuild only.
    if (resumeAt_) {
        router_->go(*resumeAt_);
        resumeAt_.reset();
    }
    // Announced before the old router's deletion, so listeners switch to the new one while the old
    // object still exists.
    emit routerChanged();
    // Screens may still hold the old router while they are taken down.
    if (old) {
        old->deleteLater();
    }
}
