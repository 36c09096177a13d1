#pragma once

#include <QCoroTask>
#include <QUrl>

// The freedesktop opener: "xdg-open" (found on the search path) with the address as its only
// argument; true when it ended with exit code 0.
QCoro::Task<bool> openUrlWithXdgOpen(QUrl url);

// An opener that answers at once (the host's own, which reports only whether it could start).
QCoro::Task<bool> readyOpenerAnswer(bool opened);
