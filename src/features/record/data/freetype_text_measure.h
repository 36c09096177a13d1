#pragma once

#include "features/record/domain/overlay_text_fit.h"

#include <QString>

#include <map>
#include <memory>

// Measures texts as ffmpeg's drawtext lays them out, with the same FreeType calls on the same font
// files: hinted advances in whole pixels, its kerning, the ink of the last letters and the border.
// A face without a file (ffmpeg then asks fontconfig) or one that cannot be read is counted as if
// every letter were as wide as the face is high, which no sans-serif letter passes.
class FreeTypeTextMeasure : public OverlayTextMeasure {
public:
    explicit FreeTypeTextMeasure(std::map<OverlayFont, QString> fontFiles);
    ~FreeTypeTextMeasure() override;
    FreeTypeTextMeasure(const FreeTypeTextMeasure&) = delete;
    FreeTypeTextMeasure& operator=(const FreeTypeTextMeasure&) = delete;

    int drawnWidthPx(OverlayFont font, const QString& text, int pixelSize,
                     int borderPx) const override;

private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};
