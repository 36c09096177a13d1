/*
 * Hides the style's ripples in windows drawn by the software renderer. RippleGuard looks at each
 * window it is given and, when the scene graph uses the software backend, attaches one RippleWatch
 * as the window's child. The watch walks the item tree from the content item and follows each
 * item's childrenChanged, so items added later are reached too. Any item inheriting
 * QQuickMaterialRipple is hidden instead of being followed.
 */
#include "app/theme/ripple_guard.h"

#include <QQuickItem>
#include <QSGRendererInterface>

namespace {

// Follows one window's items: every item is watched for new children, and a ripple among them
// is hidden. Lives as long as the window, as its child.
class RippleWatch : public QObject {
public:
    explicit RippleWatch(QQuickWindow& window)
        : QObject(&window) {
        // guard() looks for this exact name among the window's direct children to avoid attaching
        // a second watch.
        setObjectName(QStringLiteral("rippleWatch"));
        watch(window.contentItem());
    }

private:
    static bool isRipple(const QQuickItem& item) { return item.inherits("QQuickMaterialRipple"); }

    void watch(QQuickItem* item) {
        // The set stops an item from getting duplicate connections, since every childrenChanged
        // walks all children again, including old ones.
        if (!item || watched_.contains(item)) {
            return;
        }
        if (isRipple(*item)) {
            item->setVisible(false);
            // A ripple's own children are not walked.
            return;
        }
        watched_.insert(item);
        connect(item, &QQuickItem::childrenChanged, this, [this, item] { watchChildren(item); });
        // Removing the entry lets a later item at the same address be watched.
        connect(item, &QObject::destroyed, this, [this, item] { watched_.remove(item); });
        watchChildren(item);
    }

    void watchChildren(QQuickItem* item) {
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children) {
            watch(child);
        }
    }

    QSet<QQuickItem*> watched_;
};

} // namespace

void RippleGuard::setWindow(QQuickWindow* window) {
    if (window_ == window) {
        return;
    }
    window_ = window;
    if (window) {
        guard(*window);
    }
    emit windowChanged();
}

void RippleGuard::guard(QQuickWindow& window) {
    const QSGRendererInterface* renderer = window.rendererInterface();
    // When the window has no renderer interface yet, or uses another backend, nothing is attached,
    // and setWindow with the same window does not ask again.
    if (!renderer || renderer->graphicsApi() != QSGRendererInterface::Software) {
        return;
    }
    if (window.findChild<QObject*>(QStringLiteral("rippleWatch"), Qt::FindDirectChildrenOnly)) {
        return;
    }
    new RippleWatch(window);
}
