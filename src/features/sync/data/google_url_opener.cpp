/*
 * Opens an address in the desktop's browser through xdg-open, or wraps an answer already known in
 * a task, so either fits the opener's bool-returning shape.
 */
#include "features/sync/data/google_url_opener.h"

#include "core/process/process_runner.h"

#include <QStandardPaths>

QCoro::Task<bool> openUrlWithXdgOpen(QUrl url) {
    const auto program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        co_return false;
    }
    QStringList arguments;
    arguments.append(url.toString(QUrl::FullyEncoded));
    auto run = runProcess(program, arguments);
    const auto result = co_await std::move(run);
    co_return result.succeeded();
}

QCoro::Task<bool> readyOpenerAnswer(bool opened) {
    co_return opened;
}
