#pragma once

// The system's light or dark appearance, which the program's theme follows when no theme is
// chosen (or no settings are given, as to a screen shown on its own). Qt 6.4 tells it through
// the application's palette.

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

enum class Appearance { light, dark };

inline void useSystemAppearance(Appearance appearance) {
    if (appearance == Appearance::dark) {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        QGuiApplication::setPalette(dark);
    } else {
        QGuiApplication::setPalette(QPalette());
    }
}

// The appearance the documentation pictures are taken in: dark when
// QT_QUICK_CONTROLS_MATERIAL_THEME says Dark.
inline Appearance picturesAppearance() {
    return qEnvironmentVariable("QT_QUICK_CONTROLS_MATERIAL_THEME").toLower() ==
                   QLatin1String("dark")
               ? Appearance::dark
               : Appearance::light;
}
