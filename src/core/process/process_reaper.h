#pragma once

#include <QProcess>

#include <chrono>
#include <functional>
#include <memory>

// Ends child processes without making anyone wait for them. A process handed over is told to end
// (SIGTERM, then SIGKILL after `grace`; at once SIGKILL without grace) and deleted once it has
// ended; `afterEnd` then runs on the thread of the process. Nothing blocks the caller: a kill
// followed by a wait for the end could hold the interface still for seconds.
//
// What is still running when the application object goes away is killed and waited for then.
void reapProcess(std::unique_ptr<QProcess> process,
                 std::chrono::milliseconds grace = std::chrono::milliseconds(0),
                 std::function<void()> afterEnd = {});

// The processes handed over that have not ended yet (for tests and the exit).
int reapingCount();
