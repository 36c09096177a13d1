#pragma once

#include "features/auth/domain/app_permission.h"
#include "features/auth/domain/auth_state.h"

#include <QString>

#include <vector>

struct NavigationItem {
    QString path;
    QString label;
    // Glyphs of the plain and the highlighted icon.
    QString icon;
    QString highlightedIcon;
    AppPermission permission;
};

// The four entries of the frame, in their order.
const std::vector<NavigationItem>& navigationItems();
// The entries the signed-in user may open, in their order.
std::vector<NavigationItem> visibleNavigationItems(const AuthState& auth);
// The first entry that matches `location`: "/" only itself, any other entry every location that
// begins with its path. -1 when none matches.
int highlightedNavigationIndex(const std::vector<NavigationItem>& items, const QString& location);
