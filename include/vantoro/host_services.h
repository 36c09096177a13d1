#pragma once

// What the program hands to the application library: its window and its native services. Both
// sides are built together by the same compiler, so plain C++ types cross the boundary.

#include <vantoro/preview_texture.h>

#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QQuickView;

namespace vantoro {

struct MethodReply {
    enum class Kind { Success = 1, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;

    static MethodReply success(QVariant value = {}) {
        return {Kind::Success, std::move(value), {}, {}, {}};
    }
    static MethodReply error(QString code, QString message, QVariant details = {}) {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodReply notImplemented() { return {}; }
};

using ReplyCallback = std::function<void(MethodReply)>;
// Handles one call of a channel; replies exactly once, now or later.
using MethodHandler =
    std::function<void(const QString& method, const QVariant& arguments, ReplyCallback reply)>;

// The named method channels of the host. A call on a channel without a handler is answered
// "not implemented".
class MethodChannelRegistry {
public:
    void setHandler(const QString& channel, MethodHandler handler) {
        handlers_.insert(channel, std::move(handler));
    }
    void removeHandler(const QString& channel) { handlers_.remove(channel); }

    void invoke(const QString& channel, const QString& method, const QVariant& arguments,
                ReplyCallback reply) const {
        const auto it = handlers_.constFind(channel);
        if (it == handlers_.cend() || !*it) {
            reply(MethodReply::notImplemented());
            return;
        }
        (*it)(method, arguments, std::move(reply));
    }

private:
    QHash<QString, MethodHandler> handlers_;
};

// The program's look that a window of the host (the folder chooser) takes.
enum class DialogTheme { light = 1, dark };

struct HostServices {
    static constexpr int kAbiVersion = 2;

    int abiVersion = kAbiVersion;
    QQuickView* window = nullptr;
    MethodChannelRegistry* channels = nullptr;
    // Asks the user for one folder; empty when cancelled.
    std::function<QString(const QString& confirmTitle, DialogTheme theme)> chooseFolder;
    std::function<bool(const QUrl& url)> openUrl;
    QString applicationVersion;
    // The live pictures of the host's services (the camera preview), by the number they send.
    TextureRegistry* textures = nullptr;
    // Set by the library when it starts: shows a short notice in the window, for news that reaches
    // the host (another copy of the program was started).
    std::function<void(const QString& text)> showNotice;
};

} // namespace vantoro

// The one entry of the application library, resolved by the program at run time.
using VantoroAppMain = int (*)(vantoro::HostServices* host);
inline constexpr auto kVantoroAppMainSymbol = "vantoro_app_main";
