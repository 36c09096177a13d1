#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

// What a user may do. Stored by name; the order is the order of the users screen.
enum class AppPermission {
    recordView,
    recordStartStop,
    recordReturnedProduct,
    recordingsView,
    recordingsPlay,
    recordingsShare,
    recordingsCopyPath,
    recordingsQueueUpload,
    recordingsCompress,
    recordingsDelete,
    syncView,
    syncGoogleSignIn,
    syncUpload,
    syncShareLink,
    syncRemoteDelete,
    settingsView,
    settingsGeneral,
    settingsCamera,
    settingsScale,
    settingsCompression,
    settingsAutoDelete,
    userManagement,
};

inline constexpr std::size_t kAppPermissionCount = 22;

// The stored name, e.g. "recordView".
QString appPermissionName(AppPermission permission);
// The Thai label shown to users.
QString appPermissionLabel(AppPermission permission);
// The permission whose name is exactly this text (case-sensitive), or none.
std::optional<AppPermission> appPermissionFromName(std::string_view name);

// A set of permissions that keeps the order in which they were added and holds each only once.
class AppPermissionSet {
public:
    AppPermissionSet() = default;
    AppPermissionSet(std::initializer_list<AppPermission> permissions);

    bool contains(AppPermission permission) const;
    // Adds at the end; a permission already held keeps its place.
    void insert(AppPermission permission);
    void remove(AppPermission permission);

    std::size_t size() const { return values_.size(); }
    bool isEmpty() const { return values_.empty(); }
    const std::vector<AppPermission>& values() const { return values_; }
    auto begin() const { return values_.cbegin(); }
    auto end() const { return values_.cend(); }

    // Set equality: the same permissions, whatever their order.
    friend bool operator==(const AppPermissionSet& left, const AppPermissionSet& right);

private:
    std::vector<AppPermission> values_;
};

// All 22 permissions in declaration order.
AppPermissionSet allAppPermissions();
