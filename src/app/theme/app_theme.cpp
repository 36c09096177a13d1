/*
 * Supplies the fixed light and dark palettes as ThemeColors values and gives one of them to QML as
 * a map from colour name to colour. It also reports whether the system looks dark, judged from the
 * application palette. Each call builds a fresh value and nothing is stored between calls.
 */
#include "app/theme/app_theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QVariantMap>

ThemeColors AppTheme::light() {
    // fromRgba reads each literal as 0xAARRGGBB; every alpha byte here is FF, so each colour is
    // fully opaque.
    return {
        .seed = QColor::fromRgba(0xFF155EEF),
        .primary = QColor::fromRgba(0xFF0056D2),
        .onPrimary = QColor::fromRgba(0xFFFFFFFF),
        .primaryContainer = QColor::fromRgba(0xFFDAE2FF),
        .surface = QColor::fromRgba(0xFFF4F7FB),
        .pageBackground = QColor::fromRgba(0xFFF4F7FB),
        .navigationRail = QColor::fromRgba(0xFFFFFFFF),
        .card = QColor::fromRgba(0xFFFFFFFF),
        .textFieldFill = QColor::fromRgba(0xFFF8FAFC),
        .textFieldLine = QColor::fromRgba(0xFFD8E1EC),
        .chipBackground = QColor::fromRgba(0xFFE7ECF3),
    };
}

ThemeColors AppTheme::dark() {
    return {
        .seed = QColor::fromRgba(0xFF155EEF),
        .primary = QColor::fromRgba(0xFFB2C5FF),
        .onPrimary = QColor::fromRgba(0xFF002C71),
        .primaryContainer = QColor::fromRgba(0xFF00419E),
        .surface = QColor::fromRgba(0xFF0F1722),
        .pageBackground = QColor::fromRgba(0xFF09111B),
        .navigationRail = QColor::fromRgba(0xFF0F1722),
        .card = QColor::fromRgba(0xFF0F1722),
        .textFieldFill = QColor::fromRgba(0xFF1C2838),
        .textFieldLine = QColor::fromRgba(0xFF2C3B52),
        .chipBackground = QColor(),
    };
}

QVariantMap AppTheme::colors(bool dark) const {
    // The qualification is needed because the parameter named dark hides the static function; a
    // bare dark() would try to call the bool.
    const ThemeColors c = dark ? AppTheme::dark() : light();
    // seed is left out of the map; QML reads it through the seed property.
    return {
        {QStringLiteral("primary"), c.primary},
        {QStringLiteral("onPrimary"), c.onPrimary},
        {QStringLiteral("primaryContainer"), c.primaryContainer},
        {QStringLiteral("surface"), c.surface},
        {QStringLiteral("pageBackground"), c.pageBackground},
        {QStringLiteral("navigationRail"), c.navigationRail},
        {QStringLiteral("card"), c.card},
        {QStringLiteral("textFieldFill"), c.textFieldFill},
        {QStringLiteral("textFieldLine"), c.textFieldLine},
        {QStringLiteral("chipBackground"), c.chipBackground},
    };
}

bool AppTheme::systemAppearanceIsDark() {
    // QColor lightness runs from 0 to 255, so 128 splits it in half: a window colour of lightness
    // 30 counts as dark, one of 240 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
