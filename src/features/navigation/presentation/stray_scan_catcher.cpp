#include "features/navigation/presentation/stray_scan_catcher.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>

namespace {

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_CapsLock ||
           key == Qt::Key_NumLock || key == Qt::Key_Mode_switch;
}

// Text a key types: no control character (Tab, Backspace, Escape type those).
bool typesText(const QString& text) {
    return !text.isEmpty() && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
}

} // namespace

StrayScanCatcher::StrayScanCatcher(QObject* parent)
    : QObject(parent) {}

StrayScanCatcher::~StrayScanCatcher() {
    if (window_) {
        window_->removeEventFilter(this);
    }
}

void StrayScanCatcher::setWindow(QQuickWindow* window) {
    if (window_ == window) {
        return;
    }
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    keys_.interrupt();
    if (window_) {
        window_->installEventFilter(this);
    }
    emit windowChanged();
}

bool StrayScanCatcher::textFieldHasKeys() const {
    // Read-only fields too: the tracking field is read-only while a recording starts or stops,
    // and the record screen answers such scans itself.
    const QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    return focused && (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit"));
}

bool StrayScanCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    if (press->isAutoRepeat() || isModifierKey(press->key())) {
        return false;
    }
    if (textFieldHasKeys() ||
        (press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        keys_.interrupt();
        return false;
    }
    const auto atMs = std::int64_t(press->timestamp());
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
        const std::optional<ScannedKeys> scan = keys_.enter(atMs);
        if (!scan) {
            return false;
        }
        // Told after the key's delivery has ended: what it sets off takes the shown screen away.
        QTimer::singleShot(0, this, [this, scan = *scan] {
            if (scan.read == ScanRead::Whole) {
                emit scanned(scan.text);
            } else {
                emit cutScanRead();
            }
        });
        // The Enter of a scan is not a press of the button or the answer that has the focus.
        return true;
    }
    if (typesText(press->text())) {
        keys_.key(press->text(), atMs);
    } else {
        keys_.interrupt();
    }
    return false;
}
