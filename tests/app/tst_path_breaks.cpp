/*
 * Tests withPathsKeptWhole, which marks file paths inside a message so that wrapping keeps each
 * path in one piece. Inside a path it puts a zero-width space after each "/", a word joiner after
 * each "-", and a no-break space in place of a blank, and it leaves the rest of the text as it is.
 * The data-driven test compares each marked result with the marks drawn as "|", "+" and "_". The
 * layout test wraps a long Thai sentence at many widths and checks that any line starting inside
 * the path starts right after a "/".
 */
#include "app/controls/path_breaks.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>
#include <QTextOption>
#include <QtTest>

#include <algorithm>

namespace {

// The text as written, with the break marks made visible.
QString marked(QString text) {
    // Each mark is drawn as a visible ASCII sign so that the expected strings in the test table
    // stay readable.
    return text.replace(QChar(0x200B), QStringLiteral("|"))
        .replace(QChar(0x2060), QStringLiteral("+"))
        .replace(QChar(0x00A0), QStringLiteral("_"));
}

// Where the lines of `text` start when laid out `widthPx` wide as the labels wrap.
QList<int> lineStarts(const QString& text, const QFont& font, qreal widthPx) {
    QTextLayout layout(text, font);
    QTextOption option;
    // This wrap mode breaks at word boundaries and breaks anywhere only when a word is wider than
    // the line, which is why the layout test never goes narrower than the widest path name.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what lays out the line, so textStart reads the offset where each
        // wrapped line begins.
        line.setLineWidth(widthPx);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

} // namespace

class TestPathBreaks : public QObject {
    Q_OBJECT

private slots:
    void marksOnlyThePaths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a folder after a word")
            << QStringLiteral("พื้นที่ดิสก์เต็ม (โฟลเดอร์ /mnt/second-floor/a b) กรุณาลบ")
            << QStringLiteral("พื้นที่ดิสก์เต็ม (โฟลเดอร์ /|mnt/|second-+floor/|a_b) กรุณาลบ");
        QTest::newRow("blank in a folder that goes on")
            << QStringLiteral("ที่ /home/shop/my videos/2025/TH1.mp4 แล้ว")
            << QStringLiteral("ที่ /|home/|shop/|my_videos/|2025/|TH1.mp4 แล้ว");
        QTest::newRow("a Thai word after the path ends it")
            << QStringLiteral("เขียนไฟล์ลงโฟลเดอร์ /mnt/a-b ไม่ได้ (read-only)")
            << QStringLiteral("เขียนไฟล์ลงโฟลเดอร์ /|mnt/|a-+b ไม่ได้ (read-only)");
        QTest::newRow("two paths")
            << QStringLiteral("/a-1/x, /b-2/y ไม่ได้") << QStringLiteral("/|a-+1/|x, /|b-+2/|y ไม่ได้");
        QTest::newRow("a parenthesis after the path")
            << QStringLiteral("ตำแหน่ง: /v/a b.mp4 (xdg-open: no method available)")
            << QStringLiteral("ตำแหน่ง: /|v/|a_b.mp4 (xdg-open: no method available)");
        QTest::newRow("home folder") << QStringLiteral("ที่ ~/Movies/Vantoro-1 แล้ว")
                                     << QStringLiteral("ที่ ~/|Movies/|Vantoro-+1 แล้ว");
        // The newline ends the path, so "d-e" on the next line gets no word joiner.
        QTest::newRow("the path's line ends it")
            << QStringLiteral("/a/b c\nd-e f") << QStringLiteral("/|a/|b_c\nd-e f");
        // A slash inside a word ("1/2") or standing between blanks does not start a path, so the
        // text comes back unchanged.
        QTest::newRow("no path: a slash inside a word, a lone slash")
            << QStringLiteral("1/2 kg - a / b") << QStringLiteral("1/2 kg - a / b");
    }
    void marksOnlyThePaths() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(marked(withPathsKeptWhole(text)), shown);
    }

    // Laid out as the held line, the failure line and the notices wrap, at every width a line of
    // the path may end only after one of its "/", and the sentence around it still wraps.
    void linesBreakOnlyAfterSlashes() {
        const QString before =
            QStringLiteral("วิดีโอของพัสดุ TH0005555555 ยังรอบันทึก เพราะพื้นที่ดิสก์เต็ม (โฟลเดอร์ ");
        const QString path = QStringLiteral(
            "/media/shop/second-floor-building-b/a-very-long-folder name for videos/2025");
        const QString after = QStringLiteral(") กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่");
        const QString shown = withPathsKeptWhole(before + path + after);
        const QString shownPath = withPathsKeptWhole(path);
        // The path is marked on its own and then found in the marked sentence, so the test relies
        // on both calls marking the path the same way.
        const int pathStart = int(shown.indexOf(shownPath));
        QVERIFY(pathStart > 0);
        const int pathEnd = pathStart + int(shownPath.size());
        QFont font(QStringList{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                               QStringLiteral("Noto Sans Thai"), QStringLiteral("Loma")});
        font.setPixelSize(14);
        // A name wider than the line is broken where it must: the lines start wider than the
        // widest name (with its "/").
        const QFontMetricsF metrics(font);
        qreal widestNamePx = 0;
        // Splitting on "/" also gives an empty first name. Each name is measured with a "/" and
        // its marks added back, so the measured width covers what a line must hold.
        for (const QString& name : path.split(u'/')) {
            widestNamePx =
                std::max(widestNamePx, metrics.horizontalAdvance(withPathsKeptWhole(name + u'/')));
        }
        int breaksInPath = 0;
        // For example, if the widest name is 300.4 px, the widths run 308, 316, up to 636. No name
        // then needs a forced break.
        for (int widthPx = int(widestNamePx) + 8; widthPx <= 640; widthPx += 8) {
            const QList<int> starts = lineStarts(shown, font, widthPx);
            // Each width must still wrap the sentence, so the sentence is never laid out on a
            // single line.
            QVERIFY(starts.size() > 1);
            for (const int start : starts) {
                // A line that starts exactly at pathStart breaks before the path rather than
                // inside it, so it is allowed.
                if (start <= pathStart || start >= pathEnd) {
                    continue;
                }
                ++breaksInPath;
                // The character just before the new line must be the zero-width space that follows
                // a "/". On failure the message shows the first 12 characters of that line with
                // the marks visible.
                QVERIFY2(shown.at(start - 1) == QChar(0x200B),
                         qPrintable(QStringLiteral("%1 px: a line starts with \"%2\"")
                                        .arg(widthPx)
                                        .arg(marked(shown.mid(start, 12)))));
            }
        }
        // At least one width must break inside the path, so the check above is never passed only
        // because it never ran.
        QVERIFY(breaksInPath > 0);
    }
};

QTEST_MAIN(TestPathBreaks)
#include "tst_path_breaks.moc"
