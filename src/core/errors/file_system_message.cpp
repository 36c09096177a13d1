/*
 * Rethrows the failure to test its type: a FileSystemError yields its message, anything else none.
 */
#include "core/errors/file_system_message.h"

#include "core/errors/app_error.h"

std::optional<QString> fileSystemMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        return error.message();
    } catch (...) {
    }
    return std::nullopt;
}
