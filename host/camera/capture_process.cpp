#include "camera/capture_process.h"

#include "camera/ppm_stream_parser.h"
#include "core/async/wait_within.h"
#include "core/errors/app_error.h"
#include "core/process/child_setup.h"
#include "core/process/process_reaper.h"
#include "core/storage/file_transfer.h"
#include "core/text/utf8_cut.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace vantoro {

struct PreviewMailbox {
    std::mutex mutex;
    QImage latest;
    bool posted = false;
    // Cleared under the lock when the process object goes; the reader may outlive it.
    QObject* receiver = nullptr;
    void (*deliver)(QObject*) = nullptr;
};

namespace {

constexpr int kPreviewDescriptor = 3;
constexpr qint64 kLogTailBytes = 2048;
// How long a killed ffmpeg may take to be gone; beyond it the reaper waits for it alone.
constexpr std::chrono::milliseconds kKillWait{5000};

std::exception_ptr processGone() {
    return std::make_exception_ptr(
        StateError(QStringLiteral("The camera's ffmpeg process was taken down")));
}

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

void readPreview(int fd, std::shared_ptr<PreviewMailbox> mailbox) {
    PpmStreamParser parser;
    bool readable = true;
    std::vector<char> buffer(256 * 1024);
    const auto onFrame = [&](QImage frame) {
        std::lock_guard lock(mailbox->mutex);
        mailbox->latest = std::move(frame);
        if (!mailbox->posted && mailbox->receiver) {
            mailbox->posted = true;
            QMetaObject::invokeMethod(
                mailbox->receiver,
                [receiver = mailbox->receiver, deliver = mailbox->deliver] { deliver(receiver); },
                Qt::QueuedConnection);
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
    , process_(std::make_unique<QProcess>())
    , mailbox_(std::make_shared<PreviewMailbox>())
    , firstFrameOrEnd_(processGone)
    , end_(processGone) {
    mailbox_->receiver = this;
    mailbox_->deliver = [](QObject* receiver) {
        static_cast<CaptureProcess*>(receiver)->deliverFrame();
    };
    connect(process_.get(), &QProcess::finished, this, &CaptureProcess::onEnded);
    connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            startError_ = process_->errorString();
            onEnded();
        }
    });
}

CaptureProcess::~CaptureProcess() {
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->receiver = nullptr;
    }
    // The reader ends with the process (its pipe closes then) and is joined after that end.
    auto reader = std::move(reader_);
    reapProcess(std::move(process_), std::chrono::milliseconds(0), [reader] {
        if (reader && reader->joinable()) {
            reader->join();
        }
    });
    // The log only serves to say why this run failed.
    if (logPath_ != QProcess::nullDevice()) {
        try {
            removeIfPresent(logPath_);
        } catch (...) {
            // Swept at the next start.
        }
    }
}

bool CaptureProcess::start() {
    int fds[2];
    if (!openPreviewPipe(fds)) {
        startError_ = QStringLiteral("Cannot create the preview pipe");
        onEnded();
        return false;
    }
    const int writeEnd = fds[1];
    process_->setProgram(program_);
    process_->setArguments(arguments_);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(logPath_);
    // Should the program die, its cameras' processes die with it.
    makeChildDieWithParent(*process_, [writeEnd] {
        if (writeEnd == kPreviewDescriptor) {
            ::fcntl(kPreviewDescriptor, F_SETFD, 0);
        } else {
            ::dup2(writeEnd, kPreviewDescriptor);
        }
    });
    // The fork has happened when start() returns; whether the program could be run is told later
    // (errorOccurred), never waited for here.
    process_->start(QIODevice::WriteOnly);
    ::close(writeEnd);
    // The log was opened for the process before the fork: once this side holds it open too, its
    // name is no longer needed.
    if (logPath_ != QProcess::nullDevice()) {
        log_ = std::make_unique<QFile>(logPath_);
        if (log_->open(QIODevice::ReadOnly)) {
            QFile::remove(logPath_);
        } else {
            log_.reset();
        }
    }
    if (process_->state() == QProcess::NotRunning) {
        ::close(fds[0]);
        if (startError_.isEmpty()) {
            startError_ = process_->errorString();
        }
        onEnded();
        return false;
    }
    reader_ = std::make_shared<std::thread>(readPreview, fds[0], mailbox_);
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
        firstFrameOrEnd_.succeed();
    }
}

void CaptureProcess::onEnded() {
    if (ended_) {
        return;
    }
    ended_ = true;
    exitedCleanly_ = startError_.isEmpty() && process_->exitStatus() == QProcess::NormalExit &&
                     process_->exitCode() == 0;
    firstFrameOrEnd_.succeed();
    end_.succeed();
    emit ended();
}

QCoro::Task<bool> CaptureProcess::waitForFirstFrame(std::chrono::milliseconds limit) {
    QPointer<CaptureProcess> self(this);
    auto firstFrameOrEnd = firstFrameOrEnd_.future();
    co_await waitWithin(firstFrameOrEnd, limit);
    if (!self) {
        std::rethrow_exception(processGone());
    }
    co_return frameCount_ > 0;
}

QCoro::Task<bool> CaptureProcess::waitForEnd(std::chrono::milliseconds limit) {
    QPointer<CaptureProcess> self(this);
    auto end = end_.future();
    co_await waitWithin(end, limit);
    if (!self) {
        std::rethrow_exception(processGone());
    }
    co_return ended_;
}

QCoro::Task<> CaptureProcess::finish(std::chrono::milliseconds deadline) {
    if (ended_) {
        co_return;
    }
    QPointer<CaptureProcess> self(this);
    process_->write("q");
    const bool quit = co_await waitForEnd(deadline);
    if (quit) {
        co_return;
    }
    process_->terminate();
    const bool terminated = co_await waitForEnd(std::chrono::milliseconds(3000));
    if (terminated) {
        co_return;
    }
    co_await stop();
}

QCoro::Task<> CaptureProcess::stop() {
    if (ended_) {
        co_return;
    }
    process_->kill();
    // A process stuck in the kernel may not go at once; it is then left to the reaper.
    co_await waitForEnd(kKillWait);
}

bool CaptureProcess::endedCleanly() const {
    return ended_ && exitedCleanly_;
}

QString CaptureProcess::errorSummary() const {
    if (!startError_.isEmpty()) {
        return startError_;
    }
    QByteArray tail;
    if (log_) {
        const qint64 size = log_->size();
        // One more byte than kept: a character cut at the seek is known to be cut.
        log_->seek(std::max<qint64>(0, size - kLogTailBytes - 1));
        tail = utf8Tail(log_->readAll(), kLogTailBytes);
    }
    const QStringList lines = QString::fromUtf8(tail).split(u'\n', Qt::SkipEmptyParts);
    const QString said =
        lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(QStringLiteral("; ")).trimmed();
    if (!said.isEmpty() || !ended_) {
        return said;
    }
    // It said nothing (its log keeps errors only): how it ended is the cause.
    const QString name = QFileInfo(program_).fileName();
    if (process_->exitStatus() == QProcess::CrashExit) {
        // Qt gives the signal's number as the exit code of a crashed program.
        return QStringLiteral("%1 was ended by signal %2").arg(name).arg(process_->exitCode());
    }
    return QStringLiteral("%1 ended with exit code %2").arg(name).arg(process_->exitCode());
}

} // namespace vantoro
