#include "camera/capture_process.h"

#include "camera/ppm_stream_parser.h"

#include <QCoroSignal>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace vantoro {

struct PreviewMailbox {
    std::mutex mutex;
    QImage latest;
    bool posted = false;
};

namespace {

constexpr int kPreviewDescriptor = 3;
constexpr qint64 kLogTailBytes = 2048;

// Both ends close on exec: only the child's own descriptor 3 passes into ffmpeg.
bool openPreviewPipe(int fds[2]) {
#ifdef Q_OS_LINUX
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    if (::pipe(fds) != 0) {
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void readPreview(int fd, std::shared_ptr<PreviewMailbox> mailbox, QObject* receiver,
                 void (*deliver)(QObject*)) {
    PpmStreamParser parser;
    bool readable = true;
    std::vector<char> buffer(256 * 1024);
    const auto onFrame = [&](QImage frame) {
        std::lock_guard lock(mailbox->mutex);
        mailbox->latest = std::move(frame);
        if (!mailbox->posted) {
            mailbox->posted = true;
            QMetaObject::invokeMethod(
                receiver, [receiver, deliver] { deliver(receiver); }, Qt::QueuedConnection);
        }
    };
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        // A stream we cannot read is still drained, so that ffmpeg never blocks on it.
        if (readable) {
            readable = parser.feed(buffer.data(), count, onFrame);
        }
    }
    ::close(fd);
}

} // namespace

CaptureProcess::CaptureProcess(QString program, QStringList arguments, QString logPath,
                               QObject* parent)
    : QObject(parent)
    , program_(std::move(program))
    , arguments_(std::move(arguments))
    , logPath_(std::move(logPath))
    , mailbox_(std::make_shared<PreviewMailbox>()) {
    connect(&process_, &QProcess::finished, this, &CaptureProcess::onFinished);
}

CaptureProcess::~CaptureProcess() {
    // No one hears of an end inside the destructor.
    disconnect(&process_, nullptr, this, nullptr);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    joinReader();
    // The log only serves to say why this run failed.
    if (logPath_ != QProcess::nullDevice()) {
        QFile::remove(logPath_);
    }
}

bool CaptureProcess::start() {
    int fds[2];
    if (!openPreviewPipe(fds)) {
        startError_ = QStringLiteral("Cannot create the preview pipe");
        return false;
    }
    const int writeEnd = fds[1];
    process_.setProgram(program_);
    process_.setArguments(arguments_);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(logPath_);
    process_.setChildProcessModifier([writeEnd] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        if (writeEnd == kPreviewDescriptor) {
            ::fcntl(kPreviewDescriptor, F_SETFD, 0);
        } else {
            ::dup2(writeEnd, kPreviewDescriptor);
        }
#ifdef Q_OS_LINUX
        // Should the program die, its cameras' processes die with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    });
    process_.start(QIODevice::WriteOnly);
    const bool started = process_.waitForStarted(10'000);
    ::close(writeEnd);
    if (!started) {
        startError_ = process_.errorString();
        ::close(fds[0]);
        ended_ = true;
        return false;
    }
    reader_ = std::thread(readPreview, fds[0], mailbox_, this, [](QObject* receiver) {
        static_cast<CaptureProcess*>(receiver)->deliverFrame();
    });
    return true;
}

void CaptureProcess::deliverFrame() {
    QImage frame;
    {
        std::lock_guard lock(mailbox_->mutex);
        frame = std::move(mailbox_->latest);
        mailbox_->latest = QImage();
        mailbox_->posted = false;
    }
    if (frame.isNull()) {
        return;
    }
    ++frameCount_;
    emit frameArrived(frame);
    if (frameCount_ == 1) {
        emit progressed();
    }
}

void CaptureProcess::onFinished() {
    ended_ = true;
    emit progressed();
    emit ended();
}

QCoro::Task<bool> CaptureProcess::waitForFirstFrame(std::chrono::milliseconds limit) {
    if (frameCount_ == 0 && !ended_) {
        co_await qCoro(this, &CaptureProcess::progressed, limit);
    }
    co_return frameCount_ > 0;
}

QCoro::Task<> CaptureProcess::finish(std::chrono::milliseconds deadline) {
    if (ended_) {
        co_return;
    }
    process_.write("q");
    co_await qCoro(this, &CaptureProcess::ended, deadline);
    if (ended_) {
        co_return;
    }
    process_.terminate();
    co_await qCoro(this, &CaptureProcess::ended, std::chrono::milliseconds(3000));
    if (!ended_) {
        kill();
    }
}

void CaptureProcess::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool CaptureProcess::endedCleanly() const {
    return ended_ && startError_.isEmpty() && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
}

QString CaptureProcess::errorSummary() const {
    if (!startError_.isEmpty()) {
        return startError_;
    }
    QFile log(logPath_);
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    if (log.size() > kLogTailBytes) {
        log.seek(log.size() - kLogTailBytes);
    }
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(QStringLiteral("; ")).trimmed();
}

void CaptureProcess::joinReader() {
    if (reader_.joinable()) {
        reader_.join();
    }
}

} // namespace vantoro
