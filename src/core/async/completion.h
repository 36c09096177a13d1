#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

// The error a waiter gets when what it waited for went away before it happened.
using AbandonedError = std::function<std::exception_ptr()>;

// A one-time outcome that any number of tasks await (`co_await completion.future()`), owned by the
// object that brings it about. When the owner drops it unsettled, every waiter fails with the
// owner's AbandonedError: a waiter never hangs on an owner that is gone.
//
// Waiters resume in a later turn of the event loop, never inside succeed(), fail() or the
// destructor, so a waiter cannot call back into an owner that is in the middle of its work. In
// that later turn the owner may already be gone: a waiter that goes on to use it checks first.
template <class T = void>
class Completion {
public:
    explicit Completion(AbandonedError onAbandoned)
        : onAbandoned_(std::move(onAbandoned)) {
        promise_.start();
    }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion() {
        if (!settled_) {
            fail(onAbandoned_ ? onAbandoned_() : std::exception_ptr());
        }
    }

    QFuture<T> future() { return promise_.future(); }
    bool isSettled() const { return settled_; }

    template <class U = T>
    requires(!std::is_void_v<U>) void succeed(std::type_identity_t<U> value) {
        if (settled_) {
            return;
        }
        settled_ = true;
        promise_.addResult(std::move(value));
        promise_.finish();
    }

    void succeed() requires std::is_void_v<T> {
        if (settled_) {
            return;
        }
        settled_ = true;
        promise_.finish();
    }

    void fail(std::exception_ptr error) {
        if (settled_) {
            return;
        }
        settled_ = true;
        if (!error) {
            error = std::make_exception_ptr(std::runtime_error("abandoned"));
        }
        promise_.setException(error);
        promise_.finish();
    }

private:
    QPromise<T> promise_;
    AbandonedError onAbandoned_;
    bool settled_ = false;
};

// Wakes every task waiting at the moment of each notify(); fails them when its owner drops it. The
// repeating form of Completion, for waits in a loop ("until the hold is released").
class Pulse {
public:
    explicit Pulse(AbandonedError onAbandoned)
        : onAbandoned_(std::move(onAbandoned)) {}

    // Settles at the next notify().
    QFuture<void> next() {
        if (!current_) {
            current_ = std::make_unique<Completion<>>(onAbandoned_);
        }
        ++waiting_;
        return current_->future();
    }

    void notify() {
        waiting_ = 0;
        if (auto woken = std::move(current_)) {
            woken->succeed();
        }
    }

    // How many waits the next notify() ends: lets a test see that a task has reached its wait
    // instead of sleeping for "long enough".
    int waiting() const { return waiting_; }

private:
    AbandonedError onAbandoned_;
    std::unique_ptr<Completion<>> current_;
    int waiting_ = 0;
};
