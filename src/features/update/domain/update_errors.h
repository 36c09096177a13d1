#pragma once

#include "core/errors/app_error.h"

// The update server answered with a status other than 200, or the request itself failed.
class UpdateRequestError : public AppError {
public:
    using AppError::AppError;
    QString displayText() const override;
    VANTORO_ERROR_CLONE(UpdateRequestError)
};

// This build names no manifest address, so there is nothing to check: the settings tell it as a
// plain fact, not as a failure.
class UpdateNotConfiguredError : public StateError {
public:
    UpdateNotConfiguredError();
    VANTORO_ERROR_CLONE(UpdateNotConfiguredError)
};

// The user stopped the download; shown as its message only.
class DownloadCancelledError : public AppError {
public:
    DownloadCancelledError();
    VANTORO_ERROR_CLONE(DownloadCancelledError)
};

// The downloaded installer is no longer where it was left; shown as its message only, and tells the
// caller to forget the path.
class InstallerMissingError : public AppError {
public:
    explicit InstallerMissingError(QString path);
    const QString& path() const { return path_; }
    VANTORO_ERROR_CLONE(InstallerMissingError)

private:
    QString path_;
};
