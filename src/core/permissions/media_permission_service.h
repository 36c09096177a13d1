#pragma once

#include "core/channels/method_channel.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

enum class MediaPermissionTarget { camera, microphone };
enum class MediaAuthorizationStatus { notDetermined, authorized, denied, restricted, unknown };

inline constexpr auto kMediaPermissionChannelName = "vantoro/media_permissions";

// Asks the host for the camera and microphone consent of the operating system, asks it to request
// access, and opens the system's privacy settings. Holds nothing of its own.
class MediaPermissionService {
public:
    // Starts a program without waiting for it; false when it could not be started.
    using CommandStarter =
        std::function<bool(const QString& program, const QStringList& arguments)>;

    // The default starter runs `open` on macOS; elsewhere there is no privacy pane to open and
    // nothing is started.
    explicit MediaPermissionService(vantoro::MethodChannelRegistry* channels,
                                    CommandStarter startCommand = {});

    QCoro::Task<MediaAuthorizationStatus> status(MediaPermissionTarget target) const;
    QCoro::Task<MediaAuthorizationStatus> request(MediaPermissionTarget target) const;
    // Completes once the command is started; does not wait for it.
    QCoro::Task<> openSystemSettings(MediaPermissionTarget target) const;

    static QString targetName(MediaPermissionTarget target);
    // "notDetermined", "authorized", "denied", "restricted" exactly; anything else is unknown.
    static MediaAuthorizationStatus statusFromReply(const QVariant& reply);
    static QString privacySettingsAddress(MediaPermissionTarget target);

private:
    QCoro::Task<MediaAuthorizationStatus> ask(QString method, MediaPermissionTarget target) const;

    MethodChannel channel_;
    CommandStarter startCommand_;
};
