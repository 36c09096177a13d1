#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

// One SQLite connection and the one thread that owns it. Work is sent to the thread as jobs that
// run one after the other in the order sent; each job's result or failure comes back through a
// QFuture, which callers co_await on their own thread. The connection is closed on the thread when
// this object goes, after every job already sent has run.
class SqliteConnection {
public:
    SqliteConnection();
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs `job(handle)` on the connection's thread, where `handle` is the connection (null until
    // a job has opened it). A job must not keep this object alive by itself.
    template <class Job>
    auto submit(Job job) -> QFuture<std::invoke_result_t<Job&, sqlite3*&>> {
        using Result = std::invoke_result_t<Job&, sqlite3*&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)](sqlite3*& handle) mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    job(handle);
                } else {
                    promise->addResult(job(handle));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    // Shared by this object and its thread, so the thread can finish on its own.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void(sqlite3*&)>> jobs;
        bool stopping = false;
    };

    void post(std::function<void(sqlite3*&)> job);
    static void runJobs(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};
