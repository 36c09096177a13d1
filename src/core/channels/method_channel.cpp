#include "core/channels/method_channel.h"

#include <vantoro/host_services.h>

#include <QCoroSignal>
#include <QObject>

#include <memory>
#include <optional>

namespace {

class ReplySignal : public QObject {
    Q_OBJECT
signals:
    void arrived();
};

struct PendingReply {
    std::optional<vantoro::MethodReply> reply;
    ReplySignal signal;
};

} // namespace

ChannelNotImplementedError::ChannelNotImplementedError(const QString& channel,
                                                       const QString& method)
    : NotImplementedError(QStringLiteral("No implementation found for method %1 on channel %2")
                              .arg(method, channel)) {}

MethodChannel::MethodChannel(vantoro::MethodChannelRegistry* registry, QString name)
    : registry_(registry)
    , name_(std::move(name)) {}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    const QString channel = name_;
    if (!registry_) {
        throw ChannelNotImplementedError(channel, method);
    }
    // The host may answer at once or later; only its first answer counts.
    auto pending = std::make_shared<PendingReply>();
    registry_->invoke(channel, method, arguments, [pending](vantoro::MethodReply reply) {
        if (pending->reply) {
            return;
        }
        pending->reply = std::move(reply);
        emit pending->signal.arrived();
    });
    if (!pending->reply) {
        co_await qCoro(&pending->signal, &ReplySignal::arrived);
    }
    const vantoro::MethodReply& reply = *pending->reply;
    switch (reply.kind) {
    case vantoro::MethodReply::Kind::Success:
        co_return reply.value;
    case vantoro::MethodReply::Kind::Error:
        throw ChannelError(reply.errorCode, reply.errorMessage, reply.errorDetails);
    case vantoro::MethodReply::Kind::NotImplemented:
        break;
    }
    throw ChannelNotImplementedError(channel, method);
}

#include "method_channel.moc"
