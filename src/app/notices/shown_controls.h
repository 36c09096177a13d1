#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class QQuickItem;

// What a notice must never hide: a control (button, field, check box, list, scroll bar, ...) or
// an item that shows a live value (it says so with a property `liveValue` set true), as drawn.
struct ShownControl {
    // The item's class, or "liveValue".
    QString kind;
    QString name;
    QString text;
    // In the window, cut by every clipping item above it.
    QRectF rect;
};

// The part of an item that is drawn, in the window: empty when it or an item above it is hidden
// or fully transparent, or when what clips it leaves nothing.
QRectF drawnRect(const QQuickItem& item);

// Every control and live value drawn under the root, the notice bar's own parts left out.
std::vector<ShownControl> shownControls(QQuickItem* root);
