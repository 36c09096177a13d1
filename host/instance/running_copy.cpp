#include "instance/running_copy.h"

#include "core/errors/app_error.h"
#include "core/platform/private_temp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace vantoro {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("vantoro show\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
// Longer than any request: whoever sends more is not a copy of this program.
constexpr qint64 kLongestRequest = 64;
// A copy sends its request as soon as it is connected; a peer that keeps a connection silent
// is dropped after this.
constexpr int kRequestWaitMs = 2000;

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor) {
#if defined(SO_PEERCRED)
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
#else
    uid_t user = 0;
    gid_t group = 0;
    return ::getpeereid(int(descriptor), &user, &group) == 0 && user == ::getuid();
#endif
}

} // namespace

QString runningCopySocketPath(const QString& lockPath) {
    const QDir folder(QFileInfo(lockPath).absolutePath());
    return folder.filePath(QStringLiteral("running/socket"));
}

RunningCopyListener::RunningCopyListener(QObject* parent)
    : QObject(parent)
    , server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (server_->hasPendingConnections()) {
            take(server_->nextPendingConnection());
        }
    });
}

RunningCopyListener::~RunningCopyListener() = default;

bool RunningCopyListener::listen(const QString& socketPath, QString* reason) {
    try {
        ensurePrivateDirectory(QFileInfo(socketPath).absolutePath());
    } catch (const std::exception& e) {
        if (reason) {
            *reason = errorText(e);
        }
        return false;
    }
    // What a copy that crashed left is no one's now: the lock says this copy is the only one.
    QLocalServer::removeServer(socketPath);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        if (reason) {
            *reason = server_->errorString() + QStringLiteral(": ") + socketPath;
        }
        return false;
    }
    return true;
}

void RunningCopyListener::take(QLocalSocket* socket) {
    if (!socket) {
        return;
    }
    if (!peerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QPointer<QLocalSocket> guarded(socket);
    const auto drop = [guarded] {
        if (guarded) {
            guarded->abort();
            guarded->deleteLater();
        }
    };
    QTimer::singleShot(kRequestWaitMs, socket, drop);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto read = [this, guarded, drop] {
        if (!guarded) {
            return;
        }
        if (!guarded->canReadLine()) {
            if (guarded->bytesAvailable() >= kLongestRequest) {
                drop();
            }
            return;
        }
        if (guarded->readLine(kLongestRequest) != kShowRequest) {
            drop();
            return;
        }
        emit showRequested();
        if (guarded) {
            guarded->write(kShownAnswer);
            guarded->disconnectFromServer();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    // The request may have come with the connection.
    read();
}

RunningCopyAnswer askRunningCopyToShow(const QString& socketPath,
                                       std::chrono::milliseconds answerLimit) {
    QElapsedTimer waited;
    waited.start();
    const auto remainingMs = [&waited, answerLimit] {
        return int(std::max<qint64>(0, answerLimit.count() - waited.elapsed()));
    };
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(remainingMs())) {
        return socket.error() == QLocalSocket::SocketTimeoutError ? RunningCopyAnswer::noAnswer
                                                                  : RunningCopyAnswer::notListening;
    }
    // Only a copy of this user may make this one end.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        return RunningCopyAnswer::noAnswer;
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(remainingMs())) {
        return RunningCopyAnswer::noAnswer;
    }
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= kLongestRequest || remainingMs() == 0 ||
            !socket.waitForReadyRead(remainingMs())) {
            return RunningCopyAnswer::noAnswer;
        }
    }
    return socket.readLine(kLongestRequest) == kShownAnswer ? RunningCopyAnswer::shown
                                                            : RunningCopyAnswer::noAnswer;
}

StartDecision decideStart(const QString& lockPath, const StartLimits& limits) {
    const QString socketPath = runningCopySocketPath(lockPath);
    QElapsedTimer waited;
    waited.start();
    StartDecision decision;
    for (;;) {
        auto lock = std::make_unique<InstanceLock>(lockPath);
        if (lock->outcome() != InstanceLock::Outcome::heldByOther) {
            decision.role = StartRole::run;
            decision.lock = std::move(lock);
            return decision;
        }
        decision.otherProcessId = lock->holderProcessId();
        lock.reset();
        switch (askRunningCopyToShow(socketPath, limits.answerLimit)) {
        case RunningCopyAnswer::shown:
            decision.role = StartRole::endShownByOther;
            return decision;
        case RunningCopyAnswer::noAnswer:
            decision.role = StartRole::endOtherUnreachable;
            return decision;
        case RunningCopyAnswer::notListening:
            // Either the holder has just ended (the lock is free at the next try) or it has
            // just started and listens in a moment.
            break;
        }
        if (waited.elapsed() >= limits.listenerWait.count()) {
            decision.role = StartRole::endOtherUnreachable;
            return decision;
        }
        QThread::msleep(static_cast<unsigned long>(limits.retryInterval.count()));
    }
}

} // namespace vantoro
