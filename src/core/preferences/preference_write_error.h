#pragma once

#include "core/errors/app_error.h"

// The preference file could not be written. Its message is the settings' sentence; the users
// screen, whose accounts live in the same file, words its own from the file and the reason.
class PreferenceWriteError : public FileSystemError {
public:
    PreferenceWriteError(QString message, QString path, QString reason,
                         FileSystemProblem problem = FileSystemProblem::other)
        : FileSystemError(std::move(message), std::move(path), problem)
        , reason_(std::move(reason)) {}

    // Why the file could not be written, an operating-system error named in Thai.
    const QString& reason() const { return reason_; }
    VANTORO_ERROR_CLONE(PreferenceWriteError)

private:
    QString reason_;
};
