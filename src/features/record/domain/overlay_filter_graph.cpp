/*
 * Turns an evidence overlay request into ffmpeg's video filters and command line.
 * buildOverlayFilters first shapes the picture (an odd-size pad, an aspect crop and scale, a
 * sidebar pad), then paints the sidebar, the product word, one static row per entry of sidebarRows
 * and the live-weight tile, and ends with format=yuv420p. Every text passes through SidebarTexts,
 * which fits it to its column with the caller's OverlayTextMeasure. staticFallbackFilters rewrites
 * that list when the command file cannot be used, and logoFilterGraph and burnInArguments wrap the
 * list into ffmpeg's arguments.
 */
#include "features/record/domain/overlay_filter_graph.h"

#include "features/record/domain/overlay_text_escaping.h"
#include "features/record/domain/sidebar_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// True when any UTF-16 unit falls in the Unicode Thai block, U+0E00 to U+0E7F; an empty text gives
// false.
bool containsThai(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; });
}

// The highlighted row's text colour depends on whether the row sits on a filled bar box or
// straight on the picture.
const QString kHighlightTextOnBar = QStringLiteral("0x111111");
const QString kHighlightTextOnPicture = QStringLiteral("0xFFD85A");
const QString kFinalWeightColour = QStringLiteral("0x75F4A6");
const QString kIconColour = QStringLiteral("0xD7EAFB");
const QString kLabelColour = QStringLiteral("0x8ECBF2");

// Three decimals, the form every height share takes in the filters: 0.105 + 0.026 gives "0.131".
QString fraction(double value) {
    return QString::number(value, 'f', 3);
}

QString number(std::int64_t value) {
    return QString::number(value);
}

// A blank or whitespace-only text shows as "-"; any other text is drawn trimmed.
QString orDash(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

// Each text of the sidebar is measured with the face it is drawn in and made to fit its room: at
// its own size (a share of the picture's height) when it fits, else smaller, else cut.
class SidebarTexts {
public:
    // Shares are taken of the canvas height; the measure is held by reference, so it must outlive
    // this object.
    SidebarTexts(const OverlayGeometry& geometry, const OverlayTextMeasure& measure)
        : height_(geometry.canvasHeight)
        , measure_(measure) {}

    // The text and its "fontsize=" value: its share of the picture's height when drawn at its own
    // size, else the pixel size it was fitted to.
    struct Drawn {
        QString text;
        QString fontSize;
    };

    // The room is the column from x to right at the share's nominal size; smallestPx bounds how
    // far the text may shrink before it is cut, as the class comment describes.
    Drawn fit(OverlayFont font, const QString& text, double heightShare, std::int64_t x,
              std::int64_t right, int borderPx, int smallestPx = kSmallestReadableTextPx) const {
        const FittedText fitted =
            fitOverlayText(measure_, font, text, room(heightShare, x, right, borderPx, smallestPx));
        return drawn(fitted, text, heightShare);
    }

    // One size for several texts drawn in turn by one filter (the live weight): the widest decides.
    Drawn fitWidest(OverlayFont font, const QString& shownFirst, const std::vector<QString>& texts,
                    double heightShare, std::int64_t x, std::int64_t right, int borderPx) const {
        // Every text gets the same room with a floor of 1 px. The smallest size any of them fits
        // at becomes the size of shownFirst, so the texts swapped in later fit too; when none
        // needed shrinking the result keeps the h* form.
        const TextRoom textRoom = room(heightShare, x, right, borderPx, 1);
        int size = textRoom.nominalPx;
        for (const QString& text : texts) {
            size = std::min(size, fitOverlayText(measure_, font, text, textRoom).pixelSize);
        }
        return drawn({shownFirst, size}, shownFirst, heightShare);
    }

    // A value that may take a second line when one line would cut it and its box is tall enough
    // between `topShare` (where the value starts) and `bottomShare` (the box's lower edge).
    struct DrawnLines {
        QStringList lines;
        QString fontSize;
        int lineStepPx = 0;
    };

    DrawnLines fitLines(OverlayFont font, const QString& text, double heightShare, std::int64_t x,
                        std::int64_t right, int borderPx, double topShare,
                        double bottomShare) const {
        TextRoom textRoom = room(heightShare, x, right, borderPx, kSmallestReadableTextPx);
        // The height left for the value's lines runs from topShare down to the floored bottom
        // edge, less the border and two pixels. On a 1080-pixel canvas with top 0.131 and bottom
        // 0.167 this is floor(180.36) - 141.48 - 1 - 2 = 35.52, kept as 35.
        textRoom.heightPx = static_cast<int>(
            std::max(std::floor(bottomShare * height_) - topShare * height_ - borderPx - 2, 0.0));
        const FittedLines fitted = fitOverlayTextLines(measure_, font, text, textRoom, 2);
        // The first line is compared with the whole text, so a value split over two lines gets a
        // pixel size rather than the h* form.
        const Drawn first = drawn({fitted.lines.value(0), fitted.pixelSize}, text, heightShare);
        return {fitted.lines, first.fontSize, overlayLineStepPx(fitted.pixelSize)};
    }

private:
    // Rounds the share of the height half away from zero and never goes below 1: 0.0165 of 1080 is
    // 17.82, so 18 px.
    int nominalPx(double heightShare) const {
        return static_cast<int>(
            std::max<std::int64_t>(roundHalfAwayFromZero(heightShare * height_), 1));
    }

    TextRoom room(double heightShare, std::int64_t x, std::int64_t right, int borderPx,
                  int smallestPx) const {
        // A right edge left of x gives a width of 0 rather than a negative room.
        return {.widthPx = static_cast<int>(std::max<std::int64_t>(right - x, 0)),
                .nominalPx = nominalPx(heightShare),
                .smallestPx = smallestPx,
                .borderPx = borderPx};
    }

    Drawn drawn(const FittedText& fitted, const QString& text, double heightShare) const {
        // A text that fits whole at its nominal size keeps a height-relative fontsize such as
        // "h*0.0165", which ffmpeg evaluates against the frame. A shrunk or cut text gets its
        // fitted pixels, such as "15".
        if (fitted.text == text && fitted.pixelSize == nominalPx(heightShare)) {
            return {fitted.text, QStringLiteral("h*") + QString::number(heightShare)};
        }
        return {fitted.text, QString::number(fitted.pixelSize)};
    }

    double height_;
    const OverlayTextMeasure& measure_;
};

// What the clock expression prints, for its width: every digit of the faces is as wide.
const QString kClockSample = QStringLiteral("00:00:00");

// Draws one sidebar row at height share y: an optional box from y-0.014, the icon at y+0.008, the
// label at y and the value at y+0.026. Highlighted, final-weight, raw and plain rows each draw
// their value differently.
void appendStaticRow(QStringList& filters, const SidebarRow& row, double y, bool withBar,
                     const SidebarColumns& columns, const OverlayFonts& fonts,
                     const SidebarTexts& texts) {
    if (withBar) {
        // The box is 0.076 of the height, so for y = 0.105 it starts at ih*0.091.
        const QString box =
            QStringLiteral("drawbox=x=%1:y=ih*%2:w=%3:h=ih*0.076")
                .arg(number(columns.boxX), fraction(y - 0.014), number(columns.boxWidth));
        if (row.isHighlighted) {
            filters << box + QStringLiteral(":color=0xF5C542@0.98:t=fill");
        } else {
            // A plain row's box is a fill with a one-pixel outline drawn over it; a highlighted
            // box is a single fill.
            filters << box + QStringLiteral(":color=0x142634@0.98:t=fill")
                    << box + QStringLiteral(":color=0x284356@0.95:t=1");
        }
    }

    const QString highlightText = withBar ? kHighlightTextOnBar : kHighlightTextOnPicture;
    const QString iconColour = row.isHighlighted   ? highlightText
                               : row.isFinalWeight ? kFinalWeightColour
                                                   : kIconColour;
    const QString labelColour = row.isHighlighted ? highlightText : kLabelColour;

    // An icon only adorns its row: it may get as small as it must.
    const auto icon =
        texts.fit(OverlayFont::symbol, row.icon, 0.024, columns.iconX, columns.iconRight, 0, 1);
    if (!icon.text.isEmpty()) {
        // QString's multi-argument arg fills %1 to %6 in one pass, so a % sequence inside the
        // escaped text is not replaced again.
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=%5:fontcolor=%6")
                       .arg(fonts.symbol, escapeDrawText(icon.text), number(columns.iconX),
                            fraction(y + 0.008), icon.fontSize, iconColour);
    }
    const auto label =
        texts.fit(OverlayFont::regular, row.label, 0.0115, columns.textX, columns.textRight, 0);
    if (!label.text.isEmpty()) {
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=%5:fontcolor=%6")
                       .arg(fonts.regular, escapeDrawText(label.text), number(columns.textX),
                            fraction(y), label.fontSize, labelColour);
    }

    const QString valueY = fraction(y + 0.026);
    if (row.isHighlighted) {
        // The highlighted value uses the Thai face and falls back to the returned-product text
        // when the row holds no value; it gets a one-pixel border only when no bar lies behind it.
        const auto value = texts.fit(OverlayFont::thai, row.value.value_or(kReturnedProductText),
                                     0.0165, columns.textX, columns.textRight, withBar ? 0 : 1);
        if (!value.text.isEmpty()) {
            filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=%5:fontcolor="
                                      "%6:borderw=%7:bordercolor=black@0.60")
                           .arg(fonts.thai, escapeDrawText(value.text), number(columns.textX),
                                valueY, value.fontSize, highlightText,
                                withBar ? QStringLiteral("0") : QStringLiteral("1"));
        }
    } else if (row.isFinalWeight) {
        // A weight is never cut: the beginning of a number would read as another number.
        const auto value = texts.fit(OverlayFont::bold, row.value.value_or(QString()), 0.0185,
                                     columns.textX, columns.textRight, 1, 1);
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=%5:fontcolor="
                                  "0x75F4A6:borderw=1:bordercolor=black@0.45")
                       .arg(fonts.bold, escapeDrawText(value.text), number(columns.textX), valueY,
                            value.fontSize);
    } else {
        const QString value = row.value.value_or(QStringLiteral("-"));
        // The bold Latin face has no Thai letters: a Thai shop, station or order name would be
        // burned in as empty boxes, so such a value is drawn in the Thai face instead.
        const bool thai = containsThai(value);
        const QString& face = thai ? fonts.thai : fonts.bold;
        const OverlayFont font = thai ? OverlayFont::thai : OverlayFont::bold;
        if (row.isRawValue) {
            // An expansion of ffmpeg's, never cut; sized by what it prints.
            const auto printed =
                texts.fit(font, kClockSample, 0.0165, columns.textX, columns.textRight, 1, 1);
            // The value goes in unescaped so ffmpeg still sees the expansion; only the sample's
            // font size is used, never its text.
            filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=%5:fontcolor="
                                      "white:borderw=1:bordercolor=black@0.45")
                           .arg(face, value, number(columns.textX), valueY, printed.fontSize);
        } else {
            // Like the on-screen preview, a long name or number goes on to a second line before
            // it is cut.
            const auto fitted = texts.fitLines(font, value, 0.0165, columns.textX,
                                               columns.textRight, 1, y + 0.026, y + 0.062);
            for (qsizetype line = 0; line < fitted.lines.size(); ++line) {
                // Later lines are placed by adding whole pixels to the first line's share: with a
                // 22 px step the second line's y becomes h*0.131+22.
                const QString lineY =
                    line == 0 ? valueY : valueY + u'+' + QString::number(line * fitted.lineStepPx);
                filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=%5:"
                                          "fontcolor=white:borderw=1:bordercolor=black@0.45")
                               .arg(face, escapeDrawText(fitted.lines[line]), number(columns.textX),
                                    lineY, fitted.fontSize);
            }
        }
    }
}

// Draws the live-weight tile near the bottom of the sidebar: box from 0.850 of the height, caption
// at 0.865, icon at 0.886 and the weight at 0.888. Its colours depend only on whether a bar is
// shown.
void appendLiveWeightTile(QStringList& filters, const OverlayGeometry& geometry,
                          const SidebarColumns& columns, const OverlayFonts& fonts,
                          const SidebarTexts& texts, const LiveWeightTexts& weights,
                          WeightCommandFile commandFile) {
    const bool withBar = geometry.bar == EvidenceBar::shown;
    if (withBar) {
        const QString box = QStringLiteral("drawbox=x=%1:y=ih*0.850:w=%2:h=ih*0.100")
                                .arg(number(columns.boxX), number(columns.boxWidth));
        filters << box + QStringLiteral(":color=0x133B38@0.98:t=fill")
                << box + QStringLiteral(":color=0x2BD89D@0.98:t=2");
    }
    const QString plain = QStringLiteral("0x8EDCFF");
    const auto icon = texts.fit(OverlayFont::symbol, QStringLiteral("⚖"), 0.027, columns.tileIconX,
                                columns.tileIconRight, 0, 1);
    if (!icon.text.isEmpty()) {
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*0.886:fontsize=%4:fontcolor=%5")
                       .arg(fonts.symbol, escapeDrawText(icon.text), number(columns.tileIconX),
                            icon.fontSize, withBar ? QStringLiteral("0x61F0B4") : plain);
    }
    const auto caption = texts.fit(OverlayFont::bold, QStringLiteral("LIVE WEIGHT"), 0.0115,
                                   columns.tileTextX, columns.textRight, 0);
    if (!caption.text.isEmpty()) {
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*0.865:fontsize=%4:fontcolor=%5")
                       .arg(fonts.bold, escapeDrawText(caption.text), number(columns.tileTextX),
                            caption.fontSize, withBar ? QStringLiteral("0x8DECC2") : plain);
    }
    // Without this filter nothing changes the weight's text over the video, so it stays at
    // weights.initial unless staticFallbackFilters rewrites it.
    if (commandFile == WeightCommandFile::used) {
        filters << kWeightCommandFilter;
    }
    // Sized once for every text the command file puts in, so none of them runs out of the tile.
    std::vector<QString> shown = weights.shown;
    // The candidates are every shown text plus the initial and final weights, duplicates allowed;
    // only their smallest fitted size matters.
    shown.push_back(weights.initial);
    shown.push_back(weights.finalWeight);
    const auto weight = texts.fitWidest(OverlayFont::bold, weights.initial, shown, 0.023,
                                        columns.tileTextX, columns.textRight, 1);
    // The @weight instance name lets staticFallbackFilters find this filter by its prefix and swap
    // its text; the drawn text is weights.initial at the size fitWidest chose.
    filters << QStringLiteral("drawtext@weight=%1:text='%2':x=%3:y=h*0.888:fontsize=%4:"
                              "fontcolor=%5:borderw=1:bordercolor=black@0.45")
                   .arg(fonts.bold, escapeDrawText(weight.text), number(columns.tileTextX),
                        weight.fontSize, withBar ? QStringLiteral("0x6FF0B4") : plain);
}

} // namespace

// An absent order number counts as empty, which holds no Thai letters.
bool needsThaiFace(const EvidenceOverlayRequest& request) {
    return request.isReturnedProduct || containsThai(request.shopName) ||
           containsThai(request.stationName) || containsThai(request.trackingNumber) ||
           containsThai(request.orderNumber.value_or(QString()));
}

// Only the date part, taken in the QDateTime's own time setting, with two-digit day and month.
QString formatOverlayDate(const QDateTime& time) {
    return time.date().toString(QStringLiteral("dd/MM/yyyy"));
}

// The offset is whole seconds since the epoch, the milliseconds divided and truncated: 90500 ms
// gives 90. The expansion's separators are escaped for the filter's options, and the colons of the
// time format carry a deeper escape than those separators.
QString overlayClockExpression(const QDateTime& startedAt) {
    return QStringLiteral("%{pts\\:localtime\\:") +
           QString::number(startedAt.toMSecsSinceEpoch() / 1000) +
           QStringLiteral("\\:%H\\\\\\:%M\\\\\\:%S}");
}

// Each switch adds its rows in a fixed order: shop, station, tracking, order, the returned-product
// status, date and time, then final and live weight. Shop, station and order fall back to "-" when
// blank; the tracking number is used as it stands.
std::vector<SidebarRow> sidebarRows(const EvidenceOverlayRequest& request,
                                    const QString& finalWeightText) {
    std::vector<SidebarRow> rows;
    if (request.overlays.shopName) {
        rows.push_back({QStringLiteral("SHOP"), orDash(request.shopName), QStringLiteral("⌂")});
    }
    if (request.overlays.station) {
        rows.push_back(
            {QStringLiteral("STATION"), orDash(request.stationName), QStringLiteral("⚙")});
    }
    if (request.overlays.tracking) {
        rows.push_back({QStringLiteral("TRACKING"), request.trackingNumber, QStringLiteral("▣")});
    }
    if (request.overlays.order) {
        rows.push_back({QStringLiteral("ORDER"), orDash(request.orderNumber.value_or(QString())),
                        QStringLiteral("◇")});
    }
    // The status row is the only highlighted row; its value is the returned-product text.
    if (request.isReturnedProduct) {
        rows.push_back({.label = QStringLiteral("STATUS"),
                        .value = kReturnedProductText,
                        .icon = QStringLiteral("↩"),
                        .isHighlighted = true});
    }
    if (request.overlays.dateTime) {
        rows.push_back(
            {QStringLiteral("DATE"), formatOverlayDate(request.startedAt), QStringLiteral("▦")});
        // The time row's value is ffmpeg's clock expansion, marked raw so that it is not escaped.
        rows.push_back({.label = QStringLiteral("TIME"),
                        .value = overlayClockExpression(request.startedAt),
                        .icon = QStringLiteral("◷"),
                        .isRawValue = true});
    }
    if (request.overlays.weight) {
        // The weight switch adds two rows: the final weight as a static row, and a live-weight
        // marker with no value that becomes the tile.
        rows.push_back({.label = QStringLiteral("FINAL WEIGHT"),
                        .value = finalWeightText,
                        .icon = QStringLiteral("✓"),
                        .isFinalWeight = true});
        rows.push_back({.label = QStringLiteral("LIVE WEIGHT"),
                        .icon = QStringLiteral("⚖"),
                        .isLiveWeight = true});
    }
    return rows;
}

QStringList buildOverlayFilters(const EvidenceOverlayRequest& request,
                                const OverlayGeometry& geometry, const OverlayFonts& fonts,
                                const OverlayTextMeasure& measure, OverlayLogo logo,
                                const LiveWeightTexts& weights, WeightCommandFile commandFile) {
    const bool withBar = geometry.bar == EvidenceBar::shown;
    const std::int64_t sw = geometry.sidebarWidth;
    QStringList filters;

    // A picture of odd size is first made as large as the even size the geometry counts with;
    // otherwise the crop would reach past it and the encoder would refuse it.
    if (geometry.hasOddSource()) {
        // The picture stays at 0,0, so the added black lands on the right and bottom only.
        filters << QStringLiteral("pad=w=%1:h=%2:x=0:y=0:color=0x000000")
                       .arg(number(geometry.sourceWidth), number(geometry.sourceHeight));
    }
    // A chosen picture shape (canvas) brings the crop and the scale filters of
    // buildAspectCropFilters, in that order.
    if (geometry.canvas) {
        const AspectCropFilters crop =
            buildAspectCropFilters(geometry.canvasHeight, geometry.pictureWidth,
                                   geometry.sourceHeight, geometry.sourceWidth);
        filters << crop.crop << crop.scale;
    }
    if (withBar && !geometry.canvas) {
        // Without a canvas the frame is widened by the sidebar, both sides are rounded up to even
        // and the picture is moved sw pixels right: iw 1280 with sw 301 gives ceil(1581/2)*2 =
        // 1582.
        filters << QStringLiteral("pad=w=ceil((iw+") + number(sw) +
                       QStringLiteral(")/2)*2:h=ceil(ih/2)*2:x=") + number(sw) +
                       QStringLiteral(":y=0:color=0x000000");
    }
    if (withBar && geometry.canvas) {
        // With a canvas the final size is already known, so the pad names it outright and places
        // the picture sw pixels from the left.
        filters << QStringLiteral("pad=w=%1:h=%2:x=%3:y=0:color=0x000000")
                       .arg(number(geometry.canvasWidth), number(geometry.canvasHeight),
                            number(sw));
    }
    if (withBar) {
        // The sidebar is filled black, then a two-pixel divider is drawn over its last two
        // columns, from sw-2.
        filters
            << QStringLiteral("drawbox=x=0:y=0:w=%1:h=ih:color=0x000000:t=fill").arg(number(sw));
        filters << QStringLiteral("drawbox=x=%1:y=0:w=2:h=ih:color=0x20C5C6:t=fill")
                       .arg(number(sw - 2));
    }
    const SidebarColumns columns = sidebarColumns(geometry, logo);
    const SidebarTexts texts(geometry, measure);
    // The product word is fitted between wordX and wordRight, which sidebarColumns works out from
    // the geometry and the logo.
    const auto word = texts.fit(OverlayFont::regular, QStringLiteral("VANTORO"), 0.025,
                                columns.wordX, columns.wordRight, 1);
    if (!word.text.isEmpty()) {
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*0.035:fontsize=%4:"
                                  "fontcolor=0x8ED7FF:borderw=1:bordercolor=black@0.65")
                       .arg(fonts.regular, escapeDrawText(word.text), number(columns.wordX),
                            word.fontSize);
    }

    // Live-weight rows are split off; if any were found the tile is drawn after the static rows,
    // whose count alone sets the spacing.
    const std::vector<SidebarRow> rows = sidebarRows(request, weights.finalWeight);
    std::vector<SidebarRow> staticRows;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(staticRows),
                 [](const SidebarRow& row) { return !row.isLiveWeight; });
    const bool hasLiveWeight = staticRows.size() != rows.size();

    // At most eight static rows exist (shop, station, tracking, order, status, date, time, final
    // weight). With all eight the step tightens: the last row sits at 0.105 + 7 × 0.084 = 0.693
    // and its box ends at 0.755, clear of the tile at 0.850; with seven rows at 0.096 the last
    // sits at 0.681.
    const double step = staticRows.size() < 8 ? 0.096 : 0.084;
    for (std::size_t i = 0; i < staticRows.size(); ++i) {
        appendStaticRow(filters, staticRows[i], 0.105 + static_cast<double>(i) * step, withBar,
                        columns, fonts, texts);
    }
    if (hasLiveWeight) {
        appendLiveWeightTile(filters, geometry, columns, fonts, texts, weights, commandFile);
    }
    // The last filter converts to yuv420p, the same pixel format burnInArguments asks the encoder
    // for.
    filters << QStringLiteral("format=yuv420p");
    return filters;
}

// Drops the sendcmd filter and, in the @weight drawtext only, swaps the first text='initial' for
// text='final', both escaped as buildOverlayFilters escaped them; if that text is not found the
// filter is kept unchanged. The size fitWidest chose already allows for the final weight.
QStringList staticFallbackFilters(const QStringList& filters, const LiveWeightTexts& weights) {
    const QString initialText = QStringLiteral("text='") + escapeDrawText(weights.initial) + u'\'';
    const QString finalText =
        QStringLiteral("text='") + escapeDrawText(weights.finalWeight) + u'\'';
    QStringList result;
    // The loop copies each filter, so the input list is left unchanged.
    for (QString filter : filters) {
        if (filter.startsWith(QStringLiteral("sendcmd=f='"))) {
            continue;
        }
        if (filter.startsWith(QStringLiteral("drawtext@weight="))) {
            const auto at = filter.indexOf(initialText);
            if (at >= 0) {
                filter.replace(at, initialText.size(), finalText);
            }
        }
        result << filter;
    }
    return result;
}

QString logoFilterGraph(const QStringList& filters, const OverlayGeometry& geometry) {
    const LogoPlacement logo = overlayLogoPlacement(geometry);
    const QString side = number(logo.side);
    return QStringLiteral("[0:v]") + filters.join(u',') + QStringLiteral("[bar];[1:v]scale=") +
           side + u':' + side + QStringLiteral("[logo];[bar][logo]overlay=x=") + number(logo.x) +
           QStringLiteral(":y=") + number(logo.y) + QStringLiteral(":eof_action=repeat[v]");
}

QStringList burnInArguments(const QString& inputPath, const QStringList& filters,
                            const std::optional<QString>& logoPath, const OverlayGeometry& geometry,
                            const QString& outputPath) {
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-i"), inputPath};
    if (logoPath) {
        // With a graph the outputs must be mapped: [v] for the video and 0:a? for the camera's
        // audio, where the ? lets a file without audio through.
        arguments << QStringLiteral("-i") << *logoPath << QStringLiteral("-filter_complex")
                  << logoFilterGraph(filters, geometry) << QStringLiteral("-map")
                  << QStringLiteral("[v]") << QStringLiteral("-map") << QStringLiteral("0:a?");
    } else {
        arguments << QStringLiteral("-vf") << filters.join(u',');
    }
    // H.264 at CRF 20 with the veryfast preset. Audio is copied unchanged, +faststart puts the
    // index at the front of the file, and -y overwrites outputPath.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("veryfast") << QStringLiteral("-crf") << QStringLiteral("20")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a")
              << QStringLiteral("copy") << QStringLiteral("-movflags")
              << QStringLiteral("+faststart") << QStringLiteral("-y") << outputPath;
    return arguments;
}
