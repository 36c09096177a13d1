#pragma once

#include "core/async/completion.h"

#include <QCoroTask>
#include <QFuture>
#include <QNetworkReply>
#include <QPointer>

#include <exception>
#include <memory>

// Deletes a reply later when it is still there; a reply that went with its network manager is
// left alone.
class ReplyOwner {
public:
    explicit ReplyOwner(QNetworkReply* reply)
        : reply_(reply) {}
    ReplyOwner(const ReplyOwner&) = delete;
    ReplyOwner& operator=(const ReplyOwner&) = delete;
    ~ReplyOwner() {
        if (reply_) {
            reply_->deleteLater();
        }
    }

private:
    QPointer<QNetworkReply> reply_;
};

// Waits until `reply` finishes. A reply destroyed first (its network manager was closed or
// deleted while the request ran) fails the wait with `onGone`'s error, so the waiter never hangs;
// the same holds when it goes between its end and the waiter's next turn. Resumes in a later turn
// of the event loop, never inside the reply's own signal.
inline QCoro::Task<> awaitReply(QNetworkReply* reply, AbandonedError onGone) {
    QPointer<QNetworkReply> alive(reply);
    if (!reply->isFinished()) {
        auto done = std::make_shared<Completion<>>(onGone);
        QObject::connect(reply, &QNetworkReply::finished, reply, [done] { done->succeed(); });
        QObject::connect(reply, &QObject::destroyed,
                         [done, onGone] { done->fail(onGone ? onGone() : std::exception_ptr()); });
        const QFuture<void> finished = done->future();
        co_await finished;
    }
    if (!alive) {
        std::rethrow_exception(onGone ? onGone()
                                      : std::make_exception_ptr(std::runtime_error("reply gone")));
    }
}
