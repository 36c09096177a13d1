#pragma once

#include "camera/capture_devices.h"
#include "core/async/completion.h"
#include "core/media/ffmpeg_watchdog.h"
#include "core/process/process_watchdog.h"

#include <vantoro/preview_texture.h>

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantoro {

class CaptureProcess;

// What an opening hands back: the preview texture's number and the preview picture's size.
struct CaptureOpened {
    qint64 textureId = 0;
    QSizeF previewSize;
};

// Why a recording ended without being asked to.
enum class RecordingFaultCause {
    captureEnded,   // the camera's ffmpeg ended (crashed, killed, camera unplugged)
    captureStalled, // it runs but its file stopped growing
    diskFull,       // its file stopped growing on a disk without space
};

// How a recording ended.
struct RecordingEnd {
    // False when it was stopped or its camera closed on request.
    bool interrupted = false;
    RecordingFaultCause cause = RecordingFaultCause::captureEnded;
    // When the file was last seen growing: what was recorded ends about there.
    QDateTime lastWrittenAt;
    // The folder the video was written to.
    QString folder;
    QString detail;
};
using RecordingEndListener = std::function<void(const RecordingEnd&)>;

// The host's camera capture and recording service, built on ffmpeg. One camera is open at a time,
// with one ffmpeg process: a preview process while it is open, a recording process (the video file
// and the same preview) while it records. Calls run one after the other, in the order they came.
//
// Failures are ChannelError values with the codes of the camera channel.
class CameraCaptureService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString ffmpegPath;
        QString ffprobePath;
        // Private folder of the program for recordings and logs.
        QString workDirectory;
        // Where the video nodes are.
        QString deviceDirectory = QStringLiteral("/dev");
        std::chrono::milliseconds openTimeLimit{10'000};
        // How long a stopping ffmpeg may take to write out its file before it is told harder.
        std::chrono::milliseconds stopDeadline{10'000};
        // How long the remux at the stop may write nothing before it counts as hung.
        std::chrono::milliseconds remuxStallLimit = kFfmpegStallLimit;
        // How long a recording's file may stop growing before the recording counts as ended; the
        // file grows four times a second while the camera delivers pictures.
        std::chrono::milliseconds recordingStallLimit{5'000};
        std::chrono::milliseconds recordingCheckInterval{250};
        // How often the recording's file is put on the disk: what a power cut may take.
        std::chrono::milliseconds recordingFlushInterval{2'000};
        int previewWidth = 640;
        int previewFramesPerSecond = 15;
    };

    CameraCaptureService(TextureRegistry& textures, Options options, QObject* parent = nullptr);
    ~CameraCaptureService() override;

    QCoro::Task<QList<CaptureDevice>> listVideoDevices();
    // Opens a listed camera at a resolution name and shows its preview; an open camera is closed
    // first.
    QCoro::Task<CaptureOpened> open(QString deviceId, QString resolutionName, AudioCapture audio);
    // Starts recording; completes with the first picture of the recording.
    QCoro::Task<> startRecording(AudioCapture audio);
    // Ends the recording and gives the path of a finished, checked MP4 (H.264, AAC when recorded).
    QCoro::Task<QString> stopRecording();
    // Closes the camera; true when it was closed already.
    QCoro::Task<bool> close();

    bool isClosed() const { return !camera_; }
    bool isRecording() const;

    // Tells `listener` once how the recording under way ends: on its own (ffmpeg ended or its
    // file stopped growing), or by a stop or close. Without a recording, at once as not
    // interrupted; a recording that already ended on its own is told at once.
    void watchRecording(RecordingEndListener listener);

private:
    struct OpenCamera;
    class Turn;

    QCoro::Task<Turn> takeTurn();
    void releaseTurn();

    std::unique_ptr<CaptureProcess> startProcess(const QStringList& arguments);
    QStringList previewArguments() const;
    QStringList recordingArguments(const QString& outputPath, AudioCapture audio) const;
    QCoro::Task<> closeCamera();
    void watchFile();
    void stopWatchingFile();
    void endRecordingOnItsOwn(RecordingFaultCause cause, QString detail);
    void tellWatchers(const RecordingEnd& end);
    QString newWorkFile(const QString& stem, const QString& suffix);
    QString uniqueStem();

    TextureRegistry& textures_;
    Options options_;
    QHash<QString, CaptureDevice> listed_;
    std::unique_ptr<OpenCamera> camera_;
    bool busy_ = false;
    // Wakes the calls waiting for their turn; fails them when the service goes.
    Pulse turnReleased_;
    quint64 fileNumber_ = 0;
    // The recording's file growing; made for each recording.
    std::unique_ptr<StallWatch> recordingWatch_;
};

} // namespace vantoro
