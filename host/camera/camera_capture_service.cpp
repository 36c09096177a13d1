#include "camera/camera_capture_service.h"

#include "camera/capture_process.h"
#include "camera/recording_file_flush.h"
#include "core/errors/app_error.h"
#include "core/media/ffmpeg_file_url.h"
#include "core/media/video_check.h"
#include "core/media/video_remux.h"
#include "core/platform/private_temp.h"
#include "core/storage/file_transfer.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QtConcurrent>

#include <chrono>
#include <cstdio>

namespace vantoro {

namespace {

// Puts `replacement` and its name on the disk, then removes `replaced`; false, with `replacement`
// removed and `replaced` kept, when the disk cannot take it.
bool replaceDurably(QString replaced, QString replacement) {
    try {
        flushFile(replacement);
        syncDirectory(QFileInfo(replacement).absolutePath());
    } catch (const FileSystemError&) {
        try {
            removeIfPresent(replacement);
        } catch (const FileSystemError&) {
            // Only a leftover beside the file it copies.
        }
        return false;
    }
    try {
        removeIfPresent(replaced);
    } catch (const FileSystemError&) {
        // Left beside its ordinary copy: only a leftover.
    }
    return true;
}

const QString kCameraClosed = QStringLiteral("CameraClosed");

ChannelError serviceGone() {
    return ChannelError(kCameraClosed, QStringLiteral("The camera service was shut down."));
}

std::exception_ptr serviceGoneError() {
    return std::make_exception_ptr(serviceGone());
}

QString withReason(const QString& message, const QString& reason) {
    return reason.isEmpty() ? message + u'.' : message + QStringLiteral(": ") + reason;
}

// A wait on the camera's process that fails because the service (and its camera) went away
// meanwhile fails as the service's own shutdown.
template <class T>
QCoro::Task<T> unlessGone(QPointer<CameraCaptureService> service, QCoro::Task<T> wait) {
    try {
        co_return co_await std::move(wait);
    } catch (...) {
        if (!service) {
            throw serviceGone();
        }
        throw;
    }
}

QCoro::Task<> unlessGone(QPointer<CameraCaptureService> service, QCoro::Task<> wait) {
    try {
        co_await std::move(wait);
    } catch (...) {
        if (!service) {
            throw serviceGone();
        }
        throw;
    }
}

// Below this a disk counts as full: ffmpeg cannot write a fragment, nor its log.
constexpr qint64 kFullDiskBytes = 8 << 20;

bool diskIsFull(const QString& folder) {
    QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() < kFullDiskBytes;
}

} // namespace

struct CameraCaptureService::OpenCamera {
    CaptureDevice device;
    std::optional<QSize> wanted;
    qint64 textureId = 0;
    std::shared_ptr<PreviewTexture> texture;
    std::unique_ptr<CaptureProcess> process;
    // The fragmented file being written; empty while not recording.
    QString recordingPath;
    QString recordingStem;
    // How the recording under way ended on its own, once it did.
    std::optional<RecordingEnd> fault;
    std::vector<RecordingEndListener> watchers;
    // Puts the recording's file on the disk every few seconds while it records.
    std::unique_ptr<RecordingFileFlush> flush;
};

// The right to run one call; the next waiting call runs when it is dropped.
class CameraCaptureService::Turn {
public:
    explicit Turn(CameraCaptureService* service)
        : service_(service) {}
    Turn(Turn&& other) noexcept
        : service_(std::exchange(other.service_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
        if (service_) {
            service_->releaseTurn();
        }
    }

private:
    QPointer<CameraCaptureService> service_;
};

CameraCaptureService::CameraCaptureService(TextureRegistry& textures, Options options,
                                           QObject* parent)
    : QObject(parent)
    , textures_(textures)
    , options_(std::move(options))
    , turnReleased_(serviceGoneError) {}

CameraCaptureService::~CameraCaptureService() {
    if (camera_) {
        if (!camera_->recordingPath.isEmpty()) {
            std::fprintf(stderr,
                         "The camera was shut down while recording; the video so far is %s\n",
                         qPrintable(camera_->recordingPath));
        }
        textures_.remove(camera_->textureId);
        camera_->texture->clear();
    }
}

bool CameraCaptureService::isRecording() const {
    return camera_ && !camera_->recordingPath.isEmpty();
}

void CameraCaptureService::watchRecording(RecordingEndListener listener) {
    if (!isRecording()) {
        listener(RecordingEnd{});
        return;
    }
    if (camera_->fault) {
        listener(*camera_->fault);
        return;
    }
    camera_->watchers.push_back(std::move(listener));
}

void CameraCaptureService::tellWatchers(const RecordingEnd& end) {
    if (!camera_) {
        return;
    }
    const auto watchers = std::exchange(camera_->watchers, {});
    for (const RecordingEndListener& watcher : watchers) {
        watcher(end);
    }
}

// While recording, the file must grow and ffmpeg must run; either failing is told at once to
// whoever watches the recording (the library stops it), so that a dead camera is never recorded on
// as if nothing happened.
void CameraCaptureService::watchFile() {
    ProcessWatchdog growth;
    growth.progressFile = camera_->recordingPath;
    growth.stallLimit = options_.recordingStallLimit;
    growth.checkInterval = options_.recordingCheckInterval;
    recordingWatch_ = std::make_unique<StallWatch>(growth, [this](std::chrono::milliseconds quiet) {
        endRecordingOnItsOwn(
            RecordingFaultCause::captureStalled,
            QStringLiteral("The recording file has not grown for %1 ms").arg(quiet.count()));
    });
    QPointer<CaptureProcess> process(camera_->process.get());
    connect(camera_->process.get(), &CaptureProcess::ended, this, [this, process] {
        if (camera_ && process && camera_->process.get() == process && isRecording()) {
            // What it wrote last counts before it ended.
            recordingWatch_->check();
            endRecordingOnItsOwn(RecordingFaultCause::captureEnded, process->errorSummary());
        }
    });
    recordingWatch_->start();
}

void CameraCaptureService::stopWatchingFile() {
    if (recordingWatch_) {
        recordingWatch_->stop();
    }
}

void CameraCaptureService::endRecordingOnItsOwn(RecordingFaultCause cause, QString detail) {
    if (!isRecording() || camera_->fault) {
        return;
    }
    stopWatchingFile();
    const QString folder = QFileInfo(camera_->recordingPath).absolutePath();
    if (diskIsFull(folder)) {
        cause = RecordingFaultCause::diskFull;
    }
    RecordingEnd end;
    end.folder = folder;
    end.interrupted = true;
    end.cause = cause;
    end.lastWrittenAt = recordingWatch_->lastProgressAt();
    end.detail = std::move(detail);
    const QString because =
        end.detail.isEmpty() ? QString() : QStringLiteral(" (") + end.detail + u')';
    std::fprintf(stderr, "The camera's recording ended on its own%s; the video so far is %s\n",
                 qPrintable(because), qPrintable(camera_->recordingPath));
    camera_->fault = end;
    tellWatchers(end);
}

QCoro::Task<CameraCaptureService::Turn> CameraCaptureService::takeTurn() {
    QPointer<CameraCaptureService> self(this);
    while (self && busy_) {
        const QFuture<void> woken = turnReleased_.next();
        co_await woken;
    }
    if (!self) {
        throw serviceGone();
    }
    busy_ = true;
    co_return Turn(this);
}

void CameraCaptureService::releaseTurn() {
    busy_ = false;
    turnReleased_.notify();
}

QString CameraCaptureService::newWorkFile(const QString& stem, const QString& suffix) {
    return createExclusiveFile(options_.workDirectory, stem + suffix);
}

QString CameraCaptureService::uniqueStem() {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return QStringLiteral("vantoro_capture_%1_%2").arg(now.count()).arg(++fileNumber_);
}

std::unique_ptr<CaptureProcess> CameraCaptureService::startProcess(const QStringList& arguments) {
    QString log;
    try {
        log = newWorkFile(uniqueStem(), QStringLiteral(".log"));
    } catch (const FileSystemError&) {
        log = QProcess::nullDevice();
    }
    auto process = std::make_unique<CaptureProcess>(options_.ffmpegPath, arguments, log);
    if (camera_) {
        connect(process.get(), &CaptureProcess::frameArrived, process.get(),
                [texture = camera_->texture](const QImage& frame) { texture->setFrame(frame); });
    }
    process->start();
    return process;
}

QStringList CameraCaptureService::previewArguments() const {
    const CaptureInput input = captureInput(camera_->device, camera_->wanted, AudioCapture::Off);
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                          QStringLiteral("-nostats"), QStringLiteral("-loglevel"),
                          QStringLiteral("error")};
    arguments << input.videoArguments;
    arguments << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-vf")
              << QStringLiteral("scale=w='min(iw,%1)':h=-2,fps=%2")
                     .arg(options_.previewWidth)
                     .arg(options_.previewFramesPerSecond)
              << QStringLiteral("-f") << QStringLiteral("image2pipe") << QStringLiteral("-c:v")
              << QStringLiteral("ppm") << QStringLiteral("pipe:3");
    return arguments;
}

QStringList CameraCaptureService::recordingArguments(const QString& outputPath,
                                                     AudioCapture audio) const {
    const CaptureInput input = captureInput(camera_->device, camera_->wanted, audio);
    // Standard input stays open: "q" on it is the clean stop.
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                          QStringLiteral("-loglevel"), QStringLiteral("error")};
    arguments << input.videoArguments << input.audioArguments;
    arguments << QStringLiteral("-filter_complex")
              << QStringLiteral("[0:v]split=2[rec][pv];[pv]scale=w='min(iw,%1)':h=-2,fps=%2[pvo]")
                     .arg(options_.previewWidth)
                     .arg(options_.previewFramesPerSecond);
    arguments << QStringLiteral("-map") << QStringLiteral("[rec]");
    if (audio == AudioCapture::On) {
        arguments << QStringLiteral("-map") << QStringLiteral("1:a");
    }
    // What a crash can cost is what the encoder holds back plus the fragment being written. The
    // zero-latency tuning holds back no pictures (no look-ahead, no B pictures, threads by slices)
    // and fragments of a quarter of a second reach the disk as they are made; a key picture every
    // second keeps the file quick to seek.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("veryfast") << QStringLiteral("-tune")
              << QStringLiteral("zerolatency") << QStringLiteral("-crf") << QStringLiteral("20")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
              << QStringLiteral("-force_key_frames") << QStringLiteral("expr:gte(t,n_forced*1)");
    if (audio == AudioCapture::On) {
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
                  << QStringLiteral("160k") << QStringLiteral("-ar") << QStringLiteral("48000");
    } else {
        arguments << QStringLiteral("-an");
    }
    // Fragmented while it is written: whatever reached the disk stays playable after a crash.
    arguments << QStringLiteral("-movflags") << QStringLiteral("+empty_moov+default_base_moof")
              << QStringLiteral("-frag_duration") << QStringLiteral("250000")
              << QStringLiteral("-flush_packets") << QStringLiteral("1") << QStringLiteral("-f")
              << QStringLiteral("mp4") << QStringLiteral("-y") << ffmpegFileUrl(outputPath);
    arguments << QStringLiteral("-map") << QStringLiteral("[pvo]") << QStringLiteral("-f")
              << QStringLiteral("image2pipe") << QStringLiteral("-c:v") << QStringLiteral("ppm")
              << QStringLiteral("pipe:3");
    return arguments;
}

QCoro::Task<QList<CaptureDevice>> CameraCaptureService::listVideoDevices() {
    auto turn = co_await takeTurn();
    const QList<CaptureDevice> devices = listCaptureDevices(options_.deviceDirectory);
    listed_.clear();
    for (const CaptureDevice& device : devices) {
        listed_.insert(device.id, device);
    }
    co_return devices;
}

QCoro::Task<CaptureOpened> CameraCaptureService::open(QString deviceId, QString resolutionName,
                                                      AudioCapture audio) {
    Q_UNUSED(audio); // sound is captured only while recording
    QPointer<CameraCaptureService> self(this);
    auto turn = co_await takeTurn();
    const ResolutionRequest request = resolutionRequest(resolutionName);
    if (!request.known) {
        throw ChannelError(QStringLiteral("INVALID_ARGUMENTS"),
                           QStringLiteral("Unknown resolution name"));
    }
    // Only a camera of the last list is opened; the id itself never reaches ffmpeg.
    const auto listed = listed_.constFind(deviceId);
    if (listed == listed_.cend()) {
        throw ChannelError(QStringLiteral("UnknownCamera"),
                           QStringLiteral("The camera is not in the list of cameras."));
    }
    const CaptureDevice device = *listed;
    if (camera_) {
        co_await closeCamera();
        if (!self) {
            throw serviceGone();
        }
    }
    auto camera = std::make_unique<OpenCamera>();
    camera->device = device;
    camera->wanted = request.size;
    camera->texture = std::make_shared<PreviewTexture>();
    camera->textureId = textures_.add(camera->texture);
    camera_ = std::move(camera);
    camera_->process = startProcess(previewArguments());

    auto firstFrame = camera_->process->waitForFirstFrame(options_.openTimeLimit);
    const bool opened = co_await unlessGone(self, std::move(firstFrame));
    if (!self) {
        throw serviceGone();
    }
    if (!opened) {
        const QString reason = camera_->process->errorSummary();
        co_await closeCamera();
        throw ChannelError(QStringLiteral("CameraOpenFailed"),
                           withReason(QStringLiteral("The camera could not be opened"), reason));
    }
    const QImage& frame = camera_->texture->frame();
    co_return CaptureOpened{camera_->textureId, QSizeF(frame.width(), frame.height())};
}

QCoro::Task<> CameraCaptureService::startRecording(AudioCapture audio) {
    QPointer<CameraCaptureService> self(this);
    auto turn = co_await takeTurn();
    if (!camera_) {
        throw ChannelError(QStringLiteral("CameraNotOpen"), QStringLiteral("No camera is open."));
    }
    if (!camera_->recordingPath.isEmpty()) {
        throw ChannelError(QStringLiteral("AlreadyRecording"),
                           QStringLiteral("The camera is already recording."));
    }
    const QString stem = uniqueStem();
    const QString path = newWorkFile(stem, QStringLiteral(".recording.mp4"));

    // The camera is read by one process at a time: the preview gives way to the recording.
    auto previewEnded = camera_->process->stop();
    co_await unlessGone(self, std::move(previewEnded));
    if (!self) {
        throw serviceGone();
    }
    camera_->process = startProcess(recordingArguments(path, audio));
    auto firstFrame = camera_->process->waitForFirstFrame(options_.openTimeLimit);
    const bool started = co_await unlessGone(self, std::move(firstFrame));
    if (!self) {
        throw serviceGone();
    }
    if (!started || camera_->process->hasEnded()) {
        const QString reason = camera_->process->errorSummary();
        auto ended = camera_->process->stop();
        co_await unlessGone(self, std::move(ended));
        if (!self) {
            throw serviceGone();
        }
        camera_->process.reset();
        try {
            removeIfPresent(path);
        } catch (const FileSystemError&) {
            // An empty leftover, swept at the next start.
        }
        camera_->process = startProcess(previewArguments());
        throw ChannelError(
            QStringLiteral("RecordingFailed"),
            withReason(QStringLiteral("The recording could not be started"), reason));
    }
    camera_->recordingPath = path;
    camera_->recordingStem = stem;
    camera_->fault.reset();
    camera_->flush = std::make_unique<RecordingFileFlush>(path, options_.recordingFlushInterval);
    watchFile();
}

QCoro::Task<QString> CameraCaptureService::stopRecording() {
    QPointer<CameraCaptureService> self(this);
    auto turn = co_await takeTurn();
    if (!camera_) {
        throw ChannelError(QStringLiteral("CameraNotOpen"), QStringLiteral("No camera is open."));
    }
    if (camera_->recordingPath.isEmpty()) {
        throw ChannelError(QStringLiteral("NotRecording"),
                           QStringLiteral("The camera is not recording."));
    }
    stopWatchingFile();
    camera_->flush.reset();
    tellWatchers(RecordingEnd{});
    const QString live = std::exchange(camera_->recordingPath, QString());
    const QString stem = camera_->recordingStem;
    // A process that already ended (camera unplugged, ffmpeg killed) left what it wrote.
    auto recordingEnded = camera_->process->finish(options_.stopDeadline);
    co_await unlessGone(self, std::move(recordingEnded));
    if (!self) {
        throw serviceGone();
    }
    const QString reason = camera_->process->errorSummary();
    camera_->process.reset();

    // A capture that ended before its first picture left only the file's header: there is no
    // video to hand back, and the caller must say so rather than look for a folder to blame.
    // Only the first boxes are read: a file with pictures ends the walk at its first fragment.
    if (holdsNoPicture(live)) {
        if (camera_) {
            camera_->process = startProcess(previewArguments());
        }
        throw ChannelError(
            QStringLiteral("NothingRecorded"),
            withReason(QStringLiteral("The camera stopped before it recorded a picture"), reason),
            live);
    }

    // An ordinary MP4 with its index in front, by copying the streams as they are.
    QString finished;
    try {
        finished = newWorkFile(stem, QStringLiteral(".mp4"));
    } catch (const FileSystemError&) {
        finished.clear();
    }
    if (!finished.isEmpty()) {
        VideoRemux remux;
        remux.ffmpegPath = options_.ffmpegPath;
        remux.ffprobePath = options_.ffprobePath;
        remux.stallLimit = options_.remuxStallLimit;
        remux.demand = VideoCodecDemand::h264;
        bool remuxed = co_await remuxToOrdinaryMp4(remux, live, finished);
        if (!self) {
            throw serviceGone();
        }
        // The ordinary copy's bytes and name are on the disk before the file it replaces goes.
        remuxed = remuxed && co_await QtConcurrent::run(replaceDurably, live, finished);
        if (!self) {
            throw serviceGone();
        }
        if (remuxed) {
            if (camera_) {
                camera_->process = startProcess(previewArguments());
            }
            co_return finished;
        }
    }
    // The fragmented file plays as it is.
    const VideoCheck liveCheck =
        co_await checkFinishedVideo(options_.ffprobePath, live, VideoCodecDemand::h264);
    if (!self) {
        throw serviceGone();
    }
    if (camera_) {
        camera_->process = startProcess(previewArguments());
    }
    if (liveCheck == VideoCheck::playable) {
        co_return live;
    }
    throw ChannelError(
        QStringLiteral("RecordingNotSaved"),
        withReason(QStringLiteral("The camera did not record a playable video"), reason), live);
}

QCoro::Task<bool> CameraCaptureService::close() {
    QPointer<CameraCaptureService> self(this);
    auto turn = co_await takeTurn();
    if (!camera_) {
        co_return true;
    }
    co_await closeCamera();
    co_return false;
}

QCoro::Task<> CameraCaptureService::closeCamera() {
    QPointer<CameraCaptureService> self(this);
    stopWatchingFile();
    tellWatchers(RecordingEnd{});
    std::unique_ptr<OpenCamera> camera = std::move(camera_);
    // Pictures still on their way from the ending process no longer reach the texture.
    QObject::disconnect(camera->process.get(), &CaptureProcess::frameArrived, nullptr, nullptr);
    textures_.remove(camera->textureId);
    camera->texture->clear();
    if (!camera->recordingPath.isEmpty()) {
        // Closed while recording: the file is still written out properly and left in place.
        auto finished = camera->process->finish(options_.stopDeadline);
        co_await unlessGone(self, std::move(finished));
        std::fprintf(stderr, "The camera was closed while recording; the video is %s\n",
                     qPrintable(camera->recordingPath));
    } else {
        // The camera is free for the next opening once its process is gone.
        auto ended = camera->process->stop();
        co_await unlessGone(self, std::move(ended));
    }
    camera->process.reset();
}

} // namespace vantoro
