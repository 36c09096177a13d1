#pragma once

#include "core/process/process_watchdog.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

// One ffmpeg child process whose standard output is read line by line while it runs. Its error
// output is kept (the last 64 KiB). A watchdog ends it when no output arrives for a while; the
// process also dies with this program.
class FfmpegRun : public QObject {
    Q_OBJECT
public:
    using LineHandler = std::function<void(QByteArrayView line)>;

    FfmpegRun(std::chrono::milliseconds stallLimit, std::chrono::milliseconds terminateGrace,
              LineHandler onLine);
    ~FfmpegRun() override;

    void start(const QString& program, const QStringList& arguments);
    // Terminate signal now, kill after the grace time.
    void stop();
    // The kill signal now: nothing the run would still write is wanted.
    void kill();

    bool hasEnded() const { return ended_; }
    bool startFailed() const { return startFailed_; }
    bool stalled() const { return stalled_; }
    bool succeeded() const;
    QString startErrorText() const { return startError_; }
    QString errorOutput() const;
    // How the process ended, for a failure that left no error lines: its exit code or the signal
    // that ended it.
    QString endText() const;

signals:
    void ended();

private:
    void readLines(bool flush);
    void readErrors();
    void finish();

    QProcess process_;
    LineHandler onLine_;
    StallWatch watch_;
    QTimer graceTimer_;
    QByteArray pendingLine_;
    QByteArray errors_;
    QString startError_;
    bool ended_ = false;
    bool startFailed_ = false;
    bool stalled_ = false;
};
