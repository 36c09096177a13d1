#include "features/record/data/freetype_text_measure.h"

#include <QFile>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <tuple>

namespace {

// What drawtext keeps of a letter at one size.
struct GlyphMetrics {
    int advancePx = 0;
    // The right end of its ink from the pen, in whole pixels.
    int inkRightPx = 0;
};

bool isLineBreak(char32_t code) {
    return code == u'\n' || code == u'\r' || code == u'\f' || code == u'\v';
}

} // namespace

struct FreeTypeTextMeasure::Faces {
    FT_Library library = nullptr;
    std::map<OverlayFont, FT_Face> faces;
    // (face, size, letter): loading and hinting a letter is what takes time, and the fitting asks
    // for the same letters at many sizes.
    std::map<std::tuple<OverlayFont, int, char32_t>, GlyphMetrics> glyphs;

    ~Faces() {
        for (auto& [font, face] : faces) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }

    FT_Face face(OverlayFont font) const {
        const auto found = faces.find(font);
        return found == faces.end() ? nullptr : found->second;
    }

    GlyphMetrics metrics(OverlayFont font, FT_Face face, int pixelSize, char32_t code) {
        const auto key = std::make_tuple(font, pixelSize, code);
        if (const auto found = glyphs.find(key); found != glyphs.end()) {
            return found->second;
        }
        GlyphMetrics metrics;
        // drawtext's own loading: the default flags (hinted), the advance cut to whole pixels and
        // the box of the glyph's outline fitted to the pixel grid.
        if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0) {
            metrics.advancePx = static_cast<int>(face->glyph->advance.x >> 6);
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(face->glyph, &glyph) == 0) {
                FT_BBox box;
                FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
                metrics.inkRightPx = static_cast<int>(box.xMax);
                FT_Done_Glyph(glyph);
            }
        } else {
            // drawtext fails such a letter; counted wide so that nothing is placed on a guess.
            metrics.advancePx = metrics.inkRightPx = pixelSize;
        }
        glyphs.emplace(key, metrics);
        return metrics;
    }
};

FreeTypeTextMeasure::FreeTypeTextMeasure(std::map<OverlayFont, QString> fontFiles)
    : faces_(std::make_unique<Faces>()) {
    if (FT_Init_FreeType(&faces_->library) != 0) {
        faces_->library = nullptr;
        return;
    }
    for (const auto& [font, file] : fontFiles) {
        FT_Face face = nullptr;
        if (!file.isEmpty() &&
            FT_New_Face(faces_->library, QFile::encodeName(file).constData(), 0, &face) == 0) {
            faces_->faces.emplace(font, face);
        }
    }
}

FreeTypeTextMeasure::~FreeTypeTextMeasure() = default;

int FreeTypeTextMeasure::drawnWidthPx(OverlayFont font, const QString& text, int pixelSize,
                                      int borderPx) const {
    const FT_Face face = faces_->face(font);
    const QList<uint> codes = text.toUcs4();
    if (!face || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        qsizetype longestLine = 0;
        qsizetype line = 0;
        for (const char32_t code : codes) {
            line = isLineBreak(code) ? 0 : line + 1;
            longestLine = std::max(longestLine, line);
        }
        return static_cast<int>(longestLine) * pixelSize + 2 * borderPx;
    }

    const bool kerning = FT_HAS_KERNING(face);
    const int tabSize = 4 * faces_->metrics(font, face, pixelSize, u' ').advancePx;
    int widest = 0;
    int pen = 0;
    char32_t previous = 0;
    bool afterLetter = false;
    for (const char32_t code : codes) {
        if (isLineBreak(code)) {
            pen = 0;
            afterLetter = false;
            previous = code;
            continue;
        }
        // drawtext hands FreeType the letters' codes where it means glyph indices; the same call
        // gives the same pixels.
        if (kerning && afterLetter && code != 0) {
            FT_Vector delta{0, 0};
            FT_Get_Kerning(face, previous, code, FT_KERNING_DEFAULT, &delta);
            pen += static_cast<int>(delta.x >> 6);
        }
        const GlyphMetrics metrics = faces_->metrics(font, face, pixelSize, code);
        widest = std::max(widest, pen + metrics.inkRightPx);
        if (code == u'\t' && tabSize > 0) {
            pen = (pen / tabSize + 1) * tabSize;
        } else {
            pen += metrics.advancePx;
        }
        widest = std::max(widest, pen);
        previous = code;
        afterLetter = true;
    }
    // The border is stroked around the ink, borderPx wide, and drawn borderPx further left.
    return widest + borderPx;
}
