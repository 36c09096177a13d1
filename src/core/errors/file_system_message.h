#pragma once

#include <QString>

#include <exception>
#include <optional>

// The message of a file-system failure, none for any other. The preference stores word their own
// failures as whole Thai sentences that name the file and say what to do, so a notice shows them
// as they are.
std::optional<QString> fileSystemMessage(const std::exception_ptr& failure);
