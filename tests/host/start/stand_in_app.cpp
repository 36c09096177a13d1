// A stand-in for the application library: it reports what the program handed it on standard
// output and then does what the test asks through VANTORO_STAND_IN_ACTION:
//   "close"             closes the window (as the user would);
//   "exit:<code>"       ends the main loop with <code>;
//   "place:x,y,w,h"     moves and sizes the window, then closes it;
//   "notice"            waits for the program's first notice, reports it and closes the window.

#include <vantoro/host_services.h>

#include <QCoreApplication>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void report(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString replyText(const vantoro::MethodReply& reply) {
    switch (reply.kind) {
    case vantoro::MethodReply::Kind::Success:
        return reply.value.toString();
    case vantoro::MethodReply::Kind::Error:
        return QStringLiteral("error ") + reply.errorCode;
    case vantoro::MethodReply::Kind::NotImplemented:
        break;
    }
    return QStringLiteral("not implemented");
}

} // namespace

extern "C" Q_DECL_EXPORT int vantoro_app_main(vantoro::HostServices* host) {
    report(QStringLiteral("version: ") + host->applicationVersion);
    report(QStringLiteral("window shown: ") +
           (host->window->isVisible() ? QStringLiteral("yes") : QStringLiteral("no")));
    const QRect frame(host->window->framePosition(), host->window->size());
    report(QStringLiteral("window: %1,%2,%3,%4")
               .arg(frame.x())
               .arg(frame.y())
               .arg(frame.width())
               .arg(frame.height()));
    report(QStringLiteral("folder chooser: ") +
           (host->chooseFolder ? QStringLiteral("yes") : QStringLiteral("no")));
    report(QStringLiteral("url opener: ") +
           (host->openUrl ? QStringLiteral("yes") : QStringLiteral("no")));
    host->showNotice = [window = host->window](const QString& text) {
        report(QStringLiteral("notice: ") + text);
        if (qEnvironmentVariable("VANTORO_STAND_IN_ACTION") == QLatin1String("notice")) {
            QTimer::singleShot(0, window, [window] { window->close(); });
        }
    };
    // The action waits for both channels' replies, so that they are reported before the end.
    auto act = [window = host->window] {
        const QString action = qEnvironmentVariable("VANTORO_STAND_IN_ACTION");
        if (action == QLatin1String("close")) {
            QTimer::singleShot(0, window, [window] { window->close(); });
        } else if (action.startsWith(QLatin1String("exit:"))) {
            const int code = action.mid(5).toInt();
            QTimer::singleShot(0, window, [code] { QCoreApplication::exit(code); });
        } else if (action.startsWith(QLatin1String("place:"))) {
            const QStringList parts = action.mid(6).split(u',');
            if (parts.size() == 4) {
                window->setFramePosition(QPoint(parts[0].toInt(), parts[1].toInt()));
                window->resize(parts[2].toInt(), parts[3].toInt());
            }
            QTimer::singleShot(50, window, [window] { window->close(); });
        }
    };
    auto pending = std::make_shared<int>(2);
    const QList<QPair<QString, QString>> calls{
        {QStringLiteral("vantoro/media_permissions"), QStringLiteral("status")},
        {QStringLiteral("vantoro/camera"), QStringLiteral("isClosed")}};
    for (const auto& [channel, method] : calls) {
        host->channels->invoke(channel, method,
                               QVariantMap{{QStringLiteral("target"), QStringLiteral("camera")}},
                               [channel, pending, act](vantoro::MethodReply reply) {
                                   report(channel + QStringLiteral(": ") + replyText(reply));
                                   if (--*pending == 0) {
                                       act();
                                   }
                               });
    }
    return 0;
}
