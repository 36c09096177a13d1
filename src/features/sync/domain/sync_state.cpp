/*
 * Builds SyncState values: copies with a few flags and the error changed, the shared storage
 * share, and fresh states for restoring, signed out and signed in.
 */
#include "features/sync/domain/sync_state.h"

#include <algorithm>

SyncState SyncState::copyWith(Changes changes) const {
    SyncState next = *this;
    next.signingIn = changes.signingIn.value_or(signingIn);
    next.storageLoading = changes.storageLoading.value_or(storageLoading);
    next.uploading = changes.uploading.value_or(uploading);
    next.error = std::move(changes.error);
    return next;
}

std::optional<double> SyncState::storageFraction() const {
    // With usage 3 GiB and limit 2 GiB the share is 1.5, clamped to 1.0; a negative usage clamps
    // to 0.
    if (!storageUsage || !storageLimit || *storageLimit <= 0) {
        return std::nullopt;
    }
    const double fraction = static_cast<double>(*storageUsage) / static_cast<double>(*storageLimit);
    return std::clamp(fraction, 0.0, 1.0);
}

SyncState SyncState::restoringState() {
    SyncState state;
    state.restoring = true;
    return state;
}

SyncState SyncState::signedOut(std::optional<QString> error) {
    SyncState state;
    state.error = std::move(error);
    return state;
}

// Starting from a default state clears signingIn, storageLoading, restoring and error; only
// uploading is carried over, from the caller.
SyncState SyncState::fromAccount(const GoogleDriveAccountInfo& account, bool uploading) {
    SyncState state;
    state.signedIn = true;
    state.accountKey = account.accountKey;
    state.displayName = account.displayName;
    state.photoUrl = account.photoUrl;
    state.storageUsage = account.storageUsage;
    state.storageLimit = account.storageLimit;
    state.trashUsage = account.trashUsage;
    state.uploading = uploading;
    return state;
}
