#pragma once

#include "features/auth/domain/app_permission.h"
#include "features/auth/domain/auth_state.h"

#include <QString>

#include <optional>
#include <vector>

// Where a route's screen is shown: alone in the window, or inside the application frame.
enum class RouteFrame { Window = 1, Shell };

struct Route {
    QString path;
    QString name;
    RouteFrame frame = RouteFrame::Shell;
    // The permission its gate asks for; none for an ungated route.
    std::optional<AppPermission> gate;
    // The QML file of its screen, in this module.
    QString screen;
};

inline constexpr auto kLoginPath = "/login";
inline constexpr auto kRecordPath = "/";

// The routes in the order they are declared.
const std::vector<Route>& appRoutes();

// The location without its query.
QString locationPath(const QString& location);

// The route of a location (by its path, compared exactly); none for an unknown location.
const Route* routeForLocation(const QString& location);

// Where the router shows `location` for the sign-in state it was made with: "/login" until the
// restore has ended and while nobody is signed in; a signed-in user at "/login" goes to "/";
// every other location is shown as it is.
QString redirectLocation(const AuthState& auth, const QString& location);
