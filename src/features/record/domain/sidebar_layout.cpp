/*
 * Turns the sidebar's width and the canvas's height into pixel positions by taking fixed shares of
 * them, with small floors so a tiny picture still gets sizes above zero. sidebarColumns calls
 * overlayLogoPlacement when there is a logo, so the product word starts clear of the square.
 */
#include "features/record/domain/sidebar_layout.h"

#include <algorithm>
#include <cmath>

namespace {

std::int64_t share(double fraction, std::int64_t whole) {
    return roundHalfAwayFromZero(fraction * static_cast<double>(whole));
}

// The first row's box starts at this share of the height.
constexpr double kFirstBoxTop = 0.091;

} // namespace

LogoPlacement overlayLogoPlacement(const OverlayGeometry& geometry) {
    const std::int64_t sw = geometry.sidebarWidth;
    const std::int64_t ch = geometry.canvasHeight;
    LogoPlacement logo;
    logo.x = share(0.035, sw);
    logo.y = share(0.025, ch);
    const auto firstBoxTop =
        static_cast<std::int64_t>(std::floor(kFirstBoxTop * static_cast<double>(ch)));
    const std::int64_t wanted = std::max<std::int64_t>(share(0.052, ch), 28);
    logo.side =
        std::max<std::int64_t>(std::min({wanted, share(0.3, sw), firstBoxTop - logo.y - 1}), 2);
    return logo;
}

SidebarColumns sidebarColumns(const OverlayGeometry& geometry, OverlayLogo logo) {
    const std::int64_t sw = geometry.sidebarWidth;
    const std::int64_t margin = std::max<std::int64_t>(share(0.025, sw), 3);
    const std::int64_t gap = std::max<std::int64_t>(share(0.03, sw), 2);
    SidebarColumns c;
    c.boxX = share(0.075, sw);
    c.boxWidth = share(0.85, sw);
    c.iconX = share(0.105, sw);
    c.textX = share(0.255, sw);
    c.iconRight = c.textX - gap;
    c.textRight = c.boxX + c.boxWidth - margin;
    c.wordX = share(0.2, sw);
    if (logo == OverlayLogo::present) {
        const LogoPlacement placed = overlayLogoPlacement(geometry);
        // Example at sw 400: the share gives 80, but the logo ends at 14 + 56 and the gap is 12,
        // so the word starts at 82.
        c.wordX = std::max(c.wordX, placed.x + placed.side + gap);
    }
    // The two pixels are kept free only while the evidence bar is drawn.
    const std::int64_t accentLine = geometry.bar == EvidenceBar::shown ? 2 : 0;
    c.wordRight = sw - accentLine - margin;
    c.tileIconX = share(0.115, sw);
    c.tileTextX = share(0.285, sw);
    c.tileIconRight = c.tileTextX - gap;
    return c;
}
