#pragma once

#include "features/update/domain/update_check_result.h"

#include <QString>

#include <optional>

// What is known about updates in this run: the last check's outcome, the running or last
// download and the installer it brought. It outlives every view of the settings, so a view
// opened later shows the download that an earlier one started.
struct UpdateState {
    // The last check's result; a check that fails or finds nothing set up takes it away.
    std::optional<UpdateCheckResult> result;
    // Why the last check failed.
    std::optional<QString> checkError;
    // Why the last download or opening of the installer failed. A check leaves it: the automatic
    // check of a view opened after the download ended must not hide that it failed.
    std::optional<QString> downloadError;
    // A plain fact, not a failure: updates are not set up in this build, or the download was
    // stopped by the user.
    std::optional<QString> note;
    bool checking = false;
    bool downloading = false;
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;
    // The verified installer of the last download.
    std::optional<QString> installerPath;
    // What that installer was downloaded for (its digest is checked again before it opens).
    UpdateCheckResult installerOffer;
    // The line under the progress bar once a download has ended well.
    std::optional<QString> downloadStatus;
};
