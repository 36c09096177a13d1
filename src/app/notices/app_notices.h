#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

// The short notices at the bottom of the window. One is shown at a time, each for its own time.
// What the program has to report waits in turn, so none is lost. What answers the user's own
// action (a scan, a click) is shown at once: a packer who scans a parcel needs to know now
// whether it is recorded. The notice it puts aside comes back after it, with the time it had
// left, so that nothing is lost either.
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
    enum class Kind {
        // What the program has to tell of itself (a recovery at start-up, a finished upload):
        // it waits until the notices before it have had their time.
        Report = 1,
        // The answer to the user's own action: shown at once.
        Answer,
    };
    Q_ENUM(Kind)

    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    // A notice put aside with less time than this left comes back for this long, to be read.
    static constexpr std::chrono::milliseconds kShortestReturn{3000};

    explicit AppNotices(QObject* parent = nullptr);

    QString text() const { return current_.text; }
    bool shown() const { return shown_; }
    int waiting() const { return int(queue_.size()); }
    QQuickItem* zone() const { return zone_; }
    void setZone(QQuickItem* zone);

    // A notice outlives the screen it came on: the next screen shows it in its own zone.
    void show(const QString& text, std::chrono::milliseconds duration = kDefaultDuration,
              Kind kind = Kind::Report);
    // From QML: a duration of 0 or less takes the default.
    Q_INVOKABLE void notify(const QString& text, int durationMs = 0, Kind kind = Kind::Report);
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
    void answer(const Notice& notice);

    QQueue<Notice> queue_;
    Notice current_;
    bool shown_ = false;
    QTimer timer_;
    QPointer<QQuickItem> zone_;
    QMetaObject::Connection zoneGone_;
};
