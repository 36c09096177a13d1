#pragma once

#include "core/errors/app_error.h"

#include <QStringList>

// A child process that could not be started or did not do its work.
class ProcessError : public AppError {
public:
    // exitCode is -1 when the program could not be started.
    ProcessError(QString executable, QStringList arguments, QString message, int exitCode = -1);

    const QString& executable() const { return executable_; }
    const QStringList& arguments() const { return arguments_; }
    int exitCode() const { return exitCode_; }
    QString displayText() const override;
    VANTORO_ERROR_CLONE(ProcessError)

private:
    QString executable_;
    QStringList arguments_;
    int exitCode_;
};
