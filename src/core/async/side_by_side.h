#pragma once

#include <functional>

// Runs `work(index)` for each index below `count` at once: index 0 on the calling thread, each
// other on a thread of its own (or on the calling thread, after the others have started, when the
// system gives no more threads). Returns when all have ended; then the failure of the lowest
// failing index, if any, is thrown.
void runSideBySide(int count, const std::function<void(int)>& work);
