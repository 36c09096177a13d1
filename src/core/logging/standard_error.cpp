#include "core/logging/standard_error.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

bool writeWholeToStandardError(QByteArrayView bytes, std::chrono::milliseconds patience) {
    // Whatever stdio still holds goes first, so that the order of the lines is kept.
    std::fflush(stderr);
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, next, static_cast<size_t>(left));
        if (written > 0) {
            next += written;
            left -= written;
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{STDERR_FILENO, POLLOUT, 0};
            if (::poll(&ready, 1, static_cast<int>(patience.count())) > 0) {
                continue;
            }
        }
        return false;
    }
    return true;
}
