/*
 * Runs work once per index at the same time on std::thread, and stores each failure in that
 * index's own slot, so no two threads write the same element. All threads are joined before any
 * error is rethrown.
 */
#include "core/async/side_by_side.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

void runSideBySide(int count, const std::function<void(int)>& work) {
    if (count <= 0) {
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    auto run = [&work, &failures](int index) {
        try {
            work(index);
        } catch (...) {
            failures[std::size_t(index)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    // Index 0 runs on the calling thread, so only count - 1 threads are needed.
    threads.reserve(std::size_t(count - 1));
    for (int index = 1; index < count; ++index) {
        try {
            threads.emplace_back(run, index);
        } catch (const std::system_error&) {
            // When a thread cannot be created, that index runs inline, before later indexes are
            // started.
            run(index);
        }
    }
    run(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The scan goes in index order, so with failures at 2 and 5 the one from 2 is thrown.
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}
