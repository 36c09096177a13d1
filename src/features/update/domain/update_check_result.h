#pragma once

#include <QString>

// What the published manifest says about the newest version, beside the running one. A value the
// manifest does not give is the empty text.
struct UpdateCheckResult {
    QString currentVersion;
    QString latestVersion;
    // Upper case.
    QString sha256;
    QString downloadUrl;
    // Items separated by commas.
    QString releaseNotes;
    bool hasUpdate = false;

    // -1, 0 or 1. Up to four dot-separated whole numbers are compared; a part that is not a whole
    // number counts as 0, and a fifth part is never looked at.
    static int compareVersions(const QString& a, const QString& b);

    friend bool operator==(const UpdateCheckResult&, const UpdateCheckResult&) = default;
};
