#include "features/record/data/video_overlay_service.h"

#include "core/errors/app_error.h"
#include "core/errors/stack_trace_text.h"
#include "core/errors/system_error_text.h"
#include "core/logging/app_logger.h"
#include "core/media/ffmpeg_watchdog.h"
#include "core/media/video_check.h"
#include "core/platform/private_temp.h"
#include "core/process/process_error.h"
#include "core/process/process_runner.h"
#include "core/storage/file_transfer.h"
#include "core/storage/recording_directory.h"
#include "features/record/data/freetype_text_measure.h"
#include "features/record/data/overlay_fonts.h"
#include "features/record/data/overlay_logo.h"
#include "features/record/domain/overlay_burn_error.h"
#include "features/record/domain/overlay_filter_graph.h"
#include "features/record/domain/overlay_reports.h"
#include "features/record/domain/weight_timeline.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent>

#include <array>
#include <chrono>
#include <map>

namespace {

// Writes a report beside the camera's file, replacing an earlier one. Never fails: a report must
// not hide the failure it describes.
void writeDiagnosticCopy(const QString& text, const QString& reportName, const QString& inputPath) {
    const QString path = overlayReportPath(inputPath, reportName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) {
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    // A report that could not be written whole (a full disk) is not left behind empty or cut.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void writeStageErrorLog(const std::exception_ptr& failure, const QString& inputPath,
                        const QString& stage) {
    writeDiagnosticCopy(
        stageReportText(stage, inputPath, errorText(failure), stackTraceText(failure)),
        kStageReportName, inputPath);
}

void writeTimelineFallbackLog(const std::exception_ptr& failure, const QString& inputPath) {
    writeDiagnosticCopy(
        timelineFallbackReportText(inputPath, errorText(failure), stackTraceText(failure)),
        kTimelineFallbackReportName, inputPath);
}

void writeFfmpegErrorLog(const QStringList& arguments, const QString& executable, int exitCode,
                         const QString& inputPath, const QString& standardError,
                         const QString& standardOutput) {
    writeDiagnosticCopy(
        ffmpegReportText(executable, exitCode, arguments, standardError, standardOutput),
        kFfmpegReportName, inputPath);
}

// The work folder of one burn, made exclusively in the private temporary folder so that nobody
// else can have prepared it (or its command file).
QString createWorkFolder() {
    const QString base = privateTempDirectory();
    for (int attempt = 0;; ++attempt) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        const QString name = QStringLiteral("vantoro_timeline_") + QString::number(micros.count());
        try {
            return createExclusiveDirectory(base, name);
        } catch (const FileSystemError&) {
            if (attempt >= 4 || !QFileInfo::exists(QDir(base).filePath(name))) {
                throw;
            }
        }
    }
}

// Made new in the burn's own folder, never through a link; a full disk fails it as one.
void writeWeightCommandFile(const QString& workFolder, const QByteArray& content) {
    const QString path = QDir(workFolder).filePath(QStringLiteral("weights.cmd"));
    if (!createFileDurably(path, content, FileAccess::ownerOnly)) {
        throw FileSystemError(QStringLiteral("File already exists."), path);
    }
}

// The burned copy's bytes and name are put on the disk before the camera's file goes: a power cut
// in between leaves one of the two, never neither. Why the camera's file stays, when it does.
std::optional<QString> releaseCameraFile(QString burned, QString camera) {
    try {
        flushFile(burned);
        syncDirectory(QFileInfo(burned).absolutePath());
    } catch (...) {
        return QStringLiteral("the burned video could not be put on the disk");
    }
    try {
        removeIfPresent(camera);
    } catch (...) {
        return QStringLiteral("it could not be deleted");
    }
    return std::nullopt;
}

void removeFolder(const QString& folder) {
    if (!folder.isEmpty()) {
        QDir(folder).removeRecursively();
    }
}

void removeFileIfPresent(const QString& path) {
    try {
        removeIfPresent(path);
    } catch (...) {
        // What the burn could not remove is swept with the private folder's leftovers.
    }
}

} // namespace

VideoOverlayService::VideoOverlayService(VideoOverlayDependencies dependencies)
    : locator_(dependencies.locator.value_or(FfmpegLocator()))
    , fonts_(dependencies.fonts ? std::move(dependencies.fonts) : platformOverlayFontResolver())
    , logoPath_(dependencies.logoPath ? std::move(dependencies.logoPath)
                                      : std::function<std::optional<QString>()>(
                                            [] { return resolveOverlayLogoPath(); }))
    , logger_(std::move(dependencies.logger))
    , ffmpegStallLimit_(dependencies.ffmpegStallLimit.value_or(kFfmpegStallLimit)) {}

QCoro::Task<QString>
VideoOverlayService::burnEvidenceOverlay(EvidenceOverlayRequest request) const {
    if (!QFileInfo(request.inputPath).isFile()) {
        throw FileSystemError(QStringLiteral("Overlay input video does not exist."));
    }
    if (overlayPassesThrough(request)) {
        co_return request.inputPath;
    }
    co_return co_await burnLeftSidebarOverlay(std::move(request));
}

// Where a burn is: its files, and the step it is at, which a failure report names.
struct VideoOverlayService::Burn {
    QString inputPath;
    QString outputPath;
    QString stage;
    // Set only once this burn has made the folder: a folder it did not make is never removed.
    QString workFolder;
    CameraFileAfterBurn cameraFileAfterBurn = CameraFileAfterBurn::removed;
    UncheckedBurn uncheckedBurn = UncheckedBurn::given;
};

// What the ffmpeg runs of a burn are made of.
struct VideoOverlayService::BurnPlan {
    OverlayGeometry geometry;
    LiveWeightTexts weights;
    WeightCommandFile commandFile = WeightCommandFile::unused;
    QStringList filters;
    std::optional<QString> logoPath;
    QStringList arguments;
};

QCoro::Task<QString>
VideoOverlayService::burnLeftSidebarOverlay(EvidenceOverlayRequest request) const {
    Burn burn;
    burn.inputPath = request.inputPath;
    burn.outputPath = request.inputPath + QStringLiteral(".overlay.mp4");
    burn.cameraFileAfterBurn = request.cameraFileAfterBurn;
    burn.uncheckedBurn = request.uncheckedBurn;
    std::exception_ptr failure;
    try {
        const BurnPlan plan = co_await prepareBurn(std::move(request), burn);
        co_await runBurnWithFallback(plan, burn);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        writeStageErrorLog(failure, burn.inputPath, burn.stage);
        removeFolder(burn.workFolder);
        // The camera's file is left untouched, and the error says where it is.
        throw OverlayBurnError(burn.stage, burn.inputPath, failure);
    }
    co_return co_await checkAndRelease(burn);
}

QCoro::Task<VideoOverlayService::BurnPlan>
VideoOverlayService::prepareBurn(EvidenceOverlayRequest request, Burn& burn) const {
    burn.stage = QStringLiteral("probe-video");
    BurnPlan plan;
    const PixelSize probed = co_await probeVideoSize(burn.inputPath);
    plan.geometry =
        overlayGeometry(probed, request.previewAspectRatio, request.previewAspectRatioLabel,
                        request.overlays.evidenceBar ? EvidenceBar::shown : EvidenceBar::hidden);
    std::map<OverlayFont, OverlayFace> faces;
    const std::array<OverlayFont, 3> latinFaces{OverlayFont::regular, OverlayFont::bold,
                                                OverlayFont::symbol};
    for (const OverlayFont font : latinFaces) {
        faces[font] = co_await fonts_->face(font);
    }

    burn.stage = QStringLiteral("normalize-weight-timeline");
    const std::vector<WeightTimelineSample> timeline =
        normalizeWeightTimeline(request.weightTimeline, request.currentWeightText);
    plan.weights = liveWeightTexts(timeline);
    plan.commandFile = needsWeightCommandFile(request.overlays.weight, timeline)
                           ? WeightCommandFile::used
                           : WeightCommandFile::unused;

    burn.stage = QStringLiteral("create-temp-directory");
    burn.workFolder = createWorkFolder();

    if (plan.commandFile == WeightCommandFile::used) {
        burn.stage = QStringLiteral("write-weight-command-file");
        writeWeightCommandFile(burn.workFolder, weightCommandFileContent(timeline));
    }

    burn.stage = QStringLiteral("build-filter");
    if (needsThaiFace(request)) {
        faces[OverlayFont::thai] = co_await fonts_->face(OverlayFont::thai);
    }
    OverlayFonts fonts;
    fonts.regular = faces[OverlayFont::regular].filterArgument;
    fonts.bold = faces[OverlayFont::bold].filterArgument;
    fonts.symbol = faces[OverlayFont::symbol].filterArgument;
    fonts.thai =
        faces.contains(OverlayFont::thai) ? faces[OverlayFont::thai].filterArgument : QString();
    std::map<OverlayFont, QString> fontFiles;
    for (const auto& [font, face] : faces) {
        fontFiles[font] = face.file;
    }
    const FreeTypeTextMeasure measure(std::move(fontFiles));
    // The product word makes room for the logo, so the logo is looked up first.
    plan.logoPath = logoPath_();
    plan.filters = buildOverlayFilters(request, plan.geometry, fonts, measure,
                                       plan.logoPath ? OverlayLogo::present : OverlayLogo::absent,
                                       plan.weights, plan.commandFile);

    burn.stage = QStringLiteral("prepare-ffmpeg");
    plan.arguments = burnInArguments(burn.inputPath, plan.filters, plan.logoPath, plan.geometry,
                                     burn.outputPath);
    co_return plan;
}

QCoro::Task<> VideoOverlayService::runBurnWithFallback(BurnPlan plan, Burn& burn) const {
    burn.stage = QStringLiteral("ffmpeg-burn-in");
    std::exception_ptr firstRunFailure;
    try {
        co_await runFfmpeg(plan.arguments, burn.inputPath, burn.outputPath, burn.workFolder);
    } catch (...) {
        firstRunFailure = std::current_exception();
    }
    if (!firstRunFailure) {
        co_return;
    }
    if (plan.commandFile == WeightCommandFile::unused) {
        std::rethrow_exception(firstRunFailure);
    }
    // The moving weight is what most often fails; the same sidebar with the final weight standing
    // still is tried once more.
    writeTimelineFallbackLog(firstRunFailure, burn.inputPath);
    removeFileIfPresent(burn.outputPath);
    const QStringList staticArguments =
        burnInArguments(burn.inputPath, staticFallbackFilters(plan.filters, plan.weights),
                        plan.logoPath, plan.geometry, burn.outputPath);
    burn.stage = QStringLiteral("ffmpeg-static-fallback");
    co_await runFfmpeg(staticArguments, burn.inputPath, burn.outputPath, burn.workFolder);
}

QCoro::Task<QString> VideoOverlayService::checkAndRelease(Burn burn) const {
    // The camera's file is the only other copy of the evidence: it goes only once the burned one
    // is on the disk and ffprobe finds it whole.
    burn.stage = QStringLiteral("check-burned-video");
    QString ffprobe;
    try {
        ffprobe = locator_.ffprobePath();
    } catch (...) {
    }
    const VideoCheck check = ffprobe.isEmpty()
                                 ? VideoCheck::unknown
                                 : co_await checkFinishedVideo(ffprobe, burn.outputPath);
    if (check == VideoCheck::broken) {
        const auto broken = std::make_exception_ptr(
            FileSystemError(QStringLiteral("The burned video is not playable."), burn.outputPath));
        writeStageErrorLog(broken, burn.inputPath, burn.stage);
        removeFileIfPresent(burn.outputPath);
        removeFolder(burn.workFolder);
        throw OverlayBurnError(burn.stage, burn.inputPath, broken);
    }

    if (check == VideoCheck::unknown && burn.uncheckedBurn == UncheckedBurn::fails) {
        // Both files stay: the caller holds the recording until ffprobe answers.
        removeFolder(burn.workFolder);
        throw VideoNotCheckedError(QStringLiteral("ffprobe could not check the burned video."),
                                   burn.outputPath);
    }

    burn.stage = QStringLiteral("delete-camera-source");
    // Failing to delete the camera's file must not lose the burned one.
    if (burn.cameraFileAfterBurn == CameraFileAfterBurn::kept) {
        // The caller removes it once it has noted the burned copy.
    } else if (check == VideoCheck::unknown) {
        warnCameraFileKept(burn.inputPath, QStringLiteral("the burned video could not be checked"));
    } else if (const std::optional<QString> kept =
                   co_await QtConcurrent::run(releaseCameraFile, burn.outputPath, burn.inputPath)) {
        warnCameraFileKept(burn.inputPath, *kept);
    }
    removeFolder(burn.workFolder);
    co_return burn.outputPath;
}

QCoro::Task<PixelSize> VideoOverlayService::probeVideoSize(QString path) const {
    // A size guessed would crop the picture or draw the sidebar over it: without an answer the
    // burn fails, and the camera's video is kept whole.
    const QString ffprobe = locator_.ffprobePath();
    QStringList arguments{QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-select_streams"),
                          QStringLiteral("v:0"),
                          QStringLiteral("-show_entries"),
                          QStringLiteral("stream=width,height"),
                          QStringLiteral("-of"),
                          QStringLiteral("csv=s=x:p=0"),
                          path};
    // As long as any other question to ffprobe: a file on a stalled disk cannot hold the burn.
    ProcessOptions limit;
    limit.timeLimit = std::chrono::seconds(60);
    const ProcessResult result = co_await runProcess(ffprobe, arguments, limit);
    const auto unanswered = [&](const QString& why) {
        return ProcessError(
            ffprobe, arguments,
            QStringLiteral("The size of the video could not be read (%1).").arg(why));
    };
    if (!result.succeeded()) {
        const QString said = QString::fromUtf8(result.standardError).trimmed();
        throw unanswered(said.isEmpty() ? result.endText() : said);
    }
    static const QRegularExpression size(QStringLiteral("([0-9]+)x([0-9]+)"));
    const auto match = size.match(QString::fromUtf8(result.standardOutput));
    if (!match.hasMatch()) {
        throw unanswered(QStringLiteral("no video stream"));
    }
    bool widthOk = false;
    bool heightOk = false;
    const int width = match.captured(1).toInt(&widthOk);
    const int height = match.captured(2).toInt(&heightOk);
    if (!widthOk || !heightOk || width < 1 || height < 1) {
        throw unanswered(match.captured(0));
    }
    co_return PixelSize{width, height};
}

QCoro::Task<> VideoOverlayService::runFfmpeg(QStringList arguments, QString inputPath,
                                             QString outputPath, QString workFolder) const {
    const QString ffmpeg = locator_.ffmpegPath();
    const QFileInfo input(inputPath);
    if (!input.isFile() || input.size() <= 0) {
        throw FileSystemError(QStringLiteral("FFmpeg input video is missing or empty."));
    }
    const QString outputFolder = QFileInfo(outputPath).absolutePath();
    if (!QDir().mkpath(outputFolder)) {
        throw FileSystemError(QStringLiteral("Cannot create the folder"), outputFolder);
    }
    co_await verifyDirectoryWritable(outputFolder);

    ProcessOptions options;
    options.workingDirectory = workFolder;
    // A hung ffmpeg ends the run as failed; the failed-burn road then keeps the camera video.
    options.watchdog = ffmpegWatchdog(outputPath, ffmpegStallLimit_);
    const ProcessResult result = co_await runProcess(ffmpeg, arguments, options);
    if (!result.started || result.crashed) {
        // Not started, or ended by a signal (a crash, or the watchdog): a failed run, exit code -1.
        if (result.started) {
            removeFileIfPresent(outputPath);
        }
        const QString what = result.started
                                 ? QStringLiteral("FFmpeg ") + result.endText() +
                                       (result.standardError.trimmed().isEmpty()
                                            ? QString()
                                            : u'\n' + QString::fromUtf8(result.standardError))
                                 : QStringLiteral("Cannot start FFmpeg: ") + result.startError;
        const ProcessError error(ffmpeg, arguments, what);
        const auto failure = std::make_exception_ptr(error);
        writeFfmpegErrorLog(arguments, ffmpeg, -1, inputPath,
                            errorText(failure) + u'\n' + stackTraceText(failure), QString());
        throw error;
    }

    const QFileInfo output(outputPath);
    if (!result.crashed && result.exitCode == 0 && output.isFile() && output.size() > 0) {
        co_return;
    }
    removeFileIfPresent(outputPath);
    const QString standardError = QString::fromUtf8(result.standardError);
    writeFfmpegErrorLog(arguments, ffmpeg, result.exitCode, inputPath, standardError,
                        QString::fromUtf8(result.standardOutput));
    const QString message = standardError.trimmed().isEmpty()
                                ? QStringLiteral("FFmpeg did not create a valid output file.")
                                : standardError;
    // ffmpeg names the system's error in its log: a full disk is told as one, not as a failed
    // program.
    if (fileSystemProblemIn(standardError) == FileSystemProblem::noSpace) {
        throw FileSystemError(QStringLiteral("FFmpeg could not write the video (exit code %1):\n%2")
                                  .arg(result.exitCode)
                                  .arg(message),
                              outputPath, FileSystemProblem::noSpace);
    }
    throw ProcessError(ffmpeg, arguments, message, result.exitCode);
}

void VideoOverlayService::warnCameraFileKept(const QString& inputPath, const QString& why) const {
    if (logger_) {
        logger_->warning(QStringLiteral("The burned video is kept, and so is the camera's file (") +
                         why + QStringLiteral("): ") + inputPath);
    }
}
