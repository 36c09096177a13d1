#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What one upload left in Drive.
struct GoogleDriveUploadResult {
    QString fileId;
    QString webViewLink;
    QString shareUrl; // always the same link as webViewLink

    friend bool operator==(const GoogleDriveUploadResult&,
                           const GoogleDriveUploadResult&) = default;
};

// The signed-in account and its Drive storage.
struct GoogleDriveAccountInfo {
    QString accountKey; // never empty
    QString displayName;
    std::optional<QString> photoUrl;
    std::optional<std::int64_t> storageUsage; // bytes
    std::optional<std::int64_t> storageLimit;
    std::optional<std::int64_t> trashUsage;

    friend bool operator==(const GoogleDriveAccountInfo&, const GoogleDriveAccountInfo&) = default;
};
