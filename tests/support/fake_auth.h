#pragma once

#include "core/state/state_notifier.h"
#include "features/auth/domain/auth_state.h"

// The state of a finished sign-in of one user with these rights.
inline AuthState signedInWith(AppPermissionSet permissions,
                              QString username = QStringLiteral("packer")) {
    AuthState state;
    state.initialized = true;
    UserAccount user;
    user.username = std::move(username);
    user.permissions = std::move(permissions);
    state.currentUser = user;
    return state;
}

inline AppPermissionSet allPermissionsBut(AppPermission missing) {
    AppPermissionSet all = allAppPermissions();
    all.remove(missing);
    return all;
}

// The sign-in state a screen watches, set by the test: nobody until the test grants rights.
class FakeAuth : public StateNotifier<AuthState> {
public:
    FakeAuth()
        : StateNotifier(AuthState{}) {}
    explicit FakeAuth(AuthState state)
        : StateNotifier(std::move(state)) {}

    void grant(AppPermissionSet permissions) { publish(signedInWith(std::move(permissions))); }
};
