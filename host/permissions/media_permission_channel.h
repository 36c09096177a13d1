#pragma once

#include <vantoro/host_services.h>

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace vantoro {

inline constexpr auto kMediaPermissionChannel = "vantoro/media_permissions";

enum class MediaType { Video = 1, Audio };

// The operating system's camera and microphone consent, as the host asks it.
class MediaAuthorizer {
public:
    virtual ~MediaAuthorizer() = default;
    // The system's status value: 0 not determined, 1 restricted, 2 denied, 3 authorized.
    virtual int authorizationStatus(MediaType type) = 0;
    // Asks for access (the system may show its prompt); `completion` may run on any thread.
    virtual void requestAccess(MediaType type, std::function<void(bool granted)> completion) = 0;
};

// The reply text of a system status value.
QString authorizationStatusText(int status);

// Answers the media-permission channel with `authorizer`. Replies to "request" come back on the
// thread of `context`, the main thread; they are dropped once `context` is gone.
void registerMediaPermissionChannel(MethodChannelRegistry& channels,
                                    std::shared_ptr<MediaAuthorizer> authorizer, QObject* context);

} // namespace vantoro
