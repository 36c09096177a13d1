#pragma once

// Contrast of text on its background as WCAG 2.x measures it.

#include <QColor>

#include <algorithm>
#include <cmath>

// The relative luminance of an opaque colour (0 black to 1 white).
inline double relativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// A translucent colour laid over an opaque one.
inline QColor laidOver(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

// The contrast ratio (1 to 21) of text of this colour, translucent or not, on this background.
inline double contrastRatio(const QColor& text, const QColor& background) {
    const double a = relativeLuminance(laidOver(text, background));
    const double b = relativeLuminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
