#pragma once

#include "features/sync/domain/google_drive_types.h"

#include <QString>

#include <cstdint>
#include <optional>

// The state of the Drive sync as the sync screen shows it: one immutable value.
struct SyncState {
    bool signedIn = false;
    bool restoring = false;
    bool signingIn = false;
    std::optional<QString> accountKey;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    std::optional<std::int64_t> storageUsage; // bytes
    std::optional<std::int64_t> storageLimit;
    std::optional<std::int64_t> trashUsage;
    bool storageLoading = false;
    bool uploading = false;
    std::optional<QString> error;

    // What copyWith may change. The error is always replaced: leaving it out clears it.
    struct Changes {
        std::optional<bool> signingIn;
        std::optional<bool> storageLoading;
        std::optional<bool> uploading;
        std::optional<QString> error;
    };
    SyncState copyWith(Changes changes) const;

    // Usage over limit within 0..1; none when either is unknown or the limit is not positive.
    std::optional<double> storageFraction() const;

    static SyncState restoringState();
    static SyncState signedOut(std::optional<QString> error = std::nullopt);
    static SyncState fromAccount(const GoogleDriveAccountInfo& account, bool uploading = false);

    friend bool operator==(const SyncState&, const SyncState&) = default;
};
