/*
 * Writes the window's layout for tests. Once a root is set and the environment names a path, a
 * timer builds a JSON of the window's size, the notice bar and every control drawn, every 300 ms.
 * The file is written only when the text differs from the last one written, and replaced whole
 * through QSaveFile, so a reader never sees half a dump.
 */
#include "app/notices/layout_dump.h"

#include "app/notices/shown_controls.h"
#include "core/json/json.h"

#include <QQuickWindow>
#include <QSaveFile>

namespace {

constexpr std::chrono::milliseconds kInterval{300};

Json rectJson(const QRectF& rect) {
    return Json::array({rect.x(), rect.y(), rect.width(), rect.height()});
}

// Items are found by what they show, not by who made them: the bar is made by the root view
// but drawn in the window's own item.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    // Depth first; the first match is returned, and a null item gives null.
    if (!item || item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

LayoutDump::LayoutDump(QObject* parent)
    : QObject(parent)
    , path_(qEnvironmentVariable("VANTORO_LAYOUT_DUMP")) {
    timer_.setInterval(kInterval);
    connect(&timer_, &QTimer::timeout, this, &LayoutDump::write);
}

void LayoutDump::setRoot(QQuickItem* root) {
    if (root_ == root) {
        return;
    }
    root_ = root;
    emit rootChanged();
    // Without a path the timer never starts and nothing is written; a root set to null leaves the
    // timer running, and write then returns at once.
    if (!path_.isEmpty() && root_) {
        timer_.start();
    }
}

void LayoutDump::write() {
    // An item not yet in a window has no size to report.
    if (!root_ || !root_->window()) {
        return;
    }
    Json dump;
    dump["window"] = {{"width", root_->window()->width()}, {"height", root_->window()->height()}};
    Json notice = {{"shown", false}};
    if (QQuickItem* bar = findItem(root_, QStringLiteral("noticeBar"))) {
        // "shown" here means some part of the bar is drawn, not the notices' own flag.
        const QRectF rect = drawnRect(*bar);
        const QQuickItem* text = findItem(bar, QStringLiteral("noticeText"));
        notice = {{"shown", !rect.isEmpty()},
                  {"text", toStd(text ? text->property("text").toString() : QString())},
                  {"rect", rectJson(rect)}};
    }
    dump["notice"] = notice;
    Json controls = Json::array();
    for (const ShownControl& control : shownControls(root_)) {
        controls.push_back({{"kind", toStd(control.kind)},
                            {"name", toStd(control.name)},
                            {"text", toStd(control.text)},
                            {"rect", rectJson(control.rect)}});
    }
    dump["controls"] = controls;
    // The same bytes as last time mean nothing changed, so the file is left alone.
    const QByteArray bytes = QByteArray::fromStdString(dump.dump(1));
    if (bytes == written_) {
        return;
    }
    QSaveFile file(path_);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        // Remembered only after the commit, so a failed write is tried again at the next tick.
        written_ = bytes;
    }
}
