#pragma once

#include "permissions/media_permission_channel.h"

namespace vantoro {

// Linux has no consent prompt: access is authorized unless the camera devices refuse us (the
// user is not in their group), which counts as denied. Nothing is ever asked of the user.
class LinuxMediaAuthorizer : public MediaAuthorizer {
public:
    // `deviceDirectory` holds the video nodes ("/dev"); the synthetic camera is always allowed.
    explicit LinuxMediaAuthorizer(QString deviceDirectory = QStringLiteral("/dev"));

    int authorizationStatus(MediaType type) override;
    void requestAccess(MediaType type, std::function<void(bool granted)> completion) override;

private:
    QString deviceDirectory_;
};

} // namespace vantoro
