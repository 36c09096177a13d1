#pragma once

#include "features/record/domain/overlay_geometry.h"

#include <cstdint>

enum class OverlayLogo { absent, present };

// The logo's square at the top left of the sidebar, in pixels of the burned picture.
struct LogoPlacement {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t side = 0;
};

// Its size follows the picture's height, but it stays above the first row's box and leaves the
// sidebar's width to the product word beside it.
LogoPlacement overlayLogoPlacement(const OverlayGeometry& geometry);

// Where the parts of the sidebar go across it, in pixels from its left edge. Each text has a room
// from its x to a right end it must not pass.
struct SidebarColumns {
    std::int64_t boxX = 0;
    std::int64_t boxWidth = 0;
    std::int64_t iconX = 0;
    // Clear of the label column.
    std::int64_t iconRight = 0;
    // Labels and values.
    std::int64_t textX = 0;
    // Inside the box, clear of its frame.
    std::int64_t textRight = 0;
    std::int64_t wordX = 0;
    // Clear of the accent line at the sidebar's edge.
    std::int64_t wordRight = 0;
    std::int64_t tileIconX = 0;
    std::int64_t tileIconRight = 0;
    // The live-weight tile's caption and weight, one under the other.
    std::int64_t tileTextX = 0;
};

// With a logo the product word starts right of it.
SidebarColumns sidebarColumns(const OverlayGeometry& geometry, OverlayLogo logo);
