#pragma once

#include "core/platform/instance_lock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace vantoro {

// Where the running copy listens for later copies: a local socket in a folder of the user's own
// (mode 0700) beside the one-copy lock, so that the lock and the socket always belong together.
QString runningCopySocketPath(const QString& lockPath);

// The running copy's end: a later copy of the same user asks it to show itself. Whoever connects
// must be the same user (the folder already keeps others out; the peer is checked all the same)
// and must send the request within a moment; anything else is dropped unanswered.
class RunningCopyListener : public QObject {
    Q_OBJECT

public:
    explicit RunningCopyListener(QObject* parent = nullptr);
    ~RunningCopyListener() override;

    // Listens at `socketPath`, replacing a socket left by a copy that crashed: only the holder of
    // the one-copy lock may call this. False, with the reason, when it cannot.
    bool listen(const QString& socketPath, QString* reason = nullptr);

signals:
    // A later copy asked this one to show itself; it is answered once the slots have run.
    void showRequested();

private:
    void take(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
};

// How a later copy's request to the running copy ended.
enum class RunningCopyAnswer {
    shown,        // the running copy showed itself
    notListening, // nobody listens at the socket (the copy is gone, or starts only now)
    noAnswer,     // connected, but no answer in time (the copy hangs), or a stranger answered
};

// Asks the copy listening at `socketPath` to show itself; waits at most `answerLimit` for it.
RunningCopyAnswer askRunningCopyToShow(const QString& socketPath,
                                       std::chrono::milliseconds answerLimit);

// What a copy of the program does at its start.
enum class StartRole {
    // Holds the one-copy lock (or none can be taken at all): it runs.
    run,
    // Another copy runs and has come to the front: this one ends without a window.
    endShownByOther,
    // Another copy holds the lock but could not be asked: this one says so without taking the
    // keyboard, then ends.
    endOtherUnreachable,
};

struct StartDecision {
    StartRole role = StartRole::run;
    // Held for as long as the program runs when the role is `run`.
    std::unique_ptr<InstanceLock> lock;
    // The other copy's process, when it could be read from the lock.
    std::optional<qint64> otherProcessId;
};

struct StartLimits {
    // How long the running copy may take to answer.
    std::chrono::milliseconds answerLimit{5000};
    // How long a lock holder that does not listen (yet) is given before it counts as unreachable.
    std::chrono::milliseconds listenerWait{3000};
    std::chrono::milliseconds retryInterval{100};
};

// Takes the one-copy lock at `lockPath`; when another copy holds it, asks that copy to show
// itself. A holder that is gone by then leaves the lock to this copy, which then runs.
StartDecision decideStart(const QString& lockPath, const StartLimits& limits = {});

} // namespace vantoro
