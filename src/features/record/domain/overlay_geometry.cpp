/*
 * Works out the pixel sizes of the burned picture. overlayGeometry makes the probed source size
 * even. It asks targetCanvasSize for a canvas only when the ratio is positive and finite. Without
 * a canvas it widens the source by a sidebar, or leaves it as it is. With a canvas the sidebar is
 * bounded and the picture gets the width that is left. buildAspectCropFilters turns a picture size
 * into ffmpeg crop and scale filters, so every width and height set here comes out even.
 */
#include "features/record/domain/overlay_geometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Keeps absurd ratios from overflowing the integer arithmetic; real shapes are far inside.
constexpr double kLargestPixelCount = 1e9;

// Clamping to a billion before rounding means llround always gets a value that fits in 64 bits,
// even for an absurd ratio.
std::int64_t roundedScaled(double value) {
    return roundHalfAwayFromZero(std::clamp(value, -kLargestPixelCount, kLargestPixelCount));
}

// Turns a captured digit run into a positive number. A zero, or a run too long for qlonglong,
// gives none, so labels such as "0:1" fall back to the ratio.
std::optional<std::int64_t> positiveNumber(const QString& digits) {
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok || value <= 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Example: 1081 becomes 1082, and 1080 stays 1080.
std::int64_t evenUp(std::int64_t n) {
    return n + (n & 1);
}

std::int64_t roundHalfAwayFromZero(double value) {
    return std::llround(value);
}

PixelSize targetCanvasSize(const QString& label, std::int64_t sourceHeight,
                           std::int64_t sourceWidth, double ratio) {
    // The label is trimmed first, so " 9 : 16 " matches, while "9:16x" or "1.5:1" does not.
    static const QRegularExpression shape(QStringLiteral(R"(^(\d+)\s*:\s*(\d+)$)"));
    const auto match = shape.match(label.trimmed());
    if (match.hasMatch()) {
        const auto a = positiveNumber(match.captured(1));
        const auto b = positiveNumber(match.captured(2));
        if (a && b) {
            // This is the largest whole multiple of N:M that fits the source, made even. For
            // 1920x1080 and 16:9 it is min(120, 120) = 120, giving 1920x1080. For 9:16 it is
            // min(213, 67) = 67, lowered to 66, giving 594x1056.
            std::int64_t factor = std::min(sourceWidth / *a, sourceHeight / *b);
            if (factor % 2 != 0) {
                factor -= 1;
            }
            // A factor below 2 (for example "1000:1" on a 1920-wide source gives 1, lowered to 0)
            // falls through to the ratio.
            if (factor >= 2) {
                return {*a * factor, *b * factor};
            }
        }
    }
    // This keeps the source height and derives the width. For example, 1080 with ratio 0.5625
    // gives 607.5, which rounds to 608, so the canvas is 608x1080.
    const std::int64_t height = evenUp(std::max<std::int64_t>(sourceHeight, 2));
    const std::int64_t width =
        evenUp(std::max<std::int64_t>(roundedScaled(static_cast<double>(height) * ratio), 2));
    return {width, height};
}

AspectCropFilters buildAspectCropFilters(std::int64_t canvasHeight, std::int64_t pictureWidth,
                                         std::int64_t sourceHeight, std::int64_t sourceWidth) {
    // All four inputs are made even and at least 2, so the divisions below never divide by zero.
    const std::int64_t e = evenUp(std::max<std::int64_t>(sourceWidth, 2));
    const std::int64_t f = evenUp(std::max<std::int64_t>(sourceHeight, 2));
    const std::int64_t g = evenUp(std::max<std::int64_t>(pictureWidth, 2));
    const std::int64_t h = evenUp(std::max<std::int64_t>(canvasHeight, 2));
    const double targetRatio = static_cast<double>(g) / static_cast<double>(h);

    std::int64_t cropWidth = e;
    std::int64_t cropHeight = f;
    // When the source is wider than the picture, it keeps its full height and loses width. For
    // 1920x1080 into 594x1056, floor(1080*594/1056) = 607, made even to 608, and x = (1920-608)/2
    // = 656.
    if (static_cast<double>(e) / static_cast<double>(f) > targetRatio) {
        const auto fitted = static_cast<std::int64_t>(
            std::floor(static_cast<double>(f) * g / static_cast<double>(h)));
        cropWidth = evenUp(std::max<std::int64_t>(std::min(e, fitted), 2));
    } else {
        // When the source is taller or narrower, it keeps its full width, and the height is
        // floor(width / ratio), capped at the source height.
        const auto fitted =
            static_cast<std::int64_t>(std::floor(static_cast<double>(e) / targetRatio));
        cropHeight = evenUp(std::max<std::int64_t>(std::min(f, fitted), 2));
    }
    const std::int64_t x = std::max<std::int64_t>((e - cropWidth) / 2, 0);
    const std::int64_t y = std::max<std::int64_t>((f - cropHeight) / 2, 0);
    // The crop comes before the scale so the scale never distorts. The example above gives
    // "crop=608:1080:656:0" and "scale=594:1056:flags=lanczos".
    return {QStringLiteral("crop=%1:%2:%3:%4").arg(cropWidth).arg(cropHeight).arg(x).arg(y),
            QStringLiteral("scale=%1:%2:flags=lanczos").arg(g).arg(h)};
}

OverlayGeometry overlayGeometry(PixelSize probedSize, std::optional<double> ratio,
                                const QString& ratioLabel, EvidenceBar bar) {
    OverlayGeometry g;
    g.probedSize = probedSize;
    g.sourceWidth = evenUp(probedSize.width);
    g.sourceHeight = evenUp(probedSize.height);
    g.bar = bar;
    const bool withBar = bar == EvidenceBar::shown;

    // NaN, infinity, zero or a negative ratio skip the canvas entirely.
    if (ratio && std::isfinite(*ratio) && *ratio > 0) {
        g.canvas = targetCanvasSize(ratioLabel, g.sourceHeight, g.sourceWidth, *ratio);
    }
    // Without a canvas the bar is added beside the full source. A 1920-wide source gives a share
    // of 307, a 308-pixel sidebar and a 2228-pixel canvas. A 640-wide source is lifted to the 176
    // minimum. pictureWidth stays 0.
    if (!g.canvas) {
        g.canvasHeight = g.sourceHeight;
        const std::int64_t share = roundedScaled(0.16 * static_cast<double>(g.sourceWidth));
        if (withBar) {
            g.sidebarWidth = evenUp(std::max<std::int64_t>(share, 176));
            g.canvasWidth = evenUp(g.sourceWidth + std::max<std::int64_t>(share, 176));
        } else {
            g.sidebarWidth = evenUp(std::max<std::int64_t>(share, 96));
            g.canvasWidth = g.sourceWidth;
        }
        return g;
    }

    g.canvasWidth = g.canvas->width;
    g.canvasHeight = g.canvas->height;
    // On a canvas the sidebar is held between 96 and 220. It leaves the picture at least 64 pixels
    // unless the canvas is narrower than 128. For example, 594 gives a sidebar of 96 and a picture
    // of 498, and 1920 gives 220 and 1700.
    const std::int64_t share = roundedScaled(0.16 * static_cast<double>(g.canvasWidth));
    if (withBar) {
        const std::int64_t bounded =
            evenUp(std::min<std::int64_t>(std::max<std::int64_t>(share, 96), 220));
        g.sidebarWidth = evenUp(std::min(bounded, std::max<std::int64_t>(g.canvasWidth - 64, 64)));
        g.pictureWidth = evenUp(std::max<std::int64_t>(g.canvasWidth - g.sidebarWidth, 2));
    } else {
        g.sidebarWidth = evenUp(std::max<std::int64_t>(share, 96));
        g.pictureWidth = evenUp(std::max<std::int64_t>(g.canvasWidth, 2));
    }
    return g;
}
