/*
 * Carries camera and microphone permission questions to the host over a method channel and turns
 * its text answers into MediaAuthorizationStatus. status and request differ only in the method
 * name passed to ask, with the target sent as "camera" or "microphone". Opening the privacy
 * settings bypasses the channel: a system settings address goes to the injected command starter.
 */
#include "core/permissions/media_permission_service.h"

#include "core/errors/app_error.h"

#include <QProcess>
#include <QVariantMap>

namespace {

// Elsewhere the default starter reports success without starting anything, so openSystemSettings
// completes without error there.
bool startDetached(const QString& program, const QStringList& arguments) {
#ifdef Q_OS_MACOS
    return QProcess::startDetached(program, arguments);
#else
    // No privacy pane to open on this system: the user grants access through the device's group.
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    return true;
#endif
}

} // namespace

MediaPermissionService::MediaPermissionService(vantoro::MethodChannelRegistry* channels,
                                               CommandStarter startCommand)
    : channel_(channels, QString::fromLatin1(kMediaPermissionChannelName))
    , startCommand_(startCommand ? std::move(startCommand) : CommandStarter(startDetached)) {}

QString MediaPermissionService::targetName(MediaPermissionTarget target) {
    return target == MediaPermissionTarget::camera ? QStringLiteral("camera")
                                                   : QStringLiteral("microphone");
}

MediaAuthorizationStatus MediaPermissionService::statusFromReply(const QVariant& reply) {
    // Only a string reply is read; a null reply or any other type is unknown.
    if (reply.typeId() != QMetaType::QString) {
        return MediaAuthorizationStatus::unknown;
    }
    const QString text = reply.toString();
    if (text == QLatin1String("notDetermined")) {
        return MediaAuthorizationStatus::notDetermined;
    }
    if (text == QLatin1String("authorized")) {
        return MediaAuthorizationStatus::authorized;
    }
    if (text == QLatin1String("denied")) {
        return MediaAuthorizationStatus::denied;
    }
    if (text == QLatin1String("restricted")) {
        return MediaAuthorizationStatus::restricted;
    }
    return MediaAuthorizationStatus::unknown;
}

QString MediaPermissionService::privacySettingsAddress(MediaPermissionTarget target) {
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") +
           (target == MediaPermissionTarget::camera ? QStringLiteral("Privacy_Camera")
                                                    : QStringLiteral("Privacy_Microphone"));
}

QCoro::Task<MediaAuthorizationStatus>
MediaPermissionService::ask(QString method, MediaPermissionTarget target) const {
    // Copies: the service may be gone when the host answers.
    const MethodChannel channel = channel_;
    const QVariantMap arguments{{QStringLiteral("target"), targetName(target)}};
    const QVariant reply = co_await channel.invokeMethod(method, arguments);
    co_return statusFromReply(reply);
}

QCoro::Task<MediaAuthorizationStatus>
MediaPermissionService::status(MediaPermissionTarget target) const {
    return ask(QStringLiteral("status"), target);
}

QCoro::Task<MediaAuthorizationStatus>
MediaPermissionService::request(MediaPermissionTarget target) const {
    return ask(QStringLiteral("request"), target);
}

QCoro::Task<> MediaPermissionService::openSystemSettings(MediaPermissionTarget target) const {
    const QString address = privacySettingsAddress(target);
    // A false return ends the task with StateError; true says only that the command started.
    if (!startCommand_(QStringLiteral("open"), QStringList{address})) {
        throw StateError(QStringLiteral("Could not start the command open"));
    }
    co_return;
}
