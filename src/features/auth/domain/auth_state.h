#pragma once

#include "features/auth/domain/user_account.h"

#include <QString>

#include <optional>

// The sign-in state of the application, one immutable value.
struct AuthState {
    // The start-up restore of the remembered sign-in has finished.
    bool initialized = false;
    std::optional<UserAccount> currentUser;
    // The text of the last refused sign-in.
    std::optional<QString> errorMessage;
    bool restoredFromRememberedLogin = false;

    // The one permission test of every guarded screen, tab and action: false while nobody is
    // signed in.
    bool has(AppPermission permission) const {
        return currentUser && currentUser->permissions.contains(permission);
    }
};
