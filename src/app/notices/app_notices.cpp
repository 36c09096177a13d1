#include "app/notices/app_notices.h"

#include <algorithm>

AppNotices::AppNotices(QObject* parent)
    : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AppNotices::dismiss);
}

void AppNotices::show(const QString& text, std::chrono::milliseconds duration, Kind kind) {
    if (text.isEmpty()) {
        return;
    }
    if (kind == Kind::Answer) {
        answer({text, duration});
        return;
    }
    queue_.enqueue({text, duration});
    if (!shown_) {
        showNext();
    }
}

void AppNotices::notify(const QString& text, int durationMs, Kind kind) {
    show(text, durationMs > 0 ? std::chrono::milliseconds(durationMs) : kDefaultDuration, kind);
}

void AppNotices::answer(const Notice& notice) {
    // The same answer again (a second scan that met the same save) is said once, anew; an older
    // copy that waits would only repeat it.
    queue_.removeIf([&notice](const Notice& waiting) { return waiting.text == notice.text; });
    if (shown_ && current_.text != notice.text) {
        const std::chrono::milliseconds left{timer_.remainingTime()};
        queue_.prepend(
            {current_.text,
             std::clamp(left, std::min(kShortestReturn, current_.duration), current_.duration)});
    }
    queue_.prepend(notice);
    showNext();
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
