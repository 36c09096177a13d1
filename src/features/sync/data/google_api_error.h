#pragma once

#include "core/errors/app_error.h"

#include <QStringList>

// An error reply of a Google API: the text names the HTTP status, Google's message and its
// reasons (the quota reason "storageQuotaExceeded" travels only in the reasons).
class GoogleApiError : public AppError {
public:
    GoogleApiError(int httpStatus, QString reasonPhrase, QString message, QStringList reasons);
    int httpStatus() const { return httpStatus_; }
    const QString& reasonPhrase() const { return reasonPhrase_; }
    const QStringList& reasons() const { return reasons_; }
    QString displayText() const override;
    VANTORO_ERROR_CLONE(GoogleApiError)

private:
    int httpStatus_;
    QString reasonPhrase_;
    QStringList reasons_;
};

// A request that got no HTTP reply at all (connection refused or dropped, time-out).
class GoogleConnectionError : public AppError {
public:
    using AppError::AppError;
    QString displayText() const override;
    VANTORO_ERROR_CLONE(GoogleConnectionError)
};
