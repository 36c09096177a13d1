#pragma once

#include "features/auth/domain/app_permission.h"
#include "features/auth/domain/auth_state.h"

#include <QString>

#include <optional>
#include <vector>

// One tab of the settings screen: what it is called, the file of its content and the right it
// needs (none for the users tab, whose screen decides itself).
struct SettingsTab {
    QString label;
    QString icon;
    QString file;
    std::optional<AppPermission> permission;
    // The content is given embedded: true (the users screen inside the settings).
    bool embedded = false;
    // Decided from the sign-in state when the screen is built.
    bool allowed = true;
    // What a refused tab shows in place of its content.
    QString refusal;
};

// The six tabs in their order, each allowed or refused for this sign-in state.
std::vector<SettingsTab> settingsTabs(const AuthState& auth);
