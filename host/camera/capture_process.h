#pragma once

#include "core/async/completion.h"

#include <QCoroTask>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QProcess>

#include <chrono>
#include <memory>
#include <thread>

namespace vantoro {

struct PreviewMailbox;

// One run of ffmpeg on a camera. Its preview pictures come over a pipe of their own (descriptor 3
// of the child), read on a thread of its own so that a busy interface never holds up the capture;
// the newest picture is handed to the main thread, older unseen ones are dropped. Standard error
// goes to a log file, so that no pipe is left undrained.
class CaptureProcess : public QObject {
    Q_OBJECT
public:
    CaptureProcess(QString program, QStringList arguments, QString logPath,
                   QObject* parent = nullptr);
    // Hands a running ffmpeg to the reaper, which kills it: a camera's process never outlives its
    // owner, and nobody waits for it here. Whoever still waits on it fails.
    ~CaptureProcess() override;

    // False when ffmpeg could not be started at all; errorSummary() says why. A start that fails
    // later shows as an early end.
    bool start();
    // True once the first preview picture arrived, false when ffmpeg ended or the time ran out.
    QCoro::Task<bool> waitForFirstFrame(std::chrono::milliseconds limit);
    // A clean end: "q" on standard input, which lets ffmpeg write out its files; after `deadline`
    // SIGTERM (ffmpeg still finishes its files), after three more seconds SIGKILL.
    QCoro::Task<> finish(std::chrono::milliseconds deadline);
    // Ends it at once (SIGKILL) and waits for the end, a few seconds at most: the camera is free
    // again when it returns.
    QCoro::Task<> stop();

    bool hasEnded() const { return ended_; }
    bool endedCleanly() const;
    quint64 frameCount() const { return frameCount_; }
    QString errorSummary() const;

signals:
    void frameArrived(const QImage& frame);
    // ffmpeg is gone, whatever ended it (a stop, a crash, a kill from outside).
    void ended();

private:
    void deliverFrame();
    void onEnded();
    QCoro::Task<bool> waitForEnd(std::chrono::milliseconds limit);

    QString program_;
    QStringList arguments_;
    QString logPath_;
    // The log, read through its own handle: its name goes once ffmpeg holds it, so that a program
    // that is killed leaves no log behind.
    std::unique_ptr<QFile> log_;
    std::unique_ptr<QProcess> process_;
    std::shared_ptr<PreviewMailbox> mailbox_;
    std::shared_ptr<std::thread> reader_;
    QString startError_;
    bool ended_ = false;
    bool exitedCleanly_ = false;
    quint64 frameCount_ = 0;
    Completion<> firstFrameOrEnd_;
    Completion<> end_;
};

} // namespace vantoro
