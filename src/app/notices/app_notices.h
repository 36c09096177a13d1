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
    // Where on the screen a notice may lie: every screen names a part that holds no control and
    // no live value (the record screen: its camera picture), so that a notice never hides the
    // button a packer needs. None: the bottom of the whole window.
    Q_PROPERTY(QQuickItem* zone READ zone WRITE setZone NOTIFY zoneChanged)

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    explicit AppNotices(QObject* parent = nullptr);

    QString text() const { return current_.text; }
    bool shown() const { return shown_; }
    int waiting() const { return int(queue_.size()); }
    QQuickItem* zone() const { return zone_; }
    void setZone(QQuickItem* zone);

    // A notice outlives the screen it came on: the next screen shows it in its own zone.
    void show(const QString& text, std::chrono::milliseconds duration = kDefaultDuration);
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
    };
    void showNext();

    QQueue<Notice> queue_;
    Notice current_;
    bool shown_ = false;
    QTimer timer_;
    QPointer<QQuickItem> zone_;
    QMetaObject::Connection zoneGone_;
};
