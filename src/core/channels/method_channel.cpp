#include "core/channels/method_channel.h"

#include "core/async/completion.h"

#include <vantoro/host_services.h>

#include <memory>

namespace {

const auto kNoAnswer = QStringLiteral("NO_ANSWER");

std::exception_ptr droppedWithoutAnswer() {
    return std::make_exception_ptr(
        ChannelError(kNoAnswer, QStringLiteral("The host dropped the call without an answer")));
}

// The one answer of a call. The host holds it through its reply callback; when the last copy of
// that callback goes without having been called (a handler that failed, a service shut down),
// the caller fails instead of waiting for ever.
struct ReplySlot {
    Completion<vantoro::MethodReply> reply{droppedWithoutAnswer};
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
    QFuture<vantoro::MethodReply> answered;
    {
        auto slot = std::make_shared<ReplySlot>();
        answered = slot->reply.future();
        // The host may answer at once or later; only its first answer counts.
        try {
            registry_->invoke(channel, method, arguments, [slot](vantoro::MethodReply reply) {
                slot->reply.succeed(std::move(reply));
            });
        } catch (const std::exception&) {
            slot->reply.fail(std::current_exception());
        } catch (...) {
            slot->reply.fail(std::make_exception_ptr(ChannelError(
                QStringLiteral("HANDLER_FAILED"), QStringLiteral("The host's handler failed"))));
        }
    }
    const vantoro::MethodReply reply = co_await answered;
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
