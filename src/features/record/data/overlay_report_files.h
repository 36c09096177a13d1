#pragma once

#include <QString>

// Moves the reports a failed burn-in left beside the camera's video to beside `filedVideo`, so that
// they stay with the video once the private folder's copy is gone. Blocking; a report that cannot
// be moved stays where it is (it helps whoever looks into the failure, and is no evidence).
void moveOverlayReports(const QString& cameraVideo, const QString& filedVideo);
