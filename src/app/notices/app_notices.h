#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

// The short notices at the bottom of the window. One is shown at a time, each for its own time;
// notices that come while one is shown wait in turn, so none is lost.
class AppNotices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One per application, from the container")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // Where on the screen a notice may lie; none: the bottom of the whole window. A screen whose
    // controls reach the window's bottom names a part that holds none (the record screen: its
    // camera picture), so that a notice never hides the button a packer needs.
    Q_PROPERTY(QQuickItem* zone READ zone WRITE setZone NOTIFY zoneChanged)

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    explicit AppNotices(QObject* parent = nullptr);

    QString text() const { return current_.text; }
    bool shown() const { return shown_; }
    int waiting() const { return int(queue_.size()); }
    QQuickItem* zone() const { return zone_; }
    void setZone(QQuickItem* zone);

    // Where a notice may be shown.
    enum class Place {
        anywhere,
        // Only while the sign-in screen shows: it goes unread once the window leaves it, never
        // lying over a working screen's controls.
        signInScreen,
    };

    void show(const QString& text, std::chrono::milliseconds duration = kDefaultDuration,
              Place place = Place::anywhere);
    // The window shows the sign-in screen, or left it: notices for that screen alone go then.
    void setSignInScreen(bool shown);
    // From QML: a duration of 0 or less takes the default.
    Q_INVOKABLE void notify(const QString& text, int durationMs = 0);
    // The user closed the shown notice: the next one comes.
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    void zoneChanged();

private:
    struct Notice {
        QString text;
        std::chrono::milliseconds duration{0};
        Place place = Place::anywhere;
    };
    void showNext();

    QQueue<Notice> queue_;
    Notice current_;
    bool shown_ = false;
    bool signInScreen_ = true;
    QTimer timer_;
    QPointer<QQuickItem> zone_;
    QMetaObject::Connection zoneGone_;
};
