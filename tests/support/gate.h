#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>

// A door the test opens: a step that waits at it goes on exactly when the test says so, so that a
// test never has to sleep for "long enough". Waiters also go on when the gate is destroyed.
class Gate {
public:
    Gate() { promise_->start(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { open(); }

    void open() {
        if (!isOpen_) {
            isOpen_ = true;
            promise_->finish();
        }
    }
    bool isOpen() const { return isOpen_; }

    // Waits until the gate is open. The task keeps the door it waits at alive.
    QCoro::Task<> wait() const { return waitAt(promise_); }

private:
    static QCoro::Task<> waitAt(std::shared_ptr<QPromise<void>> promise) {
        co_await promise->future();
    }

    std::shared_ptr<QPromise<void>> promise_ = std::make_shared<QPromise<void>>();
    bool isOpen_ = false;
};
