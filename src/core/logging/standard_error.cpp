#include "core/logging/standard_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

bool writeWholeToStandardError(QByteArrayView bytes, std::chrono::milliseconds patience) {
    using std::chrono::steady_clock;
    // Whatever stdio still holds goes first, so that the order of the lines is kept.
    std::fflush(stderr);
    // The whole message shares one wait: a reader that makes a little room now and then must not
    // hold the window for a wait per piece.
    const steady_clock::time_point deadline = steady_clock::now() + patience;
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A blocking pipe that nobody reads would hold a plain write for ever: room is waited for
        // first, and a piece no larger than PIPE_BUF fits in the room that poll reports.
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        pollfd ready{STDERR_FILENO, POLLOUT, 0};
        const int polled =
            ::poll(&ready, 1, static_cast<int>(std::max<qint64>(0, remaining.count())));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        // Also a reader that is gone: writing then would only raise SIGPIPE.
        if (polled <= 0 || (ready.revents & (POLLERR | POLLNVAL)) != 0) {
            return false;
        }
        const auto piece = static_cast<size_t>(std::min<qsizetype>(left, PIPE_BUF));
        const ssize_t written = ::write(STDERR_FILENO, next, piece);
        if (written > 0) {
            next += written;
            left -= written;
            continue;
        }
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        return false;
    }
    return true;
}
