#pragma once

#include "core/errors/app_error.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

namespace vantoro {
class MethodChannelRegistry;
}

// The host answered "not implemented", or nobody answers the channel at all.
class ChannelNotImplementedError : public NotImplementedError {
public:
    ChannelNotImplementedError(const QString& channel, const QString& method);
    VANTORO_ERROR_CLONE(ChannelNotImplementedError)
};

// The library's end of one named channel of the host. A call fails with ChannelError for an error
// reply and with ChannelNotImplementedError when the host has no answer for it.
class MethodChannel {
public:
    MethodChannel(vantoro::MethodChannelRegistry* registry, QString name);

    const QString& name() const { return name_; }
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

private:
    vantoro::MethodChannelRegistry* registry_;
    QString name_;
};
