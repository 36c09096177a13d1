/*
 * Serves the media permission method channel. Each call's arguments must name a "camera" or
 * "microphone" target. "status" replies at once with the authorizer's status as text. "request"
 * hands the question to the authorizer and sends a single reply later on the context's thread,
 * with the status read again at that moment. The context also ends replies: once it is deleted,
 * pending requests get no answer.
 */
#include "permissions/media_permission_channel.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <atomic>

namespace vantoro {

namespace {

const auto kInvalidArguments = QStringLiteral("INVALID_ARGUMENTS");
const auto kInvalidTarget = QStringLiteral("Invalid permission target");

// Empty when the arguments are not a map, the target is not a string, or the name is neither of
// the two known ones.
std::optional<MediaType> mediaTypeOf(const QVariant& arguments) {
    if (arguments.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariant target = arguments.toMap().value(QStringLiteral("target"));
    if (target.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString name = target.toString();
    if (name == QLatin1String("camera")) {
        return MediaType::Video;
    }
    if (name == QLatin1String("microphone")) {
        return MediaType::Audio;
    }
    return std::nullopt;
}

} // namespace

// Maps the authorizers' integer statuses 0 to 3 to names; any other value gives "unknown".
QString authorizationStatusText(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("notDetermined");
    case 1:
        return QStringLiteral("restricted");
    case 2:
        return QStringLiteral("denied");
    case 3:
        return QStringLiteral("authorized");
    default:
        return QStringLiteral("unknown");
    }
}

void registerMediaPermissionChannel(MethodChannelRegistry& channels,
                                    std::shared_ptr<MediaAuthorizer> authorizer, QObject* context) {
    // Watches the context so that replies stop once it has been deleted.
    QPointer<QObject> guard(context);
    auto handler = [authorizer, guard](const QString& method, const QVariant& arguments,
                                       ReplyCallback reply) {
        // The target is checked before the method: a bad target is refused for any method.
        const auto type = mediaTypeOf(arguments);
        if (!type) {
            reply(MethodReply::error(kInvalidArguments, kInvalidTarget));
            return;
        }
        if (method == QLatin1String("status")) {
            reply(MethodReply::success(
                authorizationStatusText(authorizer->authorizationStatus(*type))));
            return;
        }
        if (method == QLatin1String("request")) {
            // The system may call back more than once or on any thread; one reply, on the main
            // thread, with the status read again at that moment.
            auto answered = std::make_shared<std::atomic_bool>(false);
            authorizer->requestAccess(*type, [authorizer, guard, type, reply, answered](bool) {
                // Only the first callback wins; a call that comes after the context is gone never
                // replies, which leaves the caller without an answer.
                if (answered->exchange(true) || !guard) {
                    return;
                }
                // Queued to the thread of `guard`, so the reply never runs inside the authorizer's
                // callback or on its thread.
                QMetaObject::invokeMethod(
                    guard.data(),
                    [authorizer, type, reply] {
                        reply(MethodReply::success(
                            authorizationStatusText(authorizer->authorizationStatus(*type))));
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
        // Reached only with a valid target, because the target is checked before the method.
        reply(MethodReply::notImplemented());
    };
    channels.setHandler(QString::fromLatin1(kMediaPermissionChannel), std::move(handler));
}

} // namespace vantoro
