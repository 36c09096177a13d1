/*
 * For each of the three report names, moves the report beside the camera's video to the same name
 * beside the filed video, skipping reports that are absent and ignoring any file-system failure.
 */
#include "features/record/data/overlay_report_files.h"

#include "core/errors/app_error.h"
#include "core/storage/file_transfer.h"
#include "features/record/domain/overlay_reports.h"

void moveOverlayReports(const QString& cameraVideo, const QString& filedVideo) {
    for (const QString& report :
         {kStageReportName, kFfmpegReportName, kTimelineFallbackReportName}) {
        const QString from = overlayReportPath(cameraVideo, report);
        if (!pathTaken(from)) {
            continue;
        }
        try {
            moveFile(from, overlayReportPath(filedVideo, report), ExistingTarget::Keep);
        } catch (const FileSystemError&) {
        }
    }
}
