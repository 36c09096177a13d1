#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The light and dark themes, from the seed colour 0xFF155EEF. Qt Quick Controls 6.4 has no
// seed-derived colour scheme, so the scheme's colours are written down here: they are the tones
// of the seed's palette that a Material 3 scheme takes (primary 40 / 80, container 90 / 30).
struct ThemeColors {
    QColor seed;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor surface;
    QColor pageBackground;
    QColor navigationRail;
    QColor card;
    QColor textFieldFill;
    QColor textFieldLine;
    QColor chipBackground; // invalid in the dark theme: the toolkit's default chip
};

class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor seed CONSTANT READ seed)
    Q_PROPERTY(int cardRadius CONSTANT READ cardRadius)
    Q_PROPERTY(int textFieldRadius CONSTANT READ textFieldRadius)
    Q_PROPERTY(int chipRadius CONSTANT READ chipRadius)

public:
    using QObject::QObject;

    static ThemeColors light();
    static ThemeColors dark();
    // Qt 6.4 tells the system's appearance only through its palette: a dark window colour is a
    // dark appearance.
    static bool systemAppearanceIsDark();

    QColor seed() const { return light().seed; }
    int cardRadius() const { return 20; }
    int textFieldRadius() const { return 16; }
    int chipRadius() const { return 999; }

    // The colours of one theme for QML, by name (primary, surface, card, ...).
    Q_INVOKABLE QVariantMap colors(bool dark) const;
};
