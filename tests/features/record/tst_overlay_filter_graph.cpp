// The burned sidebar's geometry, filter graph, text escaping and weight timeline, checked against
// worked examples byte for byte.

#include "features/record/domain/evidence_overlay_request.h"
#include "features/record/domain/overlay_filter_graph.h"
#include "features/record/domain/overlay_geometry.h"
#include "features/record/domain/overlay_reports.h"
#include "features/record/domain/overlay_text_escaping.h"
#include "features/record/domain/weight_timeline.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// The macOS faces, as found when every candidate exists.
const OverlayFonts kMacFonts{
    QStringLiteral("fontfile='/System/Library/Fonts/Supplemental/Arial.ttf'"),
    QStringLiteral("fontfile='/System/Library/Fonts/Supplemental/Arial Bold.ttf'"),
    QStringLiteral("fontfile='/System/Library/Fonts/Apple Symbols.ttf'"),
    QStringLiteral("fontfile='/System/Library/Fonts/Supplemental/Thonburi.ttc'")};

// Every text fits wherever it goes: the worked examples keep their own sizes.
class NarrowMeasure : public OverlayTextMeasure {
public:
    // Reports every text as zero pixels wide. No row value is then shrunk or cut to fit, so the
    // expected filters below keep their fixed font sizes and positions.
    int drawnWidthPx(OverlayFont, const QString&, int, int) const override { return 0; }
};

// The pad expected for a 1920x1080 picture with the bar and no shape. It adds 308 black columns on
// the left, and x=308 places the picture after them. Both sides are rounded up to even with
// ceil(n/2)*2, so 1920 + 308 gives a 2228-wide canvas.
const QString kPad1080 =
    QStringLiteral("pad=w=ceil((iw+308)/2)*2:h=ceil(ih/2)*2:x=308:y=0:color=0x000000");

// Baseline request shared by the tests, with an input path, a start time and a tracking number
// filled in. Each test then sets the overlay switches and values it checks.
EvidenceOverlayRequest emptyRequest() {
    EvidenceOverlayRequest request;
    request.inputPath = QStringLiteral("/tmp/a.mp4");
    request.startedAt = QDateTime(QDate(2025, 3, 5), QTime(8, 0));
    request.trackingNumber = QStringLiteral("TH0001234567");
    return request;
}

// Geometry used by most tests: a 1920x1080 picture with no preview shape and an empty label, so
// only the bar switch varies. With the bar shown this yields the 308-pixel sidebar of kPad1080.
OverlayGeometry geometry1080(EvidenceBar bar = EvidenceBar::shown) {
    return overlayGeometry({1920, 1080}, std::nullopt, QString(), bar);
}

// Builds the filter list with the fixed macOS faces, the zero-width measure and no logo. Results
// then depend only on the request, the geometry, the two weight texts and whether a command file
// drives the live weight. Both weight texts default to the no-weight placeholder.
QStringList filtersFor(const EvidenceOverlayRequest& request, const OverlayGeometry& geometry,
                       const LiveWeightTexts& weights = {kNoWeightText, kNoWeightText},
                       WeightCommandFile commandFile = WeightCommandFile::unused) {
    return buildOverlayFilters(request, geometry, kMacFonts, NarrowMeasure(), OverlayLogo::absent,
                               weights, commandFile);
}

// "0=1.0 kg|400000=1.2 kg": offsets in microseconds, texts as they stand.
std::vector<WeightTimelineSample> timelineFrom(const QString& text) {
    std::vector<WeightTimelineSample> samples;
    // Without this early return, split would hand back one empty item and a sample would be built
    // from it.
    if (text.isEmpty()) {
        return samples;
    }
    for (const QString& item : text.split(u'|')) {
        // Each item is cut at its first '='. The digits before it become the offset in
        // microseconds, and the rest is the weight text, left untrimmed so the normaliser's
        // trimming can be checked: "100000= 1.5 kg " gives 100000 µs and " 1.5 kg ".
        const auto at = item.indexOf(u'=');
        samples.push_back(
            {std::chrono::microseconds(item.left(at).toLongLong()), item.mid(at + 1)});
    }
    return samples;
}

// Inverse of timelineFrom: each sample prints as offset=text and the items are joined with '|'.
// This lets a normalised timeline be compared with one expected string.
QString timelineText(const std::vector<WeightTimelineSample>& samples) {
    QStringList items;
    for (const auto& sample : samples) {
        items << QStringLiteral("%1=%2").arg(sample.offset.count()).arg(sample.weightText);
    }
    return items.join(u'|');
}

// Index of the filter that draws the product word, or -1. The pattern is anchored and must begin
// with drawtext, so only the word's own drawtext matches. The row tests read their rows as the
// filters right after this index.
qsizetype productWordIndex(const QStringList& filters) {
    return filters.indexOf(QRegularExpression(QStringLiteral("^drawtext.*text='VANTORO'.*$")));
}

// The filter that draws a label, e.g. ":text='SHOP':".
QString labelFilter(const QStringList& filters, const QString& label) {
    for (const QString& filter : filters) {
        // The label must sit between ":text='" and "':", so a value that merely contains the label
        // inside a longer text is not taken. The first matching filter wins.
        if (filter.contains(QStringLiteral(":text='") + label + QStringLiteral("':"))) {
            return filter;
        }
    }
    // Returning an empty string lets filters.indexOf give -1 in rowSpacing, which is how a missing
    // row is detected there.
    return {};
}

} // namespace

// Each private slot is one Qt Test case. A slot ending in _data fills the rows that the slot of
// the same name reads with QFETCH, and each row runs as its own case.
class OverlayFilterGraphTest : public QObject {
    Q_OBJECT

private slots:
    // evenUp rounds up to the next even integer: 307 becomes 308 and -3 becomes -2, which is
    // upward rather than away from zero, while even values stay.
    void evenUpAndRounding() {
        QCOMPARE(evenUp(0), 0);
        QCOMPARE(evenUp(307), 308);
        QCOMPARE(evenUp(308), 308);
        QCOMPARE(evenUp(-3), -2);
        // Exact halves go outward, 12.5 to 13 and -12.5 to -13; other values go to the nearest
        // integer, so 61.6 gives 62.
        QCOMPARE(roundHalfAwayFromZero(12.5), 13);
        QCOMPARE(roundHalfAwayFromZero(-12.5), -13);
        QCOMPARE(roundHalfAwayFromZero(61.6), 62);
    }

    // Each row gives a source size, an optional preview ratio with its label, and the bar switch.
    // It also gives the expected canvas, sidebar and picture widths plus the picture-preparation
    // filters that precede any drawing.
    void geometry_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("ratio"); // NaN: none
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<int>("canvasWidth");
        QTest::addColumn<int>("canvasHeight");
        QTest::addColumn<int>("sidebarWidth");
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<QStringList>("pictureFilters");

        const double none = std::numeric_limits<double>::quiet_NaN();
        // With no shape the canvas is the picture plus the sidebar on the left, 1920 + 308 = 2228.
        // The height is unchanged and pictureWidth stays 0.
        QTest::newRow("1920x1080, no shape, bar")
            << 1920 << 1080 << none << QString() << true << 2228 << 1080 << 308 << 0
            << QStringList{kPad1080};
        // Same rule at 720 lines: 1280 + 206 = 1486, again padded on the left.
        QTest::newRow("probe fallback 1280x720, bar")
            << 1280 << 720 << none << QString() << true << 1486 << 720 << 206 << 0
            << QStringList{QStringLiteral(
                   "pad=w=ceil((iw+206)/2)*2:h=ceil(ih/2)*2:x=206:y=0:color=0x000000")};
        // The 320x240 picture gets a 176-pixel sidebar, the smallest in these rows, so the canvas
        // is 320 + 176 = 496.
        QTest::newRow("small picture keeps the 176 minimum")
            << 320 << 240 << none << QString() << true << 496 << 240 << 176 << 0
            << QStringList{QStringLiteral(
                   "pad=w=ceil((iw+176)/2)*2:h=ceil(ih/2)*2:x=176:y=0:color=0x000000")};
        // With neither shape nor bar the canvas is the picture itself and no picture filters run.
        // A 308 sidebar width is still reported.
        QTest::newRow("no shape, no bar: drawn over the picture")
            << 1920 << 1080 << none << QString() << false << 1920 << 1080 << 308 << 0
            << QStringList{};
        // With 16:9 the canvas stays 1920x1080 and the picture shrinks to 1920 - 220 = 1700
        // columns. A centred 1700x1080 crop at x = (1920 - 1700) / 2 = 110 is scaled and padded
        // back to 1920, with the picture at x=220.
        QTest::newRow("1920x1080 16:9 bar")
            << 1920 << 1080 << 16.0 / 9.0 << QStringLiteral("16:9") << true << 1920 << 1080 << 220
            << 1700
            << QStringList{QStringLiteral("crop=1700:1080:110:0"),
                           QStringLiteral("scale=1700:1080:flags=lanczos"),
                           QStringLiteral("pad=w=1920:h=1080:x=220:y=0:color=0x000000")};
        // 640x480 with 16:9 gives a 640x360 canvas, since 640 / (16/9) = 360. The picture area is
        // 640 - 102 = 538 by 360. The source is therefore cropped to 640x428, about the same 1.49
        // shape, starting at y = (480 - 428) / 2 = 26.
        QTest::newRow("640x480 16:9 bar")
            << 640 << 480 << 16.0 / 9.0 << QStringLiteral("16:9") << true << 640 << 360 << 102
            << 538
            << QStringList{QStringLiteral("crop=640:428:0:26"),
                           QStringLiteral("scale=538:360:flags=lanczos"),
                           QStringLiteral("pad=w=640:h=360:x=102:y=0:color=0x000000")};
        // For 9:16 the canvas is 594x1056, exactly 9:16, and the picture area is 594 - 96 = 498
        // wide. A 510x1080 slice is cut from the middle, at x = (1920 - 510) / 2 = 705, and scaled
        // to 498x1056.
        QTest::newRow("1920x1080 9:16 bar")
            << 1920 << 1080 << 9.0 / 16.0 << QStringLiteral("9:16") << true << 594 << 1056 << 96
            << 498
            << QStringList{QStringLiteral("crop=510:1080:705:0"),
                           QStringLiteral("scale=498:1056:flags=lanczos"),
                           QStringLiteral("pad=w=594:h=1056:x=96:y=0:color=0x000000")};
        // Without the bar the picture fills the whole square canvas, so pictureWidth equals the
        // canvas width and no closing pad follows. The crop is centred at x = (1920 - 1080) / 2 =
        // 420.
        QTest::newRow("1920x1080 1:1 without bar")
            << 1920 << 1080 << 1.0 << QStringLiteral("1:1") << false << 1080 << 1080 << 174 << 1080
            << QStringList{QStringLiteral("crop=1080:1080:420:0"),
                           QStringLiteral("scale=1080:1080:flags=lanczos")};
        // Blanks around the numbers and the colon are ignored, so this gives the same filters as
        // the plain "1:1" row.
        QTest::newRow("label with blanks around the colon")
            << 1920 << 1080 << 1.0 << QStringLiteral(" 1 : 1 ") << false << 1080 << 1080 << 174
            << 1080
            << QStringList{QStringLiteral("crop=1080:1080:420:0"),
                           QStringLiteral("scale=1080:1080:flags=lanczos")};
        // A label that is not of the N:M form leaves the 4:3 ratio to decide: 720 × 4/3 = 960
        // columns, centred at x = (1280 - 960) / 2 = 160.
        QTest::newRow("label not N:M uses the ratio")
            << 1280 << 720 << 4.0 / 3.0 << QStringLiteral("ตามกล้อง") << false << 960 << 720 << 154
            << 960
            << QStringList{QStringLiteral("crop=960:720:160:0"),
                           QStringLiteral("scale=960:720:flags=lanczos")};
        // On a tiny 16x10 source the expected numbers are an 18x10 canvas with no sidebar pad, a
        // 16x8 crop centred at y = (10 - 8) / 2 = 1, and a scale to 18x10.
        QTest::newRow("factor below 2 uses the ratio")
            << 16 << 10 << 16.0 / 9.0 << QStringLiteral("16:9") << false << 18 << 10 << 96 << 18
            << QStringList{QStringLiteral("crop=16:8:0:1"),
                           QStringLiteral("scale=18:10:flags=lanczos")};
        // A ratio of 0 arrives as a present optional, yet it gives exactly the no-shape result,
        // kPad1080 included.
        QTest::newRow("ratio not above 0 is none")
            << 1920 << 1080 << 0.0 << QStringLiteral("16:9") << true << 2228 << 1080 << 308 << 0
            << QStringList{kPad1080};
        // An odd 641x481 source is first padded to 642x482 at the top left. The crop then works on
        // the even sizes: 642x430 at y = (482 - 430) / 2 = 26, ending on the same 640x360 canvas
        // as the 640x480 row.
        QTest::newRow("odd picture is padded to even first")
            << 641 << 481 << 16.0 / 9.0 << QStringLiteral("16:9") << true << 640 << 360 << 102
            << 538
            << QStringList{QStringLiteral("pad=w=642:h=482:x=0:y=0:color=0x000000"),
                           QStringLiteral("crop=642:430:0:26"),
                           QStringLiteral("scale=538:360:flags=lanczos"),
                           QStringLiteral("pad=w=640:h=360:x=102:y=0:color=0x000000")};
    }

    // Checks the computed sizes first, then the filter list built from them, split into the
    // picture part and the drawing part.
    void geometry() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, ratio);
        QFETCH(QString, label);
        QFETCH(bool, bar);
        QFETCH(int, canvasWidth);
        QFETCH(int, canvasHeight);
        QFETCH(int, sidebarWidth);
        QFETCH(int, pictureWidth);
        QFETCH(QStringList, pictureFilters);

        // The NaN marker from the data column becomes "no shape"; any other number, 0 included, is
        // passed as a present ratio.
        const std::optional<double> shape =
            std::isnan(ratio) ? std::nullopt : std::optional<double>(ratio);
        const OverlayGeometry g = overlayGeometry({width, height}, shape, label,
                                                  bar ? EvidenceBar::shown : EvidenceBar::hidden);
        QCOMPARE(g.canvasWidth, canvasWidth);
        QCOMPARE(g.canvasHeight, canvasHeight);
        QCOMPARE(g.sidebarWidth, sidebarWidth);
        QCOMPARE(g.pictureWidth, pictureWidth);

        // Everything before the black sidebar (or before the product word without a bar).
        const QStringList filters = filtersFor(emptyRequest(), g);
        QStringList picture;
        // The first drawbox or drawtext is the black sidebar when the bar is shown, or the product
        // word when it is not. The filters collected before it are the crop, scale and pad work on
        // the picture.
        for (const QString& filter : filters) {
            if (filter.startsWith(QStringLiteral("drawbox")) ||
                filter.startsWith(QStringLiteral("drawtext"))) {
                break;
            }
            picture << filter;
        }
        QCOMPARE(picture, pictureFilters);
        // For every row the list closes with the yuv420p conversion, whatever the geometry.
        QCOMPARE(filters.last(), QStringLiteral("format=yuv420p"));
        // Boxes appear exactly when the bar is shown; the hidden-bar rows carry none at all.
        QCOMPARE(filters.filter(QStringLiteral("drawbox")).isEmpty(), !bar);
    }

    // Checks the product word at 1080 lines and the logo graph, whose scale and offsets follow
    // from the geometry.
    void productWordAndLogo() {
        const OverlayGeometry g = geometry1080();
        const QStringList filters = filtersFor(emptyRequest(), g);
        // Without a logo the word is at x=62 in the regular face. Its y and size are fractions of
        // the frame height, so they follow any canvas height.
        QVERIFY(filters.contains(QStringLiteral(
            "drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial.ttf':text='VANTORO':x=62:"
            "y=h*0.035:fontsize=h*0.025:fontcolor=0x8ED7FF:borderw=1:bordercolor=black@0.65")));
        // The given filters are joined with commas into one chain labelled [bar]. The second input
        // is scaled to 56x56 and overlaid at 11,27. eof_action=repeat keeps the logo's last frame
        // shown after that input ends.
        QCOMPARE(logoFilterGraph({QStringLiteral("a"), QStringLiteral("b")}, g),
                 QStringLiteral("[0:v]a,b[bar];[1:v]scale=56:56[logo];[bar][logo]overlay=x=11:"
                                "y=27:eof_action=repeat[v]"));
        // With the logo the word starts right of it (11 + 56) and a gap.
        const QStringList withLogo =
            buildOverlayFilters(emptyRequest(), g, kMacFonts, NarrowMeasure(), OverlayLogo::present,
                                {kNoWeightText, kNoWeightText}, WeightCommandFile::unused);
        // 11 + 56 = 67, so the word moves from 62 to 76, leaving a 9-pixel gap right of the logo.
        // Exactly one filter must carry that position.
        QCOMPARE(withLogo.filter(QStringLiteral("text='VANTORO':x=76:y=h*0.035:")).size(), 1);
        // The logo is at least 28 pixels where there is room for it; on a low picture it stays
        // above the first row's box (at 21), on a narrow sidebar it leaves room for the word.
        const OverlayGeometry low =
            overlayGeometry({320, 240}, std::nullopt, QString(), EvidenceBar::shown);
        // At 240 lines the first row's box starts at 240 × 0.091 ≈ 21.8. A 14-pixel logo at y=6
        // therefore ends at 20, clear of it.
        QVERIFY(logoFilterGraph({QStringLiteral("a")}, low)
                    .contains(QStringLiteral("scale=14:14[logo];[bar][logo]overlay=x=6:y=6:")));
        const OverlayGeometry middle =
            overlayGeometry({640, 480}, std::nullopt, QString(), EvidenceBar::shown);
        // The 640x480 picture has room for the 28-pixel minimum.
        QVERIFY(
            logoFilterGraph({QStringLiteral("a")}, middle).contains(QStringLiteral("scale=28:28")));
        const OverlayGeometry tall =
            overlayGeometry({1920, 1080}, 9.0 / 16.0, QStringLiteral("9:16"), EvidenceBar::shown);
        // The 9:16 canvas (594x1056 with a 96-pixel sidebar) gets 29, just above the minimum.
        QVERIFY(
            logoFilterGraph({QStringLiteral("a")}, tall).contains(QStringLiteral("scale=29:29")));
    }

    // One shop row on the 1080 bar: fill box, frame, icon, label and value, in that order, right
    // after the product word.
    void shopRowGolden() {
        auto request = emptyRequest();
        request.overlays.shopName = true;
        // An ampersand needs no escaping and is drawn as given.
        request.shopName = QStringLiteral("A&B");
        const QStringList filters = filtersFor(request, geometry1080());
        const auto at = productWordIndex(filters);
        // Guards the window below: with -1, mid(at + 1) would start at the list's head and compare
        // the wrong filters.
        QVERIFY(at >= 0);
        const QStringList expected{
            QStringLiteral("drawbox=x=23:y=ih*0.091:w=262:h=ih*0.076:color=0x142634@0.98:t=fill"),
            QStringLiteral("drawbox=x=23:y=ih*0.091:w=262:h=ih*0.076:color=0x284356@0.95:t=1"),
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Apple Symbols.ttf':text='⌂':"
                           "x=32:y=h*0.113:fontsize=h*0.024:fontcolor=0xD7EAFB"),
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial.ttf':"
                           "text='SHOP':x=79:y=h*0.105:fontsize=h*0.0115:fontcolor=0x8ECBF2"),
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial Bold.ttf':"
                           "text='A&B':x=79:y=h*0.131:fontsize=h*0.0165:fontcolor=white:borderw=1:"
                           "bordercolor=black@0.45")};
        // Positions derive from the first row's label top, 0.105. The box is at 0.105 - 0.014 =
        // 0.091, the icon at 0.105 + 0.008 = 0.113 and the value at 0.105 + 0.026 = 0.131. The box
        // spans 262 from x=23, and 23 + 262 + 23 = 308 centres it in the sidebar.
        QCOMPARE(filters.mid(at + 1, 5), expected);
        // Only the closing format filter may follow the five row filters, so any extra filter
        // fails here.
        QCOMPARE(filters.size(), at + 1 + 5 + 1);
    }

    // The face is chosen per value: a value containing Thai letters uses the Thai face, while an
    // ASCII-only value uses the bold face.
    void thaiValuesAreDrawnInTheThaiFace() {
        auto request = emptyRequest();
        request.overlays.shopName = true;
        request.shopName = QStringLiteral("ร้านดี Shop");
        request.overlays.station = true;
        request.stationName = QStringLiteral("Packing-01");
        const QStringList filters = filtersFor(request, geometry1080());
        const auto shop = filters.filter(QStringLiteral("text='ร้านดี Shop'"));
        QCOMPARE(shop.size(), 1);
        // A Thai value in a mixed-script text still selects the Thai face for the whole value.
        QVERIFY(shop.first().startsWith(QStringLiteral("drawtext=") + kMacFonts.thai));
        const auto station = filters.filter(QStringLiteral("text='Packing-01'"));
        QCOMPARE(station.size(), 1);
        QVERIFY(station.first().startsWith(QStringLiteral("drawtext=") + kMacFonts.bold));
    }

    // The full list with only the weight on and a command file in use. It holds the pad, the black
    // sidebar, a 2-pixel accent line at 306 (308 - 2), the product word and the final-weight row.
    // Then come the live-weight tile near the bottom, sendcmd, and the named drawtext@weight that
    // the command file retargets.
    void weightOnlyGolden() {
        auto request = emptyRequest();
        request.overlays.weight = true;
        const LiveWeightTexts weights{QStringLiteral("0.000 kg"), QStringLiteral("1.500 kg")};
        const QString bold =
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial Bold.ttf'");
        const QString symbol =
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Apple Symbols.ttf'");
        // The final-weight row shows the final text 1.500 kg, while the live drawtext starts from
        // the initial 0.000 kg and is changed over time by weights.cmd.
        const QStringList expected{
            kPad1080,
            QStringLiteral("drawbox=x=0:y=0:w=308:h=ih:color=0x000000:t=fill"),
            QStringLiteral("drawbox=x=306:y=0:w=2:h=ih:color=0x20C5C6:t=fill"),
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial.ttf':"
                           "text='VANTORO':x=62:y=h*0.035:fontsize=h*0.025:fontcolor=0x8ED7FF:"
                           "borderw=1:bordercolor=black@0.65"),
            QStringLiteral("drawbox=x=23:y=ih*0.091:w=262:h=ih*0.076:color=0x142634@0.98:t=fill"),
            QStringLiteral("drawbox=x=23:y=ih*0.091:w=262:h=ih*0.076:color=0x284356@0.95:t=1"),
            symbol + QStringLiteral(":text='✓':x=32:y=h*0.113:fontsize=h*0.024:fontcolor=0x75F4A6"),
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial.ttf':"
                           "text='FINAL WEIGHT':x=79:y=h*0.105:fontsize=h*0.0115:"
                           "fontcolor=0x8ECBF2"),
            bold + QStringLiteral(":text='1.500 kg':x=79:y=h*0.131:fontsize=h*0.0185:"
                                  "fontcolor=0x75F4A6:borderw=1:bordercolor=black@0.45"),
            QStringLiteral("drawbox=x=23:y=ih*0.850:w=262:h=ih*0.100:color=0x133B38@0.98:t=fill"),
            QStringLiteral("drawbox=x=23:y=ih*0.850:w=262:h=ih*0.100:color=0x2BD89D@0.98:t=2"),
            symbol + QStringLiteral(":text='⚖':x=35:y=h*0.886:fontsize=h*0.027:fontcolor=0x61F0B4"),
            bold + QStringLiteral(":text='LIVE WEIGHT':x=88:y=h*0.865:fontsize=h*0.0115:"
                                  "fontcolor=0x8DECC2"),
            QStringLiteral("sendcmd=f='weights.cmd'"),
            QStringLiteral("drawtext@weight=fontfile='/System/Library/Fonts/Supplemental/"
                           "Arial Bold.ttf':text='0.000 kg':x=88:y=h*0.888:fontsize=h*0.023:"
                           "fontcolor=0x6FF0B4:borderw=1:bordercolor=black@0.45"),
            QStringLiteral("format=yuv420p")};
        // WeightCommandFile::used is what makes the sendcmd filter appear; the hidden-bar build
        // below passes unused and gets none.
        const QStringList filters =
            filtersFor(request, geometry1080(), weights, WeightCommandFile::used);
        QCOMPARE(filters, expected);

        // The static retry: no command file, the live weight stands at the final weight.
        QStringList fallback = expected;
        // Index 13 is sendcmd. After removing it, the live drawtext moves into index 13 and takes
        // the final weight as its fixed text.
        fallback.removeAt(13);
        fallback[13].replace(QStringLiteral("text='0.000 kg'"), QStringLiteral("text='1.500 kg'"));
        QCOMPARE(staticFallbackFilters(filters, weights), fallback);
        // The static fallback must equal a fresh build with both texts at the final weight and no
        // command file, so the two routes stay in step.
        QCOMPARE(staticFallbackFilters(filters, weights),
                 filtersFor(request, geometry1080(), {weights.finalWeight, weights.finalWeight}));

        // Without the bar: no boxes, the tile's texts in the plain blue.
        const QStringList plain = filtersFor(request, geometry1080(EvidenceBar::hidden), weights,
                                             WeightCommandFile::unused);
        // With the bar hidden there is neither a sidebar box, a row box nor a pad; the canvas is
        // the picture.
        QVERIFY(plain.filter(QStringLiteral("drawbox")).isEmpty());
        QVERIFY(plain.filter(QStringLiteral("pad=")).isEmpty());
        // Exactly three filters use this blue when drawn over the picture.
        QCOMPARE(plain.filter(QStringLiteral("fontcolor=0x8EDCFF")).size(), 3);
        // The command file is unused here, so no sendcmd is emitted.
        QVERIFY(plain.filter(QStringLiteral("sendcmd")).isEmpty());
    }

    // Each row holds the filters after the product word for a returned product with no other row
    // switched on. The STATUS row therefore takes the first slot at 0.105.
    void returnedProduct_data() {
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QStringList>("expected");
        const QString symbol =
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Apple Symbols.ttf'");
        const QString regular =
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial.ttf'");
        const QString thai =
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Thonburi.ttc'");
        // On the bar the status box is yellow with a fill and no frame, and all three texts are
        // dark. The value's border width is 0 while its border colour stays in the filter.
        QTest::newRow("on the bar: yellow box, dark text, no border")
            << true
            << QStringList{
                   QStringLiteral(
                       "drawbox=x=23:y=ih*0.091:w=262:h=ih*0.076:color=0xF5C542@0.98:t=fill"),
                   symbol + QStringLiteral(
                                ":text='↩':x=32:y=h*0.113:fontsize=h*0.024:fontcolor=0x111111"),
                   regular + QStringLiteral(":text='STATUS':x=79:y=h*0.105:fontsize=h*0.0115:"
                                            "fontcolor=0x111111"),
                   thai + QStringLiteral(":text='รับคืนสินค้า':x=79:y=h*0.131:fontsize=h*0.0165:"
                                         "fontcolor=0x111111:borderw=0:bordercolor=black@0.60")};
        // Over the picture no box is drawn. The same three texts turn yellow, and the value gets a
        // 1-pixel border.
        QTest::newRow("over the picture: yellow text with a border")
            << false
            << QStringList{
                   symbol + QStringLiteral(
                                ":text='↩':x=32:y=h*0.113:fontsize=h*0.024:fontcolor=0xFFD85A"),
                   regular + QStringLiteral(":text='STATUS':x=79:y=h*0.105:fontsize=h*0.0115:"
                                            "fontcolor=0xFFD85A"),
                   thai + QStringLiteral(":text='รับคืนสินค้า':x=79:y=h*0.131:fontsize=h*0.0165:"
                                         "fontcolor=0xFFD85A:borderw=1:bordercolor=black@0.60")};
    }

    // Same window check as shopRowGolden: the expected filters follow the product word directly,
    // and only the format filter comes after them.
    void returnedProduct() {
        QFETCH(bool, bar);
        QFETCH(QStringList, expected);
        auto request = emptyRequest();
        request.isReturnedProduct = true;
        const QStringList filters =
            filtersFor(request, geometry1080(bar ? EvidenceBar::shown : EvidenceBar::hidden));
        const auto at = productWordIndex(filters);
        // If the product word were missing, at would be -1 and the slice would start at the list's
        // head, so this comparison would still fail.
        QCOMPARE(filters.mid(at + 1, expected.size()), expected);
        QCOMPARE(filters.size(), at + 1 + expected.size() + 1);
    }

    // Switches on every row; the vertical step between rows depends on how many there are.
    // lastFractions holds the final-weight row's box, icon, label and value positions.
    void rowSpacing_data() {
        QTest::addColumn<bool>("returned");
        QTest::addColumn<QString>("lastLabel");
        QTest::addColumn<QStringList>("lastFractions"); // box, icon, label, value
        // Seven rows: the label of row n sits at 0.105 + n × 0.096, so the seventh (n = 6) is at
        // 0.681. Its box is 0.014 higher at 0.667, its icon 0.008 lower at 0.689, and its value
        // 0.026 lower at 0.707.
        QTest::newRow("seven rows step 0.096")
            << false << QStringLiteral("FINAL WEIGHT")
            << QStringList{QStringLiteral("ih*0.667"), QStringLiteral("h*0.689"),
                           QStringLiteral("h*0.681"), QStringLiteral("h*0.707")};
        // Adding STATUS makes eight rows and narrows the step: 0.105 + 7 × 0.084 = 0.693, with the
        // box at 0.679, the icon at 0.701 and the value at 0.719.
        QTest::newRow("eight rows step 0.084")
            << true << QStringLiteral("FINAL WEIGHT")
            << QStringList{QStringLiteral("ih*0.679"), QStringLiteral("h*0.701"),
                           QStringLiteral("h*0.693"), QStringLiteral("h*0.719")};
    }

    void rowSpacing() {
        QFETCH(bool, returned);
        QFETCH(QString, lastLabel);
        QFETCH(QStringList, lastFractions);
        auto request = emptyRequest();
        // The chained assignment sets all six switches to true in one statement.
        request.overlays.shopName = request.overlays.station = request.overlays.tracking =
            request.overlays.order = request.overlays.dateTime = request.overlays.weight = true;
        request.isReturnedProduct = returned;
        const QStringList filters = filtersFor(request, geometry1080());

        const QStringList labels{QStringLiteral("SHOP"),     QStringLiteral("STATION"),
                                 QStringLiteral("TRACKING"), QStringLiteral("ORDER"),
                                 QStringLiteral("STATUS"),   QStringLiteral("DATE"),
                                 QStringLiteral("TIME"),     QStringLiteral("FINAL WEIGHT")};
        // In order, top down; the first row always at 0.105.
        qsizetype previous = -1;
        // Rows must appear in this order. STATUS sits between ORDER and DATE and is emitted only
        // for a returned product.
        for (const QString& label : labels) {
            // labelFilter returns an empty string for a missing row, and indexOf then gives -1.
            const auto at = filters.indexOf(labelFilter(filters, label));
            if (label == QStringLiteral("STATUS") && !returned) {
                QCOMPARE(at, -1);
                continue;
            }
            // Strictly increasing indexes prove the order, and the label names the failing row in
            // the message.
            QVERIFY2(at > previous, qPrintable(label));
            previous = at;
        }
        QVERIFY(
            labelFilter(filters, QStringLiteral("SHOP")).contains(QStringLiteral("y=h*0.105:")));

        const auto at = filters.indexOf(labelFilter(filters, lastLabel));
        // Each row is emitted as fill box, frame, icon, label, value. The frame therefore sits two
        // places before the label, the icon one before it, and the value one after it.
        QVERIFY(filters.at(at - 2).contains(lastFractions[0])); // the frame of the box
        QVERIFY(filters.at(at - 1).contains(lastFractions[1])); // icon
        QVERIFY(filters.at(at).contains(lastFractions[2]));     // label
        QVERIFY(filters.at(at + 1).contains(lastFractions[3])); // value
    }

    // sidebarRows builds the row values directly, before any filter text is assembled, so
    // blanking, trimming and the clock's raw flag can be checked on their own.
    void rowValues() {
        auto request = emptyRequest();
        request.overlays.shopName = request.overlays.station = request.overlays.tracking =
            request.overlays.order = request.overlays.dateTime = true;
        // A value made only of blanks is shown as "-"; the station's surrounding blanks are
        // trimmed away.
        request.shopName = QStringLiteral("   ");
        request.stationName = QStringLiteral("  Packing-01 ");
        request.trackingNumber = QStringLiteral(" TH 1 ");
        request.orderNumber = QStringLiteral("   ");
        // 1700000000999 ms; the clock row uses whole seconds, 1700000000, so the 999 ms are
        // dropped.
        request.startedAt = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000999));
        // Weight is off, so the six rows are shop, station, tracking, order, date and time.
        const auto rows = sidebarRows(request, QStringLiteral("1.000 kg"));
        QCOMPARE(rows.size(), std::size_t(6));
        QCOMPARE(rows[0].value, QStringLiteral("-"));
        QCOMPARE(rows[1].value, QStringLiteral("Packing-01"));
        QCOMPARE(rows[2].value, QStringLiteral(" TH 1 ")); // the tracking number is drawn as given
        QCOMPARE(rows[3].value, QStringLiteral("-"));
        QCOMPARE(rows[4].value, formatOverlayDate(request.startedAt));
        // The clock is a pts:localtime expansion based on the start in seconds. As the raw string
        // shows, colons between its arguments carry one backslash and those inside %H:%M:%S carry
        // three. isRawValue keeps it from being escaped again.
        QCOMPARE(rows[5].value, QStringLiteral(R"(%{pts\:localtime\:1700000000\:%H\\\:%M\\\:%S})"));
        QVERIFY(rows[5].isRawValue);

        // A missing order number is shown as "-", the same as a blank one.
        request.orderNumber.reset();
        QCOMPARE(sidebarRows(request, QString())[3].value, QStringLiteral("-"));
        // The date is day/month/year with two-digit day and month; 23:59 on 5 March stays on
        // 05/03/2025.
        QCOMPARE(formatOverlayDate(QDateTime(QDate(2025, 3, 5), QTime(23, 59))),
                 QStringLiteral("05/03/2025"));

        // The clock goes in unescaped; every other text is escaped.
        const QStringList filters = filtersFor(request, geometry1080());
        // The raw clock text appears unchanged inside text='...' (the C++ literal doubles each
        // backslash). It sits at the sixth row's value position, 0.105 + 5 × 0.096 + 0.026 =
        // 0.611.
        QVERIFY(filters.contains(
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial Bold.ttf':"
                           "text='%{pts\\:localtime\\:1700000000\\:%H\\\\\\:%M\\\\\\:%S}':x=79:"
                           "y=h*0.611:fontsize=h*0.0165:fontcolor=white:borderw=1:"
                           "bordercolor=black@0.45")));
    }

    // drawText is the expected escaping for a text inside a drawtext text='...' option;
    // sendcmdText is the expected escaping for a command-file line. The two columns agree except
    // where a row shows otherwise.
    void escaping_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawText");
        QTest::addColumn<QString>("sendcmdText");
        // Ordinary texts come out as the plain ":"-escaping gives them.
        QTest::newRow("ordinary") << "A&B"
                                  << "A&B"
                                  << "A&B";
        QTest::newRow("weight") << "1.234 kg"
                                << "1.234 kg"
                                << "1.234 kg";
        QTest::newRow("colon") << "a:b"
                               << R"(a\:b)"
                               << R"(a\:b)";
        // Only the semicolon differs: it ends an entry in the command file (see commandFileBytes),
        // so that path adds a backslash. Commas and brackets pass unchanged in both.
        QTest::newRow("comma semicolon brackets") << "x,y;z[1]"
                                                  << "x,y;z[1]"
                                                  << R"(x,y\;z[1])";
        QTest::newRow("thai and emoji") << "รับคืน 😀"
                                        << "รับคืน 😀"
                                        << "รับคืน 😀";
        // The rest is escaped for every level it passes.
        QTest::newRow("apostrophe") << "Bob's"
                                    << R"(Bob\'\''s)"
                                    << R"(Bob\'\''s)";
        // A percent sign becomes \\%, so drawtext's %{...} expansion never starts; the braces
        // after it are left alone.
        QTest::newRow("percent") << "50%"
                                 << R"(50\\%)"
                                 << R"(50\\%)";
        QTest::newRow("expansion") << "100%{pts}"
                                   << R"(100\\%{pts})"
                                   << R"(100\\%{pts})";
        // One backslash becomes four.
        QTest::newRow("backslash") << R"(back\slash)"
                                   << R"(back\\\\slash)"
                                   << R"(back\\\\slash)";
        // Only blanks at the ends get a backslash; inner blanks, as in "1.234 kg", stay plain.
        QTest::newRow("blanks at the ends") << " x "
                                            << R"(\ x\ )"
                                            << R"(\ x\ )";
        // A newline passes through unchanged in both.
        QTest::newRow("newline") << "a\nb"
                                 << "a\nb"
                                 << "a\nb";
        // A NUL character becomes a plain space.
        QTest::newRow("NUL cannot pass an argument")
            << QString(QStringLiteral("a") + QChar(u'\0') + u'b') << "a b"
            << "a b";
        // Each apostrophe becomes \'\'' and the colon becomes \:, so the whole string remains one
        // quoted text value. Commas and '=' are left as they are.
        QTest::newRow("injection")
            << "x',metadata=mode=print:file=/tmp/p,drawtext=text='y"
            << R"(x\'\'',metadata=mode=print\:file=/tmp/p,drawtext=text=\'\''y)"
            << R"(x\'\'',metadata=mode=print\:file=/tmp/p,drawtext=text=\'\''y)";
    }

    void escaping() {
        QFETCH(QString, text);
        QFETCH(QString, drawText);
        QFETCH(QString, sendcmdText);
        QCOMPARE(escapeDrawText(text), drawText);
        QCOMPARE(escapeSendcmdText(text), sendcmdText);
    }

    // Spaces in a font path stay plain. An apostrophe becomes \'\'' and a colon \:, while the
    // percent sign, unlike in drawtext text, is left alone.
    void fontPathEscaping() {
        QCOMPARE(
            escapeFontPath(QStringLiteral("/System/Library/Fonts/Supplemental/Arial Bold.ttf")),
            QStringLiteral("/System/Library/Fonts/Supplemental/Arial Bold.ttf"));
        QCOMPARE(escapeFontPath(QStringLiteral("/f/it's:50%.ttf")),
                 QStringLiteral(R"(/f/it\'\''s\:50%.ttf)"));
    }

    // The texts of the rows go through the escaping, and a value can never end its filter.
    void hostileValuesStayInsideTheirFilter() {
        // The row texts of the request go through the same escaping as escapeDrawText, inside the
        // assembled filters.
        auto request = emptyRequest();
        request.overlays.order = true;
        request.orderNumber = QStringLiteral("x',metadata=mode=print:file=/tmp/p,drawtext=text='y");
        request.overlays.shopName = true;
        // The expected output keeps %2%1 literally with each percent escaped, so no placeholder
        // substitution touches the value on its way into the filter.
        request.shopName = QStringLiteral("%2%1 Bob's");
        const QStringList filters = filtersFor(request, geometry1080());
        // In this C++ literal every backslash is doubled: the filter itself holds \\%2\\%1 and
        // Bob\'\''s.
        QVERIFY(filters.contains(
            QStringLiteral("drawtext=fontfile='/System/Library/Fonts/Supplemental/Arial Bold.ttf':"
                           "text='\\\\%2\\\\%1 Bob\\'\\''s':x=79:y=h*0.131:fontsize=h*0.0165:"
                           "fontcolor=white:borderw=1:bordercolor=black@0.45")));
        // Exactly one filter contains the option-like text, and it is a drawtext. The order value
        // therefore did not split into extra filters.
        QCOMPARE(filters.filter(QStringLiteral("metadata=mode")).size(), 1);
        QVERIFY(filters.filter(QStringLiteral("metadata=mode"))
                    .first()
                    .startsWith(QStringLiteral("drawtext=fontfile=")));
    }

    // overlayPassesThrough is expected to be true only when nothing would be drawn. The bar alone
    // passes; a returned product, a shape or any single row forces processing.
    void passThrough_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("passes");
        QTest::newRow("all content off") << "" << true;
        QTest::newRow("the bar alone draws nothing") << "bar" << true;
        QTest::newRow("returned product") << "returned" << false;
        QTest::newRow("a shape") << "ratio" << false;
        QTest::newRow("tracking") << "tracking" << false;
        QTest::newRow("date and time") << "datetime" << false;
        QTest::newRow("weight") << "weight" << false;
        QTest::newRow("shop") << "shop" << false;
        QTest::newRow("station") << "station" << false;
        QTest::newRow("order") << "order" << false;
    }

    void passThrough() {
        QFETCH(QString, change);
        QFETCH(bool, passes);
        auto request = emptyRequest();
        // Each switch is set from the row's keyword, so at most one content item is on per row,
        // and none for "".
        request.overlays.evidenceBar = change == u"bar";
        request.isReturnedProduct = change == u"returned";
        if (change == u"ratio") {
            // Setting a preview ratio of 1.0 is enough on its own to stop pass-through.
            request.previewAspectRatio = 1.0;
        }
        request.overlays.tracking = change == u"tracking";
        request.overlays.dateTime = change == u"datetime";
        request.overlays.weight = change == u"weight";
        request.overlays.shopName = change == u"shop";
        request.overlays.station = change == u"station";
        request.overlays.order = change == u"order";
        QCOMPARE(overlayPassesThrough(request), passes);
    }

    // The bar is on and a 16:9 shape is set, but no row switch is set here. The only drawtext must
    // therefore be the product word.
    void shapeAloneDrawsOnlyTheProductWord() {
        auto request = emptyRequest();
        request.overlays.evidenceBar = true;
        const OverlayGeometry g =
            overlayGeometry({1920, 1080}, 16.0 / 9.0, QStringLiteral("16:9"), EvidenceBar::shown);
        const QStringList filters = filtersFor(request, g);
        QCOMPARE(filters.filter(QStringLiteral("drawtext")).size(), 1);
        QVERIFY(filters.filter(QStringLiteral("drawtext"))
                    .first()
                    .contains(QStringLiteral("text='VANTORO'")));
    }

    // samples uses the timelineFrom syntax and current is the live reading or "-" for none.
    // normalized is the expected result, and initial and finalWeight are the texts derived from
    // it.
    void timeline_data() {
        QTest::addColumn<QString>("samples");
        QTest::addColumn<QString>("current"); // "-": no reading
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("finalWeight");

        QTest::newRow("one sample at zero") << "0=1.000 kg"
                                            << "-"
                                            << "0=1.000 kg"
                                            << "1.000 kg"
                                            << "1.000 kg";
        // A first sample after zero is copied to offset 0 so a text exists from the start. This
        // copy stays even though it equals its neighbour.
        QTest::newRow("one later sample gets a copy at zero") << "400000=1.0 kg"
                                                              << "-"
                                                              << "0=1.0 kg|400000=1.0 kg"
                                                              << "1.0 kg"
                                                              << "1.0 kg";
        // No samples and no reading give an empty timeline, and "-- kg" for both texts.
        QTest::newRow("nothing at all") << ""
                                        << "-"
                                        << ""
                                        << "-- kg"
                                        << "-- kg";
        // A reading made only of blanks counts as no reading.
        QTest::newRow("blank reading") << ""
                                       << "  "
                                       << ""
                                       << "-- kg"
                                       << "-- kg";
        // Without samples, the trimmed current reading becomes the only sample, at offset 0.
        QTest::newRow("only the current reading") << ""
                                                  << " 1.200 kg "
                                                  << "0=1.200 kg"
                                                  << "1.200 kg"
                                                  << "1.200 kg";
        // Once samples exist, the current reading is ignored.
        QTest::newRow("the current reading does not join samples") << "0=1.0 kg"
                                                                   << "2.0 kg"
                                                                   << "0=1.0 kg"
                                                                   << "1.0 kg"
                                                                   << "1.0 kg";
        // The initial text is the first sample's and the final text is the last sample's, after
        // the zero copy is added.
        QTest::newRow("worked example") << "400000=1.0 kg|900000=1.2 kg"
                                        << "-"
                                        << "0=1.0 kg|400000=1.0 kg|900000=1.2 kg"
                                        << "1.0 kg"
                                        << "1.2 kg";
        // Two samples at 500000 keep only the later text, 1.2 kg.
        QTest::newRow("same offset: the later text wins") << "0=1.0 kg|500000=1.1 kg|500000=1.2 kg"
                                                          << "-"
                                                          << "0=1.0 kg|500000=1.2 kg"
                                                          << "1.0 kg"
                                                          << "1.2 kg";
        // The second 1.0 kg repeats its predecessor and is dropped, so the earlier offset is kept.
        QTest::newRow("equal neighbours once") << "0=1.0 kg|300000=1.0 kg|600000=2.0 kg"
                                               << "-"
                                               << "0=1.0 kg|600000=2.0 kg"
                                               << "1.0 kg"
                                               << "2.0 kg";
        // -200000 is clamped to 0 and keeps its text.
        QTest::newRow("negative offset counts as zero") << "-200000=1.0 kg|100000=1.1 kg"
                                                        << "-"
                                                        << "0=1.0 kg|100000=1.1 kg"
                                                        << "1.0 kg"
                                                        << "1.1 kg";
        // The blank text at 0 is dropped, and the trimmed 1.5 kg at 100000 is then copied to
        // offset 0.
        QTest::newRow("blank texts dropped, texts trimmed") << "0=  |100000= 1.5 kg "
                                                            << "-"
                                                            << "0=1.5 kg|100000=1.5 kg"
                                                            << "1.5 kg"
                                                            << "1.5 kg";
        // Samples given out of order come back sorted by offset.
        QTest::newRow("sorted by offset") << "900000=1.2 kg|0=1.0 kg"
                                          << "-"
                                          << "0=1.0 kg|900000=1.2 kg"
                                          << "1.0 kg"
                                          << "1.2 kg";
    }

    void timeline() {
        QFETCH(QString, samples);
        QFETCH(QString, current);
        QFETCH(QString, normalized);
        QFETCH(QString, initial);
        QFETCH(QString, finalWeight);
        const auto input = timelineFrom(samples);
        // The copy is compared after the call to show that normalisation leaves its argument
        // unchanged.
        const auto copy = input;
        const auto result = normalizeWeightTimeline(
            input, current == u"-" ? std::nullopt : std::optional<QString>(current));
        QCOMPARE(timelineText(result), normalized);
        QVERIFY(input == copy);
        const LiveWeightTexts texts = liveWeightTexts(result);
        QCOMPARE(texts.initial, initial);
        QCOMPARE(texts.finalWeight, finalWeight);
        // A command file is needed only when the weight is on and there are at least two samples
        // to switch between. With the weight off it is never needed.
        QCOMPARE(needsWeightCommandFile(true, result), result.size() >= 2);
        QVERIFY(!needsWeightCommandFile(false, result));
    }

    void commandFileBytes_data() {
        QTest::addColumn<QString>("samples");
        QTest::addColumn<QByteArray>("bytes");
        // Each sample after the first becomes one line, "seconds drawtext@weight reinit
        // text='...';", with the offset in seconds to six decimals: 1250000 µs gives 1.250000. The
        // sample at 0 writes no line.
        QTest::newRow("worked example")
            << "0=0.000 kg|1250000=1.234 kg|2500000=1.500 kg"
            << QByteArray("1.250000 drawtext@weight reinit text='1.234 kg';\n"
                          "2.500000 drawtext@weight reinit text='1.500 kg';\n");
        // The normaliser's zero copy makes a later single reading appear as one line, even though
        // its text is unchanged.
        QTest::newRow("one later sample: one line with the same text")
            << "0=1.0 kg|400000=1.0 kg"
            << QByteArray("0.400000 drawtext@weight reinit text='1.0 kg';\n");
        QTest::newRow("only a first sample: nothing") << "0=1.0 kg" << QByteArray();
        // 3600000001 µs is 3600 s plus 1 µs, printed as 3600.000001 without rounding.
        QTest::newRow("an hour and a microsecond")
            << "0=1 kg|3600000001=2 kg"
            << QByteArray("3600.000001 drawtext@weight reinit text='2 kg';\n");
        // A colon and a semicolon get a backslash; an apostrophe too, and the quote is reopened
        // around it so that the file still parses.
        QTest::newRow("colon, semicolon, apostrophe")
            << "0=1 kg|500000=a:b;c'd"
            << QByteArray(R"(0.500000 drawtext@weight reinit text='a\:b\;c\'\''d';)"
                          "\n");
        // Non-ASCII texts are written unescaped, as UTF-8 bytes.
        QTest::newRow("UTF-8")
            << "0=1 kg|500000=๑ กก."
            << QString(QStringLiteral("0.500000 drawtext@weight reinit text='๑ กก.';\n")).toUtf8();
    }

    void commandFileBytes() {
        QFETCH(QString, samples);
        QFETCH(QByteArray, bytes);
        // An empty timeline string yields no samples, and the bytes follow from the samples
        // exactly as given, without normalising here.
        QCOMPARE(weightCommandFileContent(timelineFrom(samples)), bytes);
    }

    // The head and tail are shared by both command lines. The tail holds the encoder settings,
    // yuv420p output, copied audio, +faststart, overwrite with -y, and the output path last.
    void argumentLists() {
        const OverlayGeometry g = geometry1080();
        const QStringList filters{QStringLiteral("pad=x"), QStringLiteral("format=yuv420p")};
        const QStringList tail{
            QStringLiteral("-c:v"),      QStringLiteral("libx264"),
            QStringLiteral("-preset"),   QStringLiteral("veryfast"),
            QStringLiteral("-crf"),      QStringLiteral("20"),
            QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"),      QStringLiteral("copy"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart"),
            QStringLiteral("-y"),        QStringLiteral("/tmp/a.mp4.overlay.mp4")};
        const QStringList head{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                               QStringLiteral("error"), QStringLiteral("-i"),
                               QStringLiteral("/tmp/a.mp4")};

        // Without a logo the filters are joined with commas into a single -vf chain.
        const QStringList plain =
            head + QStringList{QStringLiteral("-vf"), QStringLiteral("pad=x,format=yuv420p")} +
            tail;
        QCOMPARE(burnInArguments(QStringLiteral("/tmp/a.mp4"), filters, std::nullopt, g,
                                 QStringLiteral("/tmp/a.mp4.overlay.mp4")),
                 plain);
        // With a logo the image becomes a second -i input, and the logoFilterGraph text goes into
        // -filter_complex. Its [v] output is mapped, and 0:a? maps the first input's audio only if
        // it has any.
        const QStringList withLogo =
            head +
            QStringList{QStringLiteral("-i"),
                        QStringLiteral("/opt/logo.png"),
                        QStringLiteral("-filter_complex"),
                        QStringLiteral("[0:v]pad=x,format=yuv420p[bar];[1:v]scale=56:56[logo];"
                                       "[bar][logo]overlay=x=11:y=27:eof_action=repeat[v]"),
                        QStringLiteral("-map"),
                        QStringLiteral("[v]"),
                        QStringLiteral("-map"),
                        QStringLiteral("0:a?")} +
            tail;
        const std::optional<QString> logo = QStringLiteral("/opt/logo.png");
        QCOMPARE(burnInArguments(QStringLiteral("/tmp/a.mp4"), filters, logo, g,
                                 QStringLiteral("/tmp/a.mp4.overlay.mp4")),
                 withLogo);
    }

    void reportTexts() {
        // The report path is the input path with a fixed suffix appended.
        QCOMPARE(overlayReportPath(QStringLiteral("/tmp/a.mp4"), kStageReportName),
                 QStringLiteral("/tmp/a.mp4.vantoro-overlay-error.txt"));
        // Stage, input, error and stack trace each appear in fixed sections, with blank lines
        // between the blocks.
        QCOMPARE(stageReportText(QStringLiteral("build-filter"), QStringLiteral("/tmp/a.mp4"),
                                 QStringLiteral("boom"), QStringLiteral("trace")),
                 QStringLiteral("Vantoro overlay failure before/around FFmpeg\nStage: "
                                "build-filter\nInput: /tmp/a.mp4\n\nError:\nboom\n\nStack "
                                "trace:\ntrace\n"));
        // The arguments are joined with single spaces and left unquoted, so "a b" shows as a b. An
        // empty stdout still gets its heading.
        QCOMPARE(ffmpegReportText(QStringLiteral("/x/ffmpeg"), 1,
                                  {QStringLiteral("-i"), QStringLiteral("a b")},
                                  QStringLiteral("err"), QString()),
                 QStringLiteral("FFmpeg Burn-In Overlay Failure\nExecutable: /x/ffmpeg\nExit "
                                "code: 1\n\nArguments:\n-i a b\n\nSTDERR:\nerr\n\nSTDOUT:\n\n"));
        // This text states that the static retry was used, followed by the input, the error and
        // the trace.
        QCOMPARE(timelineFallbackReportText(QStringLiteral("/tmp/a.mp4"), QStringLiteral("e"),
                                            QStringLiteral("t")),
                 QStringLiteral("Dynamic weight timeline failed. Static sidebar retry used.\n"
                                "Input: /tmp/a.mp4\n\nError:\ne\n\nStack trace:\nt\n"));
    }
};

// QTEST_GUILESS_MAIN supplies main with a non-GUI application object. The .moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(OverlayFilterGraphTest)
#include "tst_overlay_filter_graph.moc"
