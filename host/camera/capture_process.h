#pragma once

#include <QCoroTask>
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
    // Kills a running ffmpeg and waits for it: a camera's process never outlives its owner.
    ~CaptureProcess() override;

    // False when ffmpeg could not be started; errorSummary() says why.
    bool start();
    // True once the first preview picture arrived, false when ffmpeg ended or the time ran out.
    QCoro::Task<bool> waitForFirstFrame(std::chrono::milliseconds limit);
    // A clean end: "q" on standard input, which lets ffmpeg write out its files; after `deadline`
    // SIGTERM (ffmpeg still finishes its files), after three more seconds SIGKILL.
    QCoro::Task<> finish(std::chrono::milliseconds deadline);
    // Ends it at once.
    void kill();

    bool hasEnded() const { return ended_; }
    bool endedCleanly() const;
    quint64 frameCount() const { return frameCount_; }
    QString errorSummary() const;

signals:
    void frameArrived(const QImage& frame);
    // After the first picture and after the end.
    void progressed();
    void ended();

private:
    void deliverFrame();
    void onFinished();
    void joinReader();

    QString program_;
    QStringList arguments_;
    QString logPath_;
    QProcess process_;
    std::shared_ptr<PreviewMailbox> mailbox_;
    std::thread reader_;
    QString startError_;
    bool ended_ = false;
    quint64 frameCount_ = 0;
};

} // namespace vantoro
