/*
 * Finds what a notice must not cover. collect walks the item tree depth first from the root,
 * skipping hidden items and the notice bar with all it holds. It keeps each control or live value
 * whose drawn rectangle is not empty. drawnRect maps an item into the window, cuts it to the
 * window and to each clipping item above it, and gives an empty rectangle once any item on the way
 * up is fully transparent.
 */
#include "app/notices/shown_controls.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

constexpr auto kNoticeBarName = "noticeBar";

bool isControl(const QQuickItem& item) {
    // Text fields are text items of their own, not controls of the style's kind; panes, frames
    // and pages (popups' own items among them) only hold controls.
    return item.inherits("QQuickTextField") || item.inherits("QQuickTextArea") ||
           (item.inherits("QQuickControl") && !item.inherits("QQuickPane"));
}

bool isLiveValue(const QQuickItem& item) {
    return item.property("liveValue").toBool();
}

void collect(QQuickItem* item, std::vector<ShownControl>& shown) {
    // A hidden item ends the walk for its children too; the bar is left out by name so that the
    // notice's own parts are never counted.
    if (!item || !item->isVisible() || item->objectName() == QLatin1String(kNoticeBarName)) {
        return;
    }
    if (isControl(*item) || isLiveValue(*item)) {
        const QRectF rect = drawnRect(*item);
        if (!rect.isEmpty()) {
            const QVariant text = item->property("text");
            // A text that cannot become a string is kept empty.
            shown.push_back({isControl(*item) ? QString::fromLatin1(item->metaObject()->className())
                                              : QStringLiteral("liveValue"),
                             item->objectName(),
                             text.canConvert<QString>() ? text.toString() : QString(), rect});
        }
    }
    for (QQuickItem* child : item->childItems()) {
        collect(child, shown);
    }
}

} // namespace

QRectF drawnRect(const QQuickItem& item) {
    if (!item.isVisible()) {
        return {};
    }
    // Scene coordinates are the window's coordinates.
    QRectF rect = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    if (const QQuickWindow* window = item.window()) {
        rect &= QRectF(QPointF(0, 0), QSizeF(window->size()));
    }
    for (const QQuickItem* above = &item; above; above = above->parentItem()) {
        // Opacity is checked up the whole chain, since isVisible does not take it into account.
        if (above->opacity() <= 0) {
            return {};
        }
        // An item's own clip cuts only its children, so the item itself is skipped.
        if (above != &item && above->clip()) {
            rect &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
        }
    }
    return rect;
}

std::vector<ShownControl> shownControls(QQuickItem* root) {
    std::vector<ShownControl> shown;
    collect(root, shown);
    return shown;
}
