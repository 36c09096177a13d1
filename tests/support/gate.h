#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>

// A door the test opens: a step that waits at it goes on exactly when the test says so, so that a
// test never has to sleep for "long enough". A gate may be closed again; it holds only the steps
// that come to it while it is closed. Waiters also go on when the gate is destroyed.
class Gate {
public:
    enum class Initially { closed, open };

    explicit Gate(Initially initially = Initially::closed) {
        if (initially == Initially::open) {
            door_->promise->finish();
        }
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { open(); }

    void open() {
        if (!isOpen()) {
            door_->promise->finish();
        }
    }
    void close() {
        if (isOpen()) {
            door_->promise = Door::closedPromise();
        }
    }
    bool isOpen() const { return door_->promise->future().isFinished(); }
    // The steps held at the gate now.
    int waiting() const { return door_->waiting; }

    // Waits until the gate is open. The task keeps the door it waits at alive.
    QCoro::Task<> wait() const { return waitAt(door_); }

private:
    struct Door {
        static std::shared_ptr<QPromise<void>> closedPromise() {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            return promise;
        }
        std::shared_ptr<QPromise<void>> promise = closedPromise();
        int waiting = 0;
    };

    static QCoro::Task<> waitAt(std::shared_ptr<Door> door) {
        const std::shared_ptr<QPromise<void>> promise = door->promise;
        if (promise->future().isFinished()) {
            co_return;
        }
        ++door->waiting;
        co_await promise->future();
        --door->waiting;
    }

    std::shared_ptr<Door> door_ = std::make_shared<Door>();
};
