#pragma once

#include <QQuickItem>

#include <functional>

// The first item named `name` under `from` in the visual tree, depth first; null when there is
// none. Items for which `passOver` is true are not looked at, nor is what lies under them.
inline QQuickItem* findItemNamed(QQuickItem* from, const QString& name,
                                 const std::function<bool(const QQuickItem&)>& passOver = {}) {
    if (!from) {
        return nullptr;
    }
    for (QQuickItem* child : from->childItems()) {
        if (passOver && passOver(*child)) {
            continue;
        }
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = findItemNamed(child, name, passOver)) {
            return found;
        }
    }
    return nullptr;
}
