#include "core/process/child_setup.h"

#include <csignal>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

void dieWithParent() {
#ifdef Q_OS_LINUX
    // Runs between fork and exec: only async-signal-safe calls. getppid() is 1 (or a subreaper)
    // when the parent died before the request took hold.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(127);
    }
#endif
}

void makeChildDieWithParent(QProcess& process, std::function<void()> inChild) {
    if (!inChild) {
        process.setChildProcessModifier(dieWithParent);
        return;
    }
    process.setChildProcessModifier([inChild = std::move(inChild)] {
        inChild();
        dieWithParent();
    });
}
