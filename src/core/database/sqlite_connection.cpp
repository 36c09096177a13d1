/*
 * Runs SqliteConnection's queue. The constructor starts a thread on a queue shared with it, post
 * appends jobs under the mutex, and runJobs runs them in order. It passes each job the same
 * handle, so a connection opened by one job reaches the later ones.
 */
#include "core/database/sqlite_connection.h"

SqliteConnection::SqliteConnection()
    : queue_(std::make_shared<Queue>())
    , thread_(&SqliteConnection::runJobs, queue_) {}

SqliteConnection::~SqliteConnection() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
    }
    queue_->wake.notify_one();
    // Joining one's own thread would throw.
    if (thread_.get_id() == std::this_thread::get_id()) {
        // A job released the last owner: the thread still owns the queue and ends by itself.
        thread_.detach();
        return;
    }
    thread_.join();
}

void SqliteConnection::post(std::function<void(sqlite3*&)> job) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->jobs.push_back(std::move(job));
    }
    queue_->wake.notify_one();
}

void SqliteConnection::runJobs(std::shared_ptr<Queue> queue) {
    sqlite3* handle = nullptr;
    for (;;) {
        std::function<void(sqlite3*&)> job;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
            // The queue is empty here only when stopping, so every queued job has run before the
            // loop ends.
            if (queue->jobs.empty()) {
                break;
            }
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        job(handle);
    }
    if (handle) {
        sqlite3_close_v2(handle);
    }
}
