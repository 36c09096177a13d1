/*
 * Holds the frame's fixed list of entries, filters it by the user's permissions and finds the
 * entry the current location highlights. Each step keeps the list's order.
 */
#include "features/navigation/presentation/navigation_items.h"

const std::vector<NavigationItem>& navigationItems() {
    // This is a function-local static, built on the first call and returned by reference after
    // that.
    static const std::vector<NavigationItem> items{
        {QStringLiteral("/"), QStringLiteral("Record"), QStringLiteral("\u25CE"),
         QStringLiteral("\u25C9"), AppPermission::recordView},
        {QStringLiteral("/recordings"), QStringLiteral("Recordings"), QStringLiteral("\u25A4"),
         QStringLiteral("\u25A6"), AppPermission::recordingsView},
        {QStringLiteral("/sync"), QStringLiteral("Sync"), QStringLiteral("\u21C5"),
         QStringLiteral("\u21C5"), AppPermission::syncView},
        {QStringLiteral("/settings"), QStringLiteral("Settings"), QStringLiteral("\u2699"),
         QStringLiteral("\u2699"), AppPermission::settingsView},
    };
    return items;
}

std::vector<NavigationItem> visibleNavigationItems(const AuthState& auth) {
    std::vector<NavigationItem> visible;
    for (const NavigationItem& item : navigationItems()) {
        if (auth.has(item.permission)) {
            visible.push_back(item);
        }
    }
    return visible;
}

int highlightedNavigationIndex(const std::vector<NavigationItem>& items, const QString& location) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString& path = items[i].path;
        // The root entry must match only itself, since every location begins with "/". For
        // example, "/recordings/12" matches "/recordings" but not "/".
        const bool matches =
            path == QLatin1String("/") ? location == path : location.startsWith(path);
        if (matches) {
            // The index counts positions in `items`, so for a filtered list it refers to the
            // visible entries only.
            return int(i);
        }
    }
    return -1;
}
