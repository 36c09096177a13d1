/*
 * Holds the fixed route list and the stateless lookups over it. locationPath drops the query,
 * routeForLocation matches the rest against each route in declaration order, and redirectLocation
 * decides from an AuthState where a requested location ends up. The table is built on first use as
 * a function-local static and returned by reference, so Route pointers handed out stay valid for
 * the rest of the program.
 */
#include "app/router/route_table.h"

const std::vector<Route>& appRoutes() {
    // A screen that has not landed yet shows a plain page; mounting it is a change of its file.
    static const std::vector<Route> routes{
        {QStringLiteral("/login"), QStringLiteral("login"), RouteFrame::Window, std::nullopt,
         QStringLiteral("LoginScreen.qml")},
        {QStringLiteral("/"), QStringLiteral("record"), RouteFrame::Shell,
         AppPermission::recordView, QStringLiteral("RecordScreen.qml")},
        {QStringLiteral("/recordings"), QStringLiteral("recordings"), RouteFrame::Shell,
         AppPermission::recordingsView, QStringLiteral("RecordingsRoute.qml")},
        {QStringLiteral("/sync"), QStringLiteral("sync"), RouteFrame::Shell,
         AppPermission::syncView, QStringLiteral("SyncRoute.qml")},
        {QStringLiteral("/settings"), QStringLiteral("settings"), RouteFrame::Shell,
         AppPermission::settingsView, QStringLiteral("SettingsScreen.qml")},
        {QStringLiteral("/users"), QStringLiteral("users"), RouteFrame::Shell, std::nullopt,
         QStringLiteral("UsersScreen.qml")},
    };
    return routes;
}

QString locationPath(const QString& location) {
    const qsizetype query = location.indexOf(QLatin1Char('?'));
    // "/settings?tab=5" gives "/settings"; a location with no '?' is returned whole, and "?x"
    // gives an empty path that matches no route.
    return query < 0 ? location : location.left(query);
}

const Route* routeForLocation(const QString& location) {
    const QString path = locationPath(location);
    for (const Route& route : appRoutes()) {
        // The match is exact and case-sensitive, so "/settings/" or "/Settings" yield nullptr.
        if (route.path == path) {
            return &route;
        }
    }
    return nullptr;
}

QString redirectLocation(const AuthState& auth, const QString& location) {
    const bool atLogin = locationPath(location) == QLatin1String(kLoginPath);
    // Until the state is initialized, even a present currentUser is treated as signed out.
    if (!auth.initialized || !auth.currentUser) {
        return atLogin ? location : QString::fromLatin1(kLoginPath);
    }
    // A signed-in user asking for "/login?next=/sync" lands on "/" and the query is dropped; a
    // signed-out user at that location keeps it, query included.
    return atLogin ? QString::fromLatin1(kRecordPath) : location;
}
