#pragma once

#include "core/media/ffmpeg_locator.h"
#include "features/record/domain/evidence_overlay_request.h"
#include "features/record/domain/overlay_geometry.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppLogger;
class OverlayFontResolver;

// What the burn-in works with; each part left empty takes the program's own.
struct VideoOverlayDependencies {
    // ffprobe and ffmpeg: the bundled tools by default.
    std::optional<FfmpegLocator> locator;
    std::shared_ptr<OverlayFontResolver> fonts;
    // The overlay logo's absolute path, or nothing to burn without it.
    std::function<std::optional<QString>()> logoPath;
    // Told when the camera's file is kept after a good burn; may stay empty.
    std::shared_ptr<AppLogger> logger;
    // How long an ffmpeg run may write nothing before it is ended as failed.
    std::optional<std::chrono::milliseconds> ffmpegStallLimit;
};

// Burns the evidence sidebar into the video the camera handed back at the end of a recording.
// It keeps nothing between burns: everything a burn needs lives in its own work folder.
class VideoOverlayService {
public:
    explicit VideoOverlayService(VideoOverlayDependencies dependencies = {});

    // The path of the burned video beside the camera's file, which is deleted only once the burned
    // video is flushed and ffprobe finds it whole (a burned video that ffprobe finds broken fails
    // the burn); the camera's file itself when nothing is to be drawn. A missing input fails with
    // FileSystemError before anything else. A burn that fails for good leaves text reports beside
    // the camera's file, keeps that file and fails with OverlayBurnError. A burned video that
    // ffprobe cannot check is given with the camera's file kept, or, when the request says so,
    // fails with VideoNotCheckedError, both files kept.
    QCoro::Task<QString> burnEvidenceOverlay(EvidenceOverlayRequest request) const;

private:
    struct Burn;
    struct BurnPlan;

    QCoro::Task<QString> burnLeftSidebarOverlay(EvidenceOverlayRequest request) const;
    // Probes the video, writes the weight command file in a new work folder and builds the
    // arguments; `burn` tells how far it came.
    QCoro::Task<BurnPlan> prepareBurn(EvidenceOverlayRequest request, Burn& burn) const;
    // The burn, and once more with the weight standing still when a moving weight made it fail.
    QCoro::Task<> runBurnWithFallback(BurnPlan plan, Burn& burn) const;
    // Fails the burn when ffprobe finds its video broken; else deletes the camera's file (kept when
    // the video could not be checked) and the work folder, and gives the burned video's path.
    QCoro::Task<QString> checkAndRelease(Burn burn) const;
    // The first video stream's size as probed (odd numbers kept); fails when ffprobe cannot
    // tell it.
    QCoro::Task<PixelSize> probeVideoSize(QString path) const;
    // One ffmpeg run: succeeds when ffmpeg ended with 0 and left a non-empty output.
    QCoro::Task<> runFfmpeg(QStringList arguments, QString inputPath, QString outputPath,
                            QString workFolder) const;
    void warnCameraFileKept(const QString& inputPath, const QString& why) const;

    FfmpegLocator locator_;
    std::shared_ptr<OverlayFontResolver> fonts_;
    std::function<std::optional<QString>()> logoPath_;
    std::shared_ptr<AppLogger> logger_;
    std::chrono::milliseconds ffmpegStallLimit_;
};
