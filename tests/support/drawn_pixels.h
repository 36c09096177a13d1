#pragma once

// What a window really drew: pixel checks on a grabbed picture, for controls that the style may
// leave undrawn under one of Qt Quick's renderers.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtTest>

// The share (0 to 1) of the pixels of an area of a picture that have exactly this colour; 0 when
// the area lies outside the picture.
inline double shareOfColour(const QImage& image, const QRect& area, const QColor& colour) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty()) {
        return 0;
    }
    const QRgb wanted = colour.rgb();
    qint64 same = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF)) {
                ++same;
            }
        }
    }
    return double(same) / (qint64(inside.width()) * inside.height());
}

// An item's area in its window's coordinates, less a margin on every side (rounded corners,
// borders).
inline QRect sceneAreaOf(const QQuickItem& item, int margin) {
    const QRectF area = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    return area.toAlignedRect().adjusted(margin, margin, -margin, -margin);
}

// Fails the test unless the popup opens and draws its body whole over what lies under it: more
// than 60 % of the body (less its rounded corners) has the body's colour, so that no text or
// frame under it shows through. What lies under the body must not have the body's colour.
inline void verifyPopupBodyCovers(QQuickWindow& window, const QObject& popup) {
    QTRY_VERIFY(popup.property("opened").toBool());
    auto* body = popup.property("background").value<QQuickItem*>();
    QVERIFY(body);
    const QColor colour = body->property("color").value<QColor>();
    const QRect area = sceneAreaOf(*body, 6);
    QVERIFY(area.height() > 60);
    // One picture of the settled popup, its opening animation over.
    QTest::qWait(300);
    const double share = shareOfColour(window.grabWindow(), area, colour);
    QVERIFY2(share > 0.6,
             qPrintable(QStringLiteral("%1 of the body in %2").arg(share).arg(colour.name())));
}
