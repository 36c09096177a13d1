#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// n made even by adding its lowest bit: an odd number becomes the next even number.
std::int64_t evenUp(std::int64_t n);

// Nearest whole number, halves away from zero.
std::int64_t roundHalfAwayFromZero(double value);

enum class EvidenceBar { hidden, shown };

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The burned picture for a chosen shape. A label "N:M" gives an exact N:M canvas inside the source
// (its scale factor kept even) when that factor is at least 2; otherwise the ratio gives the width
// for the source's height. sourceHeight and sourceWidth are already even.
PixelSize targetCanvasSize(const QString& label, std::int64_t sourceHeight,
                           std::int64_t sourceWidth, double ratio);

struct AspectCropFilters {
    QString crop;
    QString scale;
};

// A centred crop of the source to the picture's shape, then a scale to the picture's size.
AspectCropFilters buildAspectCropFilters(std::int64_t canvasHeight, std::int64_t pictureWidth,
                                         std::int64_t sourceHeight, std::int64_t sourceWidth);

// Where everything of the burned picture goes, in whole pixels.
struct OverlayGeometry {
    // The probed size (odd numbers kept) and the same made even (W0, H0).
    PixelSize probedSize;
    std::int64_t sourceWidth = 0;
    std::int64_t sourceHeight = 0;
    // Present when a usable shape was chosen.
    std::optional<PixelSize> canvas;
    EvidenceBar bar = EvidenceBar::hidden;
    // SW: the sidebar's width, also the unit of every horizontal position inside it.
    std::int64_t sidebarWidth = 0;
    // CW, CH: the burned picture.
    std::int64_t canvasWidth = 0;
    std::int64_t canvasHeight = 0;
    // AW: the width the picture is scaled to on a canvas (0 without one).
    std::int64_t pictureWidth = 0;

    bool hasOddSource() const {
        return probedSize.width != sourceWidth || probedSize.height != sourceHeight;
    }
};

// ratio: absent, not a number or not above 0 means the picture keeps its shape.
OverlayGeometry overlayGeometry(PixelSize probedSize, std::optional<double> ratio,
                                const QString& ratioLabel, EvidenceBar bar);
