#include "app/notices/app_notices.h"

AppNotices::AppNotices(QObject* parent)
    : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AppNotices::dismiss);
}

void AppNotices::show(const QString& text, std::chrono::milliseconds duration) {
    if (text.isEmpty()) {
        return;
    }
    queue_.enqueue({text, duration});
    if (!shown_) {
        showNext();
    }
}

void AppNotices::notify(const QString& text, int durationMs) {
    show(text, durationMs > 0 ? std::chrono::milliseconds(durationMs) : kDefaultDuration);
}

void AppNotices::dismiss() {
    timer_.stop();
    if (!queue_.isEmpty()) {
        showNext();
        return;
    }
    if (shown_) {
        shown_ = false;
        emit changed();
    }
}

void AppNotices::showNext() {
    current_ = queue_.dequeue();
    shown_ = true;
    timer_.start(current_.duration);
    emit changed();
}

void AppNotices::setZone(QQuickItem* zone) {
    if (zone_ == zone) {
        return;
    }
    disconnect(zoneGone_);
    zone_ = zone;
    if (zone) {
        // A screen that goes away takes its zone with it: notices go back to the window's bottom.
        zoneGone_ = connect(zone, &QObject::destroyed, this, [this] {
            zone_ = nullptr;
            emit zoneChanged();
        });
    }
    emit zoneChanged();
}
