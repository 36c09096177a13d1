#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Keeps the style's ripples (the hover, focus and press marks of buttons, tabs, check boxes and
// list entries) out of a window that Qt Quick's software renderer draws. That renderer places a
// node added or moved below a plain grouping node as if the group stood at the window's origin,
// unclipped; a ripple's marks are such nodes, so each one would show as a grey circle, as large
// as its control, over the window's top-left corner instead of on its control. In such a window
// every ripple is hidden as soon as it joins the window's items; other renderers keep them.
class RippleGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    using QObject::QObject;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);

    // Watches `window` from now on, once however often it is asked.
    static void guard(QQuickWindow& window);

signals:
    void windowChanged();

private:
    QPointer<QQuickWindow> window_;
};
