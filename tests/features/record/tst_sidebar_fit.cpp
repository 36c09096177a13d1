// The burned sidebar's texts measured with the faces the burn-in really uses: at every picture
// size the camera offers and every picture shape, with the longest texts a station meets, each
// text ends inside its box, the icons clear of the labels and the logo clear of the product word.

#include "features/record/data/freetype_text_measure.h"
#include "features/record/data/overlay_fonts.h"
#include "features/record/domain/evidence_overlay_request.h"
#include "features/record/domain/overlay_filter_graph.h"
#include "features/record/domain/overlay_geometry.h"
#include "features/record/domain/sidebar_layout.h"
#include "features/settings/domain/camera_configuration.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <map>

namespace {

// Each letter as wide as 0.6 of its size, kerning and ink aside: enough to follow the fitting.
class EvenMeasure : public OverlayTextMeasure {
public:
    // Width is 0.6 of the size for each UTF-16 unit, rounded up, plus the border. "ABCDEFGHIJ" at
    // 20 px gives ceil(0.6 × 20 × 10) = 120. Each Thai mark is its own unit, so "ที่" counts as
    // three widths.
    int drawnWidthPx(OverlayFont, const QString& text, int pixelSize, int borderPx) const override {
        return static_cast<int>(std::ceil(0.6 * pixelSize * text.size())) + borderPx;
    }
};

// These four are the longest values the fitting must handle. The burn test that checks the picture
// stays untouched sets the same strings.
const QString kLongShop = QStringLiteral("Shop Name Very Long Station Test 1234567"); // 40
const QString kLongStation = QStringLiteral("สถานีแพ็คสินค้าชั้นสองอาคารบีโซนตะวันออก");
const QString kLongTracking = QStringLiteral("TH12345678901234567890123456WX");     // 30
const QString kLongOrder = QStringLiteral("ORD-2025-03-05-WWWWWWWWWW-MMMMMMMMMMM"); // 36

// Builds a request that turns on the returned-product flag and all six text overlays, so every
// sidebar row is drawn. The evidence bar is not set here; each test row picks it through the
// geometry instead.
EvidenceOverlayRequest longestRequest() {
    EvidenceOverlayRequest request;
    request.inputPath = QStringLiteral("/tmp/a.mp4");
    request.isReturnedProduct = true;
    request.shopName = kLongShop;
    request.stationName = kLongStation;
    request.trackingNumber = kLongTracking;
    request.orderNumber = kLongOrder;
    request.startedAt = QDateTime(QDate(2025, 3, 5), QTime(8, 0));
    // One chained assignment sets all six flags at once. `evidenceBar` keeps its default.
    request.overlays.dateTime = request.overlays.order = request.overlays.shopName =
        request.overlays.station = request.overlays.tracking = request.overlays.weight = true;
    return request;
}

// One parsed drawtext filter. The font argument is kept exactly as written so `fontOf` can match
// it. `text` has its escaping undone. `pixelSize` is resolved against the canvas height, and
// `borderPx` is 0 or 1, as the measurer expects.
struct DrawnText {
    QString fontArgument;
    QString text;
    std::int64_t x = 0;
    int pixelSize = 0;
    int borderPx = 0;
};

// The texts the filters draw, as drawtext reads them: the texts of these tests hold no character
// that the escaping changes but ":".
std::vector<DrawnText> drawnTexts(const QStringList& filters, std::int64_t canvasHeight) {
    // Compiled once. It accepts plain drawtext and the `@weight` instance, and needs `fontfile=`,
    // a numeric `x` and a `fontsize`. The text capture is greedy up to the last `':x=` followed by
    // digits. Filters with a `font=` argument or a computed `x` do not match and are not checked.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^drawtext(?:@weight)?=(fontfile='[^']*'):text='(.*)':x=(\d+):y=[^:]*:fontsize=([^:]+):)"));
    std::vector<DrawnText> texts;
    for (const QString& filter : filters) {
        const auto match = pattern.match(filter);
        // Any filter that is not such a drawtext, such as the scaling, padding or boxes, is
        // skipped.
        if (!match.hasMatch()) {
            continue;
        }
        DrawnText drawn;
        drawn.fontArgument = match.captured(1);
        drawn.text = match.captured(2);
        // `\:` is the only escape these texts carry, so this one replacement gives back the drawn
        // text.
        drawn.text.replace(QStringLiteral("\\:"), QStringLiteral(":"));
        // A text starting with a pts expansion is measured as eight characters in the form
        // 00:00:00.
        if (drawn.text.startsWith(QStringLiteral("%{pts"))) {
            drawn.text = QStringLiteral("00:00:00");
        }
        drawn.x = match.captured(3).toLongLong();
        const QString size = match.captured(4);
        // The size is either a whole number or `h*factor` of the canvas height. For example,
        // `h*0.05` on a 1080-pixel canvas is 54 after rounding half away from zero.
        drawn.pixelSize = size.startsWith(QStringLiteral("h*"))
                              ? static_cast<int>(roundHalfAwayFromZero(
                                    size.mid(2).toDouble() * static_cast<double>(canvasHeight)))
                              : size.toInt();
        // A `borderw=1` adds one pixel to the measured width. Any other border is counted as none.
        drawn.borderPx = filter.contains(QStringLiteral(":borderw=1:")) ? 1 : 0;
        texts.push_back(drawn);
    }
    return texts;
}

} // namespace

class SidebarFitTest : public QObject {
    Q_OBJECT

private:
    // The faces found through fontconfig, keyed by font. The filter arguments and the measured
    // files both come from here, so the filters and the measurement use the same face.
    std::map<OverlayFont, OverlayFace> faces_;
    // The four filter arguments in the order regular, bold, symbol, thai, handed to
    // `buildOverlayFilters`.
    OverlayFonts fonts_;
    std::unique_ptr<FreeTypeTextMeasure> measure_;

    // Maps a drawn font argument back to its font by checking regular, bold and thai in that
    // order. Anything else is treated as symbol. If the symbol face shares an argument with one of
    // the three, its texts are classed under that font and checked as box texts.
    OverlayFont fontOf(const QString& argument) const {
        for (const OverlayFont font :
             {OverlayFont::regular, OverlayFont::bold, OverlayFont::thai}) {
            if (faces_.at(font).filterArgument == argument) {
                return font;
            }
        }
        return OverlayFont::symbol;
    }

private slots:
    // Any face without a file fails the whole case, because the FreeType measure needs real files.
    void initTestCase() {
        FontconfigOverlayFontResolver resolver;
        for (const OverlayFont font :
             {OverlayFont::regular, OverlayFont::bold, OverlayFont::symbol, OverlayFont::thai}) {
            // `await` runs the coroutine to completion before the loop goes on.
            faces_[font] = await(resolver.face(font));
            QVERIFY2(!faces_[font].file.isEmpty(), "the burn-in's faces are installed");
        }
        fonts_ = {
            faces_[OverlayFont::regular].filterArgument, faces_[OverlayFont::bold].filterArgument,
            faces_[OverlayFont::symbol].filterArgument, faces_[OverlayFont::thai].filterArgument};
        std::map<OverlayFont, QString> files;
        for (const auto& [font, face] : faces_) {
            files[font] = face.file;
        }
        // The measurer is built last, from the same files that gave the filter arguments.
        measure_ = std::make_unique<FreeTypeTextMeasure>(files);
    }

    // Every row uses `EvenMeasure`, so each width can be worked out by hand. `heightPx` matters
    // only when `maxLines` is above 1.
    void fitting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("widthPx");
        QTest::addColumn<int>("nominalPx");
        QTest::addColumn<int>("smallestPx");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("heightPx");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("pixelSize");
        // 10 letters at 20 px take 120 px.
        QTest::newRow("fits at its own size")
            << "ABCDEFGHIJ" << 120 << 20 << 8 << 1 << 0 << QStringList{"ABCDEFGHIJ"} << 20;
        // 60 px for 10 letters allows 0.6 × p × 10 ≤ 60, so the size drops from 20 to 10.
        QTest::newRow("shrunk") << "ABCDEFGHIJ" << 60 << 20 << 8 << 1 << 0
                                << QStringList{"ABCDEFGHIJ"} << 10;
        // At 8 px a letter takes 4.8 px: 12 letters and the mark in 63 px.
        QTest::newRow("cut below the smallest size")
            << "ABCDEFGHIJKLMNOPQRSTUVWXYZ" << 63 << 20 << 8 << 1 << 0
            << QStringList{"ABCDEFGHIJKL…"} << 8;
        // The twelfth unit is a blank. The cut keeps 11 letters and the mark and drops the blank
        // before the mark.
        QTest::newRow("no blank before the mark") << "ABCDEFGHIJK LMNOPQRSTUVWXYZ" << 63 << 20 << 8
                                                  << 1 << 0 << QStringList{"ABCDEFGHIJK…"} << 8;
        // Nominal 5 is below the smallest size 8, yet it stays 5. At 3 px a letter, 8 letters and
        // the mark take 27 px of the 29, while 10 letters would take 30.
        QTest::newRow("a small nominal size is never shrunk")
            << "ABCDEFGHIJ" << 29 << 5 << 8 << 1 << 0 << QStringList{"ABCDEFGH…"} << 5;
        // Two lines at 8 px: 13 letters take 62.4 px, which rounds up to 63. The second line holds
        // 12 letters and the mark, and the last five letters are dropped.
        QTest::newRow("a second line before a cut")
            << "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123" << 63 << 20 << 8 << 2 << 40
            << QStringList{"ABCDEFGHIJKLM", "NOPQRSTUVWXY…"} << 8;
        // Height allows two lines, but one line at 10 px (60 px) fits the 63 px width, so a single
        // shrunk line wins.
        QTest::newRow("one line shrunk rather than two")
            << "ABCDEFGHIJ" << 63 << 20 << 8 << 2 << 100 << QStringList{"ABCDEFGHIJ"} << 10;
        // Rather than a cut, two lines as large as they fit: 10 px (6 px a letter, 10 letters a
        // line), which need 13 + 12.5 px of height.
        QTest::newRow("two lines rather than a cut")
            << "ABCDEFGHIJ KLMNOPQRS" << 63 << 20 << 8 << 2 << 26
            << QStringList{"ABCDEFGHIJ", "KLMNOPQRS"} << 10;
        // 15 px of height cannot hold the two 10 px lines, so one 8 px line is cut. "ABCDEFGHIJ K"
        // plus the mark is 13 units, or 63 px.
        QTest::newRow("no height for a second line") << "ABCDEFGHIJ KLMNOPQRS" << 63 << 20 << 8 << 2
                                                     << 15 << QStringList{"ABCDEFGHIJ K…"} << 8;
        // A Thai letter keeps its marks: "ที่" is one letter of three characters.
        QTest::newRow("Thai marks stay with their letter")
            << "ABCDEFGHIJที่XYZ" << 63 << 20 << 8 << 1 << 0 << QStringList{"ABCDEFGHIJ…"} << 8;
        // At 8 px the mark alone takes ceil(4.8) = 5 px, more than the 2 px width. No line is
        // returned, while the size still reads 8.
        QTest::newRow("nothing fits") << "ABC" << 2 << 20 << 8 << 1 << 0 << QStringList{} << 8;
    }

    void fitting() {
        QFETCH(QString, text);
        QFETCH(int, widthPx);
        QFETCH(int, nominalPx);
        QFETCH(int, smallestPx);
        QFETCH(int, maxLines);
        QFETCH(int, heightPx);
        QFETCH(QStringList, lines);
        QFETCH(int, pixelSize);
        // `heightPx` of 0 appears only in the one-line rows.
        const TextRoom room{.widthPx = widthPx,
                            .nominalPx = nominalPx,
                            .smallestPx = smallestPx,
                            .heightPx = heightPx};
        // The font is passed through. `EvenMeasure` ignores it.
        const FittedLines fitted =
            fitOverlayTextLines(EvenMeasure(), OverlayFont::bold, text, room, maxLines);
        QCOMPARE(fitted.lines, lines);
        QCOMPARE(fitted.pixelSize, pixelSize);
    }

    // The real faces: drawtext's advances are whole pixels and hinting widens small sizes.
    void measuresAsDrawtext() {
        // 11 characters at 25 px in the real bold face. A range is checked rather than a number,
        // because the exact width depends on the installed face's advances.
        const int wide =
            measure_->drawnWidthPx(OverlayFont::bold, QStringLiteral("9999.999 kg"), 25, 1);
        QVERIFY2(wide > 150 && wide < 200, qPrintable(QString::number(wide)));
        // The border adds its width; a face that cannot be read counts each letter a full size.
        QCOMPARE(measure_->drawnWidthPx(OverlayFont::bold, QStringLiteral("AB"), 20, 1),
                 measure_->drawnWidthPx(OverlayFont::bold, QStringLiteral("AB"), 20, 0) + 1);
        // An empty file path for bold makes this measurer unable to read the face.
        const FreeTypeTextMeasure unknown({{OverlayFont::bold, QString()}});
        QCOMPARE(unknown.drawnWidthPx(OverlayFont::bold, QStringLiteral("ABC"), 10, 1), 32);
    }

    // Six picture sizes, including a tall 1080x1920, times every preview shape, times bar and no
    // bar, give one row each.
    void everyTextStaysInItsBox_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("bar");
        const QList<QSize> sizes{{320, 240},   {640, 480},   {1280, 720},
                                 {1920, 1080}, {3840, 2160}, {1080, 1920}};
        for (const QSize& size : sizes) {
            // The shape index is later cast to `PreviewAspectRatio`, so it relies on the names
            // table following the enum's order.
            for (std::size_t shape = 0; shape < kPreviewAspectRatioNames.size(); ++shape) {
                for (const bool bar : {true, false}) {
                    const QString name = QStringLiteral("%1x%2 %3 %4")
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(QLatin1String(kPreviewAspectRatioNames[shape]))
                                             .arg(bar ? "bar" : "no bar");
                    QTest::newRow(qPrintable(name)) << size << int(shape) << bar;
                }
            }
        }
    }

    void everyTextStaysInItsBox() {
        QFETCH(QSize, picture);
        QFETCH(int, shape);
        QFETCH(bool, bar);
        const auto ratio = static_cast<PreviewAspectRatio>(shape);
        // The same geometry the burn would use, built from the picture size, the shape's value and
        // label, and the bar choice.
        const OverlayGeometry geometry = overlayGeometry(
            {picture.width(), picture.height()}, previewAspectRatioValue(ratio),
            previewAspectRatioLabel(ratio), bar ? EvidenceBar::shown : EvidenceBar::hidden);
        // The timeline includes "9999.999 kg", the widest weight, so the weight tile is fitted
        // against it.
        const LiveWeightTexts weights{
            QStringLiteral("0.000 kg"),
            QStringLiteral("12.5 kg"),
            {QStringLiteral("0.000 kg"), QStringLiteral("9999.999 kg"), QStringLiteral("12.5 kg")}};
        // Filters are built with the real measurer and the logo present. The command-file weight
        // path is used, as in a dynamic burn.
        const QStringList filters =
            buildOverlayFilters(longestRequest(), geometry, fonts_, *measure_, OverlayLogo::present,
                                weights, WeightCommandFile::used);
        // Gives the status box's left edge and width, and the columns where row texts and tile
        // texts start.
        const SidebarColumns columns = sidebarColumns(geometry, OverlayLogo::present);
        const std::int64_t boxRight = columns.boxX + columns.boxWidth;

        const std::vector<DrawnText> texts = drawnTexts(filters, geometry.canvasHeight);
        // Eight rows of three, the product word and the tile's three.
        QVERIFY(texts.size() >= 28);
        bool sawWord = false;
        for (const DrawnText& drawn : texts) {
            const OverlayFont font = fontOf(drawn.fontArgument);
            const int width =
                measure_->drawnWidthPx(font, drawn.text, drawn.pixelSize, drawn.borderPx);
            // Each text's right edge as FreeType measures it in the face the filter names.
            const std::int64_t right = drawn.x + width;
            const QString what = QStringLiteral("'%1' at %2, %3 px, ends at %4")
                                     .arg(drawn.text)
                                     .arg(drawn.x)
                                     .arg(drawn.pixelSize)
                                     .arg(right);
            // A size that rounds to zero would draw nothing or fail in drawtext.
            QVERIFY2(drawn.pixelSize >= 1, qPrintable(what));
            // The product word starts with these letters. It must clear both the logo on its left
            // and the accent line on its right.
            if (drawn.text.startsWith(QStringLiteral("VANT"))) {
                sawWord = true;
                // Clear of the accent line, and right of the logo.
                QVERIFY2(right <= geometry.sidebarWidth - (bar ? 2 : 0), qPrintable(what));
                const LogoPlacement logo = overlayLogoPlacement(geometry);
                QVERIFY2(logo.x + logo.side <= drawn.x, qPrintable(what));
                // The logo must end above 0.091 of the canvas height. For example, 0.091 × 1080 =
                // 98.28, floored to 98.
                QVERIFY(logo.y + logo.side <=
                        std::floor(0.091 * static_cast<double>(geometry.canvasHeight)));
            } else if (font == OverlayFont::symbol) {
                // An icon ends before the texts beside it start.
                const std::int64_t clear =
                    drawn.text == QStringLiteral("⚖") ? columns.tileTextX : columns.textX;
                QVERIFY2(right <= clear, qPrintable(what));
            } else {
                // Inside the box, clear of its frame.
                QVERIFY2(right <= boxRight - 2, qPrintable(what));
            }
            // Weights are shrunk, never cut.
            if (drawn.text.contains(QStringLiteral("kg"))) {
                // `kTextCutMark` is the mark the fitting appends when it cuts.
                QVERIFY2(!drawn.text.contains(kTextCutMark), qPrintable(what));
            }
        }
        // Fails if no drawn text started with the product word, because then the logo and word
        // checks above never ran.
        QVERIFY(sawWord);
    }
};

QTEST_GUILESS_MAIN(SidebarFitTest)
#include "tst_sidebar_fit.moc"
