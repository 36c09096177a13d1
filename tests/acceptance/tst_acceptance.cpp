#include "support/drawn_pixels.h"
#include "support/raw_sqlite.h"

#include "features/navigation/presentation/stray_scan_texts.h"
#include "features/record/presentation/record_screen_texts.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>

namespace {

QStringList filesUnder(const QString& folder, const QStringList& patterns) {
    QStringList found;
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

// The recording the camera is writing: the first of the work folder with something in it; empty
// when there is none.
QString liveRecording(const QString& work) {
    for (const QString& file : filesUnder(work, {QStringLiteral("*.recording.mp4")})) {
        if (QFileInfo(file).size() > 0) {
            return file;
        }
    }
    return {};
}

// The program's own processes: its children, their children, and so on.
QStringList childCommands(qint64 pid) {
    QStringList commands;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (child.trimmed().isEmpty()) {
                continue;
            }
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
            if (comm.open(QIODevice::ReadOnly)) {
                commands << QString::fromLatin1(comm.readAll().trimmed());
            }
            commands << childCommands(child.trimmed().toLongLong());
        }
    }
    return commands;
}

// The whole screen from an X window dump; a null image when the dump cannot be read.
QImage screenImage(const QProcessEnvironment& environment) {
    QProcess dump;
    dump.setProcessEnvironment(environment);
    dump.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!dump.waitForFinished(30'000) || dump.exitCode() != 0) {
        return {};
    }
    const QByteArray data = dump.readAllStandardOutput();
    auto field = [&data](int index) -> quint32 {
        return data.size() < (index + 1) * 4
                   ? 0
                   : qFromBigEndian<quint32>(data.constData() + index * 4);
    };
    const quint32 headerSize = field(0);
    const int width = int(field(4));
    const int height = int(field(5));
    const quint32 byteOrder = field(7);
    const quint32 bytesPerLine = field(12);
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(field(19)) * 12;
    // Four bytes a pixel, or three while a window of another depth is shown (the second copy's
    // message box).
    const int bytesPerPixel = int(field(11)) / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) ||
        bytesPerLine < quint32(width * bytesPerPixel) ||
        pixels + qsizetype(height) * bytesPerLine > data.size()) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uchar*>(data.constData() + pixels + qsizetype(y) * bytesPerLine);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The usual dump (four bytes a pixel, least significant first) is the image's own layout
        // but for the unused top byte: taken a line at a time, as the screen is read many times.
        if (bytesPerPixel == 4 && byteOrder == 0 && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(line, row, size_t(width) * 4);
            for (int x = 0; x < width; ++x) {
                line[x] |= 0xFF000000;
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            quint32 pixel = 0;
            for (int byte = 0; byte < bytesPerPixel; ++byte) {
                const int shift = 8 * (byteOrder == 0 ? byte : bytesPerPixel - 1 - byte);
                pixel |= quint32(row[x * bytesPerPixel + byte]) << shift;
            }
            line[x] = 0xFF000000 | (pixel & 0xFFFFFF);
        }
    }
    return image;
}

// The notice bar in the bottom band of the window: its dark fill (drawn undimmed, above any
// dialog) and the light text on it. The number of white pixels inside the bar, or 0 when no
// bar is shown.
int noticeTextPixels(const QImage& screen, const QRect& window) {
    const QRgb barColour = qRgb(0x32, 0x32, 0x32);
    const QRect band =
        QRect(window.left(), window.bottom() - 119, window.width(), 120).intersected(screen.rect());
    QRect bar;
    int fill = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (screen.pixel(x, y) == barColour) {
                bar |= QRect(x, y, 1, 1);
                ++fill;
            }
        }
    }
    if (fill < 5000) {
        return 0;
    }
    int text = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        for (int x = bar.left(); x <= bar.right(); ++x) {
            const QRgb pixel = screen.pixel(x, y);
            text += qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel))) >= 230 ? 1 : 0;
        }
    }
    return text;
}

// The share (0 to 1) of the pixels of an area for which `counts` holds; 0 when the area lies
// outside the picture.
double shareWhere(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& counts) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty()) {
        return 0;
    }
    qint64 counted = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            counted += counts(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return double(counted) / (qint64(inside.width()) * inside.height());
}

// The share (0 to 1) of the pixels of an area that are nearly white.
double shareOfWhite(const QImage& image, const QRect& area) {
    return shareWhere(image, area, [](QRgb pixel) {
        return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245;
    });
}

// Colours of the program's light theme that tell its screens apart.
const QColor kAccent(0x00, 0x56, 0xD2);         // a focused field's line, filled buttons
const QColor kCurrentEntry(0xDA, 0xE2, 0xFF);   // the current screen's sidebar entry
const QColor kSidebarDivider(0xD8, 0xE1, 0xEC); // the line right of the sidebar
const QColor kCameraPreview(0x0B, 0x12, 0x20);  // the record screen's preview, camera off
constexpr int kSidebarSpacing = 6;              // between the sidebar's entries

// Whether an area of the light screens is dimmed, as under a modal dialog.
bool isDimmed(const QImage& image, const QRect& area) {
    return shareWhere(image, area,
                      [](QRgb pixel) { return QColor::fromRgb(pixel).lightness() < 128; }) > 0.9;
}

// Material's red, as the delete marks draw it (their edges blended).
bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 120 && qBlue(pixel) < 110;
}

// Text, glyphs and marks on the light screens: dark or red.
bool isInk(QRgb pixel) {
    return QColor::fromRgb(pixel).lightness() < 128 || isRed(pixel);
}

// The smallest rectangle around the pixels of an area that have exactly this colour; invalid when
// none has.
QRect extentOfColour(const QImage& image, const QRect& area, const QColor& colour) {
    const QRect inside = area.intersected(image.rect());
    QRect extent;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF)) {
                extent |= QRect(x, y, 1, 1);
            }
        }
    }
    return extent;
}

// Whether an area shows a text field with the keyboard focus: Material draws its line in the
// accent colour and two pixels high, where an unfocused field's line is grey and a filled
// button's accent is far taller.
bool showsFocusedField(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    int lineRows = 0;
    for (int y = inside.top(); y <= inside.bottom() + 1; ++y) {
        const QRect row(inside.left(), y, inside.width(), 1);
        if (y <= inside.bottom() && shareOfColour(image, row, kAccent) * inside.width() >= 150) {
            ++lineRows;
            continue;
        }
        if (lineRows >= 1 && lineRows <= 3) {
            return true;
        }
        lineRows = 0;
    }
    return false;
}

// The frame around a signed-in user's screens, as drawn: the sidebar left of its divider line, the
// page right of it and the current screen's entry in the sidebar. Parts not drawn (before the
// sign-in, or dimmed under a dialog) are invalid.
struct Frame {
    QRect sidebar;
    QRect page;
    QRect currentEntry;
};

Frame frameOf(const QImage& screen, const QRect& window) {
    Frame frame;
    for (int x = window.left(); x < window.center().x(); ++x) {
        if (shareOfColour(screen, QRect(x, window.top(), 1, window.height()), kSidebarDivider) >
            0.9) {
            frame.sidebar = QRect(window.left(), window.top(), x - window.left(), window.height());
            frame.page = QRect(x + 1, window.top(), window.right() - x, window.height());
            frame.currentEntry = extentOfColour(screen, frame.sidebar, kCurrentEntry);
            break;
        }
    }
    return frame;
}

// The record screen, idle: its current entry in the sidebar, its camera preview (dark while the
// camera is off) and the tracking number field ready for the scanner.
bool showsIdleRecordScreen(const QImage& screen, const Frame& frame) {
    return frame.currentEntry.isValid() &&
           shareOfColour(screen, frame.page, kCameraPreview) > 0.3 &&
           showsFocusedField(screen, frame.page);
}

// The delete marks of the recordings' cards, top to bottom: each card draws one small red mark
// at the right of its row.
QList<QRect> deleteMarks(const QImage& screen, const QRect& area) {
    const QRect inside = area.intersected(screen.rect());
    QList<QRect> marks;
    QRect mark;
    for (int y = inside.top(); y <= inside.bottom() + 1; ++y) {
        QRect row;
        for (int x = inside.left(); y <= inside.bottom() && x <= inside.right(); ++x) {
            if (isRed(screen.pixel(x, y))) {
                row |= QRect(x, y, 1, 1);
            }
        }
        if (row.isValid()) {
            mark |= row;
        } else if (mark.isValid() && (y > mark.bottom() + 3 || y > inside.bottom())) {
            if (mark.width() < 40 && mark.height() < 40) {
                marks << mark;
            }
            mark = {};
        }
    }
    return marks;
}

// The centres of the glyphs drawn across a row of the screen, left to right (a card's buttons
// show one glyph each, far apart).
QList<QPoint> glyphsAcross(const QImage& screen, const QRect& row) {
    const QRect inside = row.intersected(screen.rect());
    QList<QPoint> glyphs;
    int first = -1;
    int last = -1;
    for (int x = inside.left(); x <= inside.right() + 1; ++x) {
        const bool ink = x <= inside.right() &&
                         shareWhere(screen, QRect(x, inside.top(), 1, inside.height()), isInk) > 0;
        if (ink) {
            first = first < 0 ? x : first;
            last = x;
        } else if (first >= 0 && (x > last + 8 || x > inside.right())) {
            glyphs << QPoint((first + last) / 2, inside.center().y());
            first = -1;
        }
    }
    return glyphs;
}

// The buttons of a recording's card on the screen.
struct CardButtons {
    QPoint copyPath;
    QPoint remove;
};

// Finds the buttons of the first card of the recordings page in what it draws: the card's red
// delete mark, and the glyphs of the buttons left of it (compress, queue, copy path).
bool findFirstCard(const QImage& screen, const QRect& page, CardButtons& buttons) {
    const QList<QRect> marks = deleteMarks(screen, page);
    if (marks.isEmpty()) {
        return false;
    }
    const QRect row(page.left(), marks.first().center().y() - 8,
                    marks.first().right() + 1 - page.left(), 17);
    const QList<QPoint> glyphs = glyphsAcross(screen, row);
    if (glyphs.size() < 4 || !marks.first().contains(glyphs.last())) {
        return false;
    }
    buttons = {glyphs.at(glyphs.size() - 4), glyphs.last()};
    return true;
}

// Where a failed wait's last picture is kept: the folder named for screenshots, or the
// temporary folder.
QString failureScreenshotPath(const QString& what) {
    const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR", QDir::tempPath());
    QString name = QStringLiteral("acceptance-%1-%2")
                       .arg(QString::fromLatin1(QTest::currentTestFunction()), what);
    for (QChar& character : name) {
        character = character.isLetterOrNumber() ? character : u'-';
    }
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

// What the program drew, as it writes it for tests (VANTORO_LAYOUT_DUMP): the window's size, the
// notice and every control and live value, in window coordinates.
struct DrawnControl {
    QString name;
    QString text;
    QRectF rect;
};
struct Layout {
    QSize window;
    bool noticeShown = false;
    QString noticeText;
    QRectF notice;
    QList<DrawnControl> controls;

    bool has(const QString& name) const {
        return std::any_of(controls.cbegin(), controls.cend(),
                           [&name](const DrawnControl& c) { return c.name == name; });
    }
    // The centre of the first control of this name, or of this text; null when none is drawn.
    QPoint centreOf(const QString& name, const QString& text = {}) const {
        for (const DrawnControl& control : controls) {
            if ((name.isEmpty() || control.name == name) &&
                (text.isEmpty() || control.text == text)) {
                return control.rect.center().toPoint();
            }
        }
        return {};
    }
    // The controls the shown notice lies over, each named.
    QStringList underNotice() const {
        QStringList hidden;
        for (const DrawnControl& control : controls) {
            if (noticeShown && control.rect.intersects(notice)) {
                hidden << QStringLiteral("%1 (%2)").arg(control.name, control.text);
            }
        }
        return hidden;
    }
};

QRectF rectOf(const QJsonValue& value) {
    const QJsonArray array = value.toArray();
    return array.size() == 4 ? QRectF(array[0].toDouble(), array[1].toDouble(), array[2].toDouble(),
                                      array[3].toDouble())
                             : QRectF();
}

Layout readLayout(const QString& path) {
    QFile file(path);
    Layout layout;
    if (!file.open(QIODevice::ReadOnly)) {
        return layout;
    }
    const QJsonObject dump = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject window = dump.value(QStringLiteral("window")).toObject();
    layout.window = QSize(window.value(QStringLiteral("width")).toInt(),
                          window.value(QStringLiteral("height")).toInt());
    const QJsonObject notice = dump.value(QStringLiteral("notice")).toObject();
    layout.noticeShown = notice.value(QStringLiteral("shown")).toBool();
    layout.noticeText = notice.value(QStringLiteral("text")).toString();
    layout.notice = rectOf(notice.value(QStringLiteral("rect")));
    for (const QJsonValue& value : dump.value(QStringLiteral("controls")).toArray()) {
        const QJsonObject control = value.toObject();
        layout.controls << DrawnControl{control.value(QStringLiteral("name")).toString(),
                                        control.value(QStringLiteral("text")).toString(),
                                        rectOf(control.value(QStringLiteral("rect")))};
    }
    return layout;
}

} // namespace

enum class WindowWait { No, UntilShown };

class TestAcceptance : public QObject {
    Q_OBJECT

private:
    QString xvfb_;
    QString xdotool_;
    QProcess server_;
    QString display_;
    QTemporaryDir home_;
    QProcess program_;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("VANTORO_SYNTHETIC_CAMERA"), QStringLiteral("1"));
        env.insert(QStringLiteral("VANTORO_LAYOUT_DUMP"), layoutPath());
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Runs xdotool and waits for it.
    bool xdotool(const QStringList& arguments) {
        QProcess tool;
        // Text beyond ASCII (Thai, as a scanner types it on the Thai layout) is read as UTF-8.
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        tool.setProcessEnvironment(env);
        tool.start(xdotool_, arguments);
        return tool.waitForFinished(30'000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    }

    // Types like a barcode scanner: the characters quickly, then Enter.
    bool scan(const QString& text) {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                        text}) &&
               xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    QString layoutPath() const { return home_.filePath(QStringLiteral("layout.json")); }

    // Waits until the program's layout holds what `seen` asks; empty when seen, else a message
    // with the last layout's notice and the screen's picture.
    QString waitForLayout(const QString& what, int limitMs,
                          const std::function<bool(const Layout&)>& seen) {
        QElapsedTimer waited;
        waited.start();
        Layout layout;
        while (waited.elapsed() <= limitMs) {
            layout = readLayout(layoutPath());
            if (seen(layout)) {
                return {};
            }
            QTest::qWait(200);
        }
        const QString path = failureScreenshotPath(what);
        screenImage(environment()).save(path);
        return QStringLiteral("no %1 after %2 s (notice %3: \"%4\"; the screen then: %5)")
            .arg(what)
            .arg(limitMs / 1000)
            .arg(layout.noticeShown ? QStringLiteral("shown") : QStringLiteral("not shown"),
                 layout.noticeText, path);
    }

    // Clicks the centre of a control the program draws, found by name (and text).
    bool clickControl(const QString& name, const QString& text = {}) {
        QPoint centre;
        const QString failure = waitForLayout(QStringLiteral("control ") + name + u' ' + text,
                                              30'000, [&](const Layout& layout) {
                                                  centre = layout.centreOf(name, text);
                                                  return !centre.isNull();
                                              });
        return failure.isEmpty() && clickAt(windowGeometry().topLeft() + centre);
    }

    // Clicks a control until the layout shows what the click leads to; a click that met the
    // window busy (a closing notice, a screen still being built) is given again after a while.
    QString clickUntil(const QString& name, const std::function<bool(const Layout&)>& done) {
        QElapsedTimer sinceClick;
        return waitForLayout(QStringLiteral("what ") + name + QStringLiteral(" leads to"), 60'000,
                             [&](const Layout& layout) {
                                 if (done(layout)) {
                                     return true;
                                 }
                                 const QPoint centre = layout.centreOf(name);
                                 if (!centre.isNull() &&
                                     (!sinceClick.isValid() || sinceClick.elapsed() > 3000)) {
                                     clickAt(windowGeometry().topLeft() + centre);
                                     sinceClick.start();
                                 }
                                 return false;
                             });
    }

    // Resizes the program's window and waits until its screens have taken the size.
    bool resizeWindow(QSize size) {
        const QString window = windowOf(program_.processId(), WindowWait::No);
        // At the screen's corner first, so that the largest size stays on the screen.
        return !window.isEmpty() &&
               xdotool({QStringLiteral("windowmove"), window, QStringLiteral("0"),
                        QStringLiteral("0")}) &&
               xdotool({QStringLiteral("windowsize"), window, QString::number(size.width()),
                        QString::number(size.height())}) &&
               waitForLayout(QStringLiteral("window of %1x%2").arg(size.width()).arg(size.height()),
                             20'000, [size](const Layout& layout) { return layout.window == size; })
                   .isEmpty();
    }

    // Shows a notice on the current screen by `show` and checks, once it has found its place,
    // that it lies over none of the drawn controls and live values.
    QString noticeHidesNothing(const QString& what, const std::function<bool()>& show,
                               const QString& noticeText) {
        if (!show()) {
            return QStringLiteral("could not show the notice of ") + what;
        }
        QString hidden;
        const QString failure =
            waitForLayout(QStringLiteral("notice of ") + what, 20'000, [&](const Layout& layout) {
                if (!layout.noticeShown || !layout.noticeText.contains(noticeText)) {
                    return false;
                }
                hidden = layout.underNotice().join(QStringLiteral(", "));
                return true;
            });
        if (!failure.isEmpty()) {
            return failure;
        }
        // Placed after the layouts settle: read again a moment later.
        QTest::qWait(600);
        const Layout settled = readLayout(layoutPath());
        hidden = settled.underNotice().join(QStringLiteral(", "));
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QString name = QStringLiteral("notice-%1-%2x%3.png")
                               .arg(what)
                               .arg(settled.window.width())
                               .arg(settled.window.height());
            name.replace(u' ', u'-');
            screenImage(environment()).save(QDir(shots).filePath(name));
        }
        return hidden.isEmpty() ? QString()
                                : QStringLiteral("the notice of %1 at %2x%3 lies over: %4")
                                      .arg(what)
                                      .arg(settled.window.width())
                                      .arg(settled.window.height())
                                      .arg(hidden);
    }

    // The notice's dark bar, undimmed, where the program says it lies.
    bool noticeDrawn(const QImage& screen, const Layout& layout) {
        if (!layout.noticeShown) {
            return false;
        }
        const QRect drawn = layout.notice.toRect().translated(windowGeometry().topLeft());
        return shareWhere(screen, drawn.adjusted(4, 4, -4, -4),
                          [](QRgb pixel) { return pixel == qRgb(0x32, 0x32, 0x32); }) > 0.5;
    }

    // Scans a parcel's first time and waits until the camera writes its recording; false when it
    // writes none within a minute.
    bool scanUntilRecording(const QString& tracking) {
        const QString work =
            home_.filePath(QStringLiteral(".local/share/app.vantoro.station/work"));
        if (!scan(tracking)) {
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (liveRecording(work).isEmpty()) {
            if (waited.elapsed() > 60'000) {
                return false;
            }
            QTest::qWait(200);
        }
        return true;
    }

    // Kills the program (as a power cut would) and starts it again; false when it shows no
    // window.
    bool killAndStartAgain() {
        if (::kill(pid_t(program_.processId()), SIGKILL) != 0 ||
            !program_.waitForFinished(10'000)) {
            return false;
        }
        QFile::remove(layoutPath());
        program_.start(qEnvironmentVariable("VANTORO_ACCEPTANCE_PROGRAM",
                                            QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/Vantoro")),
                       {});
        return program_.waitForStarted(10'000) &&
               !windowOf(program_.processId(), WindowWait::UntilShown).isEmpty();
    }

    // Scans and waits until the shown notice says `text`: how long that took, from the scan's
    // Enter, or -1 when it does not come. The layout is written every few hundred milliseconds:
    // the time is that much above the program's own.
    qint64 scanUntilNotice(const QString& scanned, const QString& text, const QString& shot) {
        if (!xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                      scanned})) {
            return -1;
        }
        QElapsedTimer sinceEnter;
        sinceEnter.start();
        if (!xdotool({QStringLiteral("key"), QStringLiteral("Return")})) {
            return -1;
        }
        qint64 tookMs = -1;
        const QString failure = waitForLayout(
            QStringLiteral("notice \"") + text + u'"', 20'000, [&](const Layout& layout) {
                tookMs = sinceEnter.elapsed();
                return layout.noticeShown && layout.noticeText == text;
            });
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (failure.isEmpty() && !shots.isEmpty()) {
            screenImage(environment()).save(QDir(shots).filePath(shot + QStringLiteral(".png")));
        }
        return failure.isEmpty() ? tookMs : -1;
    }

    // Closes the shown notice by a click and waits until the next one says `text`.
    QString closeNoticeUntil(const QString& text) {
        const Layout layout = readLayout(layoutPath());
        if (!layout.noticeShown ||
            !clickAt(windowGeometry().topLeft() + layout.notice.center().toPoint())) {
            return QStringLiteral("no notice to close");
        }
        return waitForLayout(QStringLiteral("notice after the one closed"), 10'000,
                             [&text](const Layout& next) {
                                 return next.noticeShown && next.noticeText.contains(text);
                             });
    }

    bool cameraRunning() {
        return childCommands(program_.processId()).contains(QStringLiteral("ffmpeg"));
    }

    // The first visible window of a process, waiting for one to show when asked; empty when none
    // is found.
    QString windowOf(qint64 pid, WindowWait wait) {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(pid)};
        if (wait == WindowWait::UntilShown) {
            arguments.insert(1, QStringLiteral("--sync"));
        }
        QProcess search;
        search.setProcessEnvironment(environment());
        search.start(xdotool_, arguments);
        if (!search.waitForFinished(30'000)) {
            return {};
        }
        return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').first().trimmed();
    }

    // The program's window on the screen; invalid when it cannot be found.
    QRect windowGeometry() {
        const QString window = windowOf(program_.processId(), WindowWait::No);
        if (window.isEmpty()) {
            return {};
        }
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(xdotool_,
                   {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        if (!tool.waitForFinished(30'000) || tool.exitCode() != 0) {
            return {};
        }
        QMap<QString, int> values;
        for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split('=');
            if (parts.size() == 2) {
                values.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
            }
        }
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    // Polls the screen until `seen` holds for what it shows or the limit passes. Empty when seen;
    // otherwise a message that names what was awaited and where its last picture is kept.
    QString waitForScreen(const QString& what, int limitMs,
                          const std::function<bool(const QImage&)>& seen) {
        QElapsedTimer waited;
        waited.start();
        QImage screen;
        while (true) {
            screen = screenImage(environment());
            if (!screen.isNull() && seen(screen)) {
                return {};
            }
            if (waited.elapsed() > limitMs) {
                break;
            }
            QTest::qWait(250);
        }
        const QString path = failureScreenshotPath(what);
        const bool saved = screen.save(path);
        return QStringLiteral("no %1 after %2 s (the screen then: %3)")
            .arg(what)
            .arg(limitMs / 1000)
            .arg(saved ? path : QStringLiteral("not saved"));
    }

    // The move and the click in one call: the server takes them in turn. A move that waits for
    // the pointer to leave where it is ("--sync") waits some 15 s when it is already there (a
    // second click on the same notice or entry), and a notice may have run out by then.
    bool clickAt(const QPoint& point) {
        return xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                        QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The record screen as the sign-in left it: its frame tells where the sidebar, its entries
    // and the page are in the steps after.
    Frame recordFrame_;

    // The recordings screen's entry: the one below the record screen's in the sidebar.
    QRect recordingsEntry() const {
        return recordFrame_.currentEntry.translated(0, recordFrame_.currentEntry.height() +
                                                           kSidebarSpacing);
    }

    // Waits for the idle record screen with its current entry where the sign-in showed it.
    QString waitForRecordScreen(int limitMs) {
        return waitForScreen(QStringLiteral("record screen ready for a scan"), limitMs,
                             [this](const QImage& screen) {
                                 const Frame frame = frameOf(screen, windowGeometry());
                                 return frame.currentEntry == recordFrame_.currentEntry &&
                                        showsIdleRecordScreen(screen, frame);
                             });
    }

    // Opens the record screen from the sidebar. The entry is chosen again while the screen does
    // not change: a dialog that is still closing on a loaded machine takes the first click.
    QString openRecordScreen() {
        QElapsedTimer sinceClick;
        return waitForScreen(QStringLiteral("record screen ready for a scan"), 60'000,
                             [this, &sinceClick](const QImage& screen) {
                                 const Frame frame = frameOf(screen, windowGeometry());
                                 if (frame.currentEntry == recordFrame_.currentEntry) {
                                     return showsIdleRecordScreen(screen, frame);
                                 }
                                 if (!sinceClick.isValid() || sinceClick.elapsed() > 3000) {
                                     clickAt(recordFrame_.currentEntry.center());
                                     sinceClick.start();
                                 }
                                 return false;
                             });
    }

    // Opens the recordings screen from the sidebar and finds the first card's buttons. The entry
    // is chosen again while the screen does not change: a closing saving notice may still hold
    // the window, drawn or not.
    QString openRecordingsAndFindCard(CardButtons& buttons) {
        QElapsedTimer sinceClick;
        return waitForScreen(QStringLiteral("recording's card on the recordings screen"), 60'000,
                             [this, &buttons, &sinceClick](const QImage& screen) {
                                 const Frame frame = frameOf(screen, windowGeometry());
                                 if (frame.currentEntry == recordingsEntry()) {
                                     return findFirstCard(screen, frame.page, buttons);
                                 }
                                 if (!sinceClick.isValid() || sinceClick.elapsed() > 3000) {
                                     clickAt(recordingsEntry().center());
                                     sinceClick.start();
                                 }
                                 return false;
                             });
    }

    // The notice bar: dark, across the bottom middle of the window, just inside its lower edge
    // (below the notice's text).
    double noticeBarShare(const QRect& window) {
        const QRect strip(window.center().x() - 100, window.bottom() - 24 - 6, 200, 3);
        return shareWhere(screenImage(environment()), strip,
                          [](QRgb pixel) { return QColor::fromRgb(pixel).lightness() < 80; });
    }

private slots:
    void initTestCase() {
        xvfb_ = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb_.isEmpty()) {
            QSKIP("No X server to run the program in (Xvfb is not installed)");
        }
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        QVERIFY2(!xdotool_.isEmpty(), "xdotool is missing: run scripts/setup");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty(),
                 "xwd is missing: run scripts/setup");
        QVERIFY(QDir().mkpath(home_.filePath(QStringLiteral("run"))));
        QFile::setPermissions(home_.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner);

        // The server picks a free display and tells its number on standard output.
        server_.start(xvfb_,
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY2(server_.waitForStarted(10'000), "Xvfb does not start");
        QTRY_VERIFY_WITH_TIMEOUT(server_.canReadLine() || server_.state() != QProcess::Running,
                                 20'000);
        const QString number = QString::fromLatin1(server_.readLine().trimmed());
        if (number.isEmpty()) {
            QSKIP("Xvfb is installed but cannot run here");
        }
        display_ = QLatin1Char(':') + number;
    }

    void cleanupTestCase() {
        if (program_.state() != QProcess::NotRunning) {
            program_.terminate();
            if (!program_.waitForFinished(10'000)) {
                program_.kill();
                program_.waitForFinished(5'000);
            }
        }
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(5'000);
        }
    }

    // A new station: sign in as the built-in administrator, scan, pack, scan again; the video is
    // in the recordings folder and its row in the database.
    void scanRecordsAndStores() {
        program_.setProcessEnvironment(environment());
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The built program, or another copy of it (the installed package's) when one is named.
        const QString program = qEnvironmentVariable("VANTORO_ACCEPTANCE_PROGRAM",
                                                     QCoreApplication::applicationDirPath() +
                                                         QStringLiteral("/Vantoro"));
        program_.start(program, {});
        QVERIFY2(program_.waitForStarted(10'000), "Vantoro does not start");
        QVERIFY2(!windowOf(program_.processId(), WindowWait::UntilShown).isEmpty(),
                 "no Vantoro window");
        // The sign-in panel (light, in the middle of the dark sign-in screen) comes after the
        // start-up and the restore of a remembered sign-in; its user-name field takes the focus.
        QString failure = waitForScreen(
            QStringLiteral("sign-in panel with a focused field"), 90'000,
            [this](const QImage& screen) {
                const QRect window = windowGeometry();
                const QRect middle(window.center() - QPoint(150, 100), QSize(300, 200));
                const QRect corner(window.topLeft(), QSize(100, 60));
                return shareOfWhite(screen, middle) > 0.5 &&
                       shareWhere(screen, corner,
                                  [](QRgb pixel) {
                                      return QColor::fromRgb(pixel).lightness() < 60;
                                  }) > 0.9 &&
                       showsFocusedField(screen, window);
            });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QStringLiteral("admin")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        QVERIFY(scan(QStringLiteral("123456")));
        // The frame with the record screen replaces the sign-in screen; where it draws its parts
        // guides the steps after.
        failure = waitForScreen(QStringLiteral("record screen after the sign-in"), 90'000,
                                [this](const QImage& screen) {
                                    recordFrame_ = frameOf(screen, windowGeometry());
                                    return showsIdleRecordScreen(screen, recordFrame_);
                                });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString tracking = QStringLiteral("TH0001234567");
        QVERIFY(scan(tracking));
        QTRY_VERIFY2_WITH_TIMEOUT(cameraRunning(), "the first scan opened no camera", 30'000);
        // A scan while the recording is still starting is ignored: on a busy machine the start
        // takes a while, so wait until the camera writes the recording's file.
        const QString work =
            home_.filePath(QStringLiteral(".local/share/app.vantoro.station/work"));
        QTRY_VERIFY2_WITH_TIMEOUT(!liveRecording(work).isEmpty(), "the camera writes no recording",
                                  60'000);
        // Packing: the parcel's video lasts a few seconds.
        QTest::qWait(3000);
        QVERIFY(scan(tracking));

        const QString folder = home_.filePath(QStringLiteral("Movies/Vantoro"));
        QTRY_VERIFY_WITH_TIMEOUT(!filesUnder(folder, {QStringLiteral("*.mp4")}).isEmpty(), 120'000);
        const QStringList videos = filesUnder(folder, {QStringLiteral("*.mp4")});
        QCOMPARE(videos.size(), 1);
        QVERIFY(videos.first().contains(tracking));
        QVERIFY(QFileInfo(videos.first()).size() > 1000);

        const QStringList databases = filesUnder(home_.path(), {QStringLiteral("*.db")});
        QCOMPARE(databases.size(), 1);
        QList<QVariantList> rows;
        QTRY_VERIFY_WITH_TIMEOUT(
            (rows = RawSqlite(databases.first())
                        .rows(QStringLiteral("SELECT tracking_number, local_path FROM recordings")))
                    .size() == 1,
            20'000);
        QCOMPARE(rows.first().at(0).toString(), tracking);
        QCOMPARE(rows.first().at(1).toString(), videos.first());
    }

    // After the recording: its card's copy-path action on the recordings screen shows its notice
    // at the bottom of the window.
    void copyPathShowsItsNoticeInTheWindow() {
        if (program_.state() != QProcess::Running) {
            QSKIP("The program is not running: the recording before this failed");
        }
        const QRect window = windowGeometry();
        QVERIFY2(window.width() > 960, "no wide program window");
        CardButtons card;
        const QString failure = openRecordingsAndFindCard(card);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(noticeBarShare(window), 0.0);
        // Copy path is the fourth of the card's buttons from the right (delete, compress, queue,
        // copy path).
        QVERIFY(clickAt(card.copyPath));
        QTRY_VERIFY2_WITH_TIMEOUT(noticeBarShare(window) > 0.9, "no notice in the window", 10'000);
        // It goes after its time.
        QTRY_COMPARE_WITH_TIMEOUT(noticeTextPixels(screenImage(environment()), window), 0, 15'000);
    }

    // The delete confirmation is drawn whole over the list: its body is the dialog's white (with
    // its text), not the dimmed cards under it. Closed without an answer, nothing is deleted.
    void deleteConfirmationCoversTheList() {
        if (program_.state() != QProcess::Running) {
            QSKIP("The program is not running: the recording before this failed");
        }
        const QRect window = windowGeometry();
        QVERIFY2(window.width() > 960, "no wide program window");
        CardButtons card;
        QString failure = openRecordingsAndFindCard(card);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The dialog's middle, in the middle of the page right of the sidebar.
        const QPoint middle = recordFrame_.page.center();
        const QRect body(middle - QPoint(220, 20), QSize(440, 40));
        QVERIFY(shareOfWhite(screenImage(environment()), body) < 0.5);
        const QString folder = home_.filePath(QStringLiteral("Movies/Vantoro"));
        const qsizetype storedBefore = filesUnder(folder, {QStringLiteral("*.mp4")}).size();
        QVERIFY(clickAt(card.remove));
        double white = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((white = shareOfWhite(screenImage(environment()), body)) > 0.5,
                                  qPrintable(QStringLiteral("%1 of the body is white").arg(white)),
                                  10'000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(shareOfWhite(screenImage(environment()), body) < 0.5, 10'000);
        QCOMPARE(filesUnder(folder, {QStringLiteral("*.mp4")}).size(), storedBefore);
        // Back to the record screen, where the next steps start.
        failure = openRecordScreen();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The program started a second time on the same account while the first records: the second
    // asks the first to come to the front and ends without a window of its own, having touched
    // nothing; the first says in its own window that Vantoro is already open, keeps the keyboard,
    // and the packer's stop scan reaches it: it records on and stores its video whole.
    void secondCopyLeavesTheFirstAlone() {
        if (program_.state() != QProcess::Running) {
            QSKIP("needs the program that scanRecordsAndStores left running");
        }
        const QString work =
            home_.filePath(QStringLiteral(".local/share/app.vantoro.station/work"));
        const QString tracking = QStringLiteral("TH0007654321");
        const QRect window = windowGeometry();
        const QString ownWindow = windowOf(program_.processId(), WindowWait::No);
        QVERIFY2(!ownWindow.isEmpty(), "the program's window is not found");
        QVERIFY(scan(tracking));
        QElapsedTimer packing;
        packing.start();
        QString live;
        QTRY_VERIFY2_WITH_TIMEOUT(!(live = liveRecording(work)).isEmpty(),
                                  "the camera writes no recording", 60'000);
        const QStringList records = filesUnder(work, {QStringLiteral("vantoro_record_*.json")});
        QCOMPARE(records.size(), 1);
        const QString preferences =
            home_.filePath(QStringLiteral(".config/app.vantoro.station/preferences.json"));
        const QDateTime preferencesWritten = QFileInfo(preferences).lastModified();
        QTRY_VERIFY_WITH_TIMEOUT(!readLayout(layoutPath()).noticeShown, 15'000);

        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(qEnvironmentVariable("VANTORO_ACCEPTANCE_PROGRAM",
                                          QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/Vantoro")),
                     {});
        QVERIFY2(second.waitForStarted(10'000), "the second copy does not start");
        // It ends on its own: it has no dialog waiting for the packer.
        QVERIFY2(second.waitForFinished(30'000), "the second copy does not end on its own");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QByteArray said = second.readAllStandardError();
        QVERIFY2(said.contains("Vantoro is already open") && said.contains("came to the front"),
                 said.constData());
        // The running window says so itself, over the picture: clear of the weight and the
        // stop button.
        QStringList hidden;
        const QString told = waitForLayout(QStringLiteral("notice in the running window"), 10'000,
                                           [&hidden](const Layout& layout) {
                                               hidden = layout.underNotice();
                                               return layout.noticeShown;
                                           });
        QVERIFY2(told.isEmpty(), qPrintable(told));
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))));
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            screenImage(environment())
                .save(QDir(shots).filePath(QStringLiteral("second-copy.png")));
        }

        // Nothing of the first touched: its recording goes on, its record and settings stay.
        const qint64 sizeThen = QFileInfo(live).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(live).size() > sizeThen, 10'000);
        QCOMPARE(filesUnder(work, {QStringLiteral("vantoro_record_*.json")}), records);
        QVERIFY(QFileInfo::exists(preferences));
        QCOMPARE(QFileInfo(preferences).lastModified(), preferencesWritten);
        QVERIFY(cameraRunning());

        // The keyboard never left the packer's window: nothing here gives it back.
        QProcess focus;
        focus.setProcessEnvironment(environment());
        focus.start(xdotool_, {QStringLiteral("getwindowfocus")});
        QVERIFY(focus.waitForFinished(10'000));
        QCOMPARE(QString::fromLatin1(focus.readAllStandardOutput()).trimmed(), ownWindow);
        const QString failure = waitForScreen(
            QStringLiteral("focused tracking number field"), 30'000,
            [this](const QImage& screen) { return showsFocusedField(screen, recordFrame_.page); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Packing goes on for a few seconds, the second copy's life among them.
        QTest::qWait(int(qMax<qint64>(0, 4000 - packing.elapsed())));
        QVERIFY(scan(tracking));
        const QStringList databases = filesUnder(home_.path(), {QStringLiteral("*.db")});
        QCOMPARE(databases.size(), 1);
        QList<QVariantList> rows;
        QTRY_VERIFY_WITH_TIMEOUT(
            (rows = RawSqlite(databases.first())
                        .rows(QStringLiteral("SELECT local_path, duration_seconds FROM recordings "
                                             "WHERE tracking_number = '") +
                              tracking + QStringLiteral("'")))
                    .size() == 1,
            120'000);
        QVERIFY(QFileInfo(rows.first().at(0).toString()).size() > 1000);
        // Recorded from the scan until the second scan, the second copy's life included.
        QVERIFY2(rows.first().at(1).toInt() >= 3, qPrintable(rows.first().at(1).toString()));
        QVERIFY(!QFileInfo::exists(live));
    }

    // On the record screen, signed in (as the first recording left it): the next parcel scanned
    // while the last video is being saved starts nothing, and the window says so.
    void scanWhileSavingShowsTheNotice() {
        QVERIFY2(program_.state() == QProcess::Running, "the program is not running");
        const QString work =
            home_.filePath(QStringLiteral(".local/share/app.vantoro.station/work"));
        const QString folder = home_.filePath(QStringLiteral("Movies/Vantoro"));
        const int storedBefore = int(filesUnder(folder, {QStringLiteral("*.mp4")}).size());
        const QString tracking = QStringLiteral("TH0002345678");
        const QString nextParcel = QStringLiteral("TH0003456789");

        QVERIFY(scan(tracking));
        QTRY_VERIFY2_WITH_TIMEOUT(!liveRecording(work).isEmpty(), "the camera writes no recording",
                                  60'000);
        // Packing, long enough for a save that takes a while.
        QTest::qWait(5000);
        QVERIFY(scan(tracking));
        // Saving: the burn-in writes its video.
        QTRY_VERIFY2_WITH_TIMEOUT(!filesUnder(work, {QStringLiteral("*.overlay.mp4")}).isEmpty(),
                                  "no save under way", 60'000);
        QVERIFY(!readLayout(layoutPath()).noticeShown);
        QVERIFY(scan(nextParcel));
        // Read while the processing dialog still dims the window (the light sidebar is dark),
        // in the same picture: the notice must stand above it, not after it.
        const QString failure =
            waitForScreen(QStringLiteral("notice over the dimmed window while the video is saved"),
                          10'000, [this](const QImage& screen) {
                              return isDimmed(screen, recordFrame_.sidebar) &&
                                     noticeDrawn(screen, readLayout(layoutPath()));
                          });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // The recording is stored; the next parcel's scan started nothing.
        QTRY_VERIFY_WITH_TIMEOUT(
            filesUnder(folder, {QStringLiteral("*.mp4")}).size() == storedBefore + 1, 120'000);
        // The station is ready for the next parcel: a start that the next parcel's scan had
        // wrongly set off would hold the record screen busy instead, with its work record and
        // the camera's file in the private folder and the camera running.
        const QString ready = waitForRecordScreen(30'000);
        QVERIFY2(ready.isEmpty(), qPrintable(ready));
        QVERIFY(liveRecording(work).isEmpty());
        QVERIFY(filesUnder(work, {QStringLiteral("vantoro_record_*.json")}).isEmpty());
        QVERIFY(!cameraRunning());
        const QStringList stored = filesUnder(folder, {QStringLiteral("*")});
        QCOMPARE(filesUnder(folder, {QStringLiteral("*.mp4")}).size(), storedBefore + 1);
        QVERIFY(stored.filter(tracking).size() >= 1);
        QVERIFY(stored.filter(nextParcel).isEmpty());
    }

    // A running copy that hangs cannot answer: the later copy then says itself that Vantoro is
    // already open, in a window that does not take the keyboard, and the packer's scans reach the
    // running copy once it goes on.
    void unansweringCopyTakesNoKeyboard() {
        QVERIFY2(program_.state() == QProcess::Running, "the program is not running");
        const QString idle = waitForRecordScreen(30'000);
        QVERIFY2(idle.isEmpty(), qPrintable(idle));
        const QString ownWindow = windowOf(program_.processId(), WindowWait::No);
        QVERIFY2(!ownWindow.isEmpty(), "the program's window is not found");
        const auto firstCopy = pid_t(program_.processId());
        QCOMPARE(::kill(firstCopy, SIGSTOP), 0);
        auto goOn = qScopeGuard([firstCopy] { ::kill(firstCopy, SIGCONT); });

        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(qEnvironmentVariable("VANTORO_ACCEPTANCE_PROGRAM",
                                          QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/Vantoro")),
                     {});
        QVERIFY2(second.waitForStarted(10'000), "the second copy does not start");
        const QString message = windowOf(second.processId(), WindowWait::UntilShown);
        QVERIFY2(!message.isEmpty(), "the second copy shows no window");
        QProcess name;
        name.setProcessEnvironment(environment());
        name.start(xdotool_, {QStringLiteral("getwindowname"), message});
        QVERIFY(name.waitForFinished(10'000));
        QCOMPARE(QString::fromUtf8(name.readAllStandardOutput()).trimmed(),
                 QStringLiteral("Vantoro เปิดอยู่แล้ว"));
        QTest::qWait(500);
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            screenImage(environment())
                .save(QDir(shots).filePath(QStringLiteral("second-copy-unanswered.png")));
        }
        QProcess focus;
        focus.setProcessEnvironment(environment());
        focus.start(xdotool_, {QStringLiteral("getwindowfocus")});
        QVERIFY(focus.waitForFinished(10'000));
        QCOMPARE(QString::fromLatin1(focus.readAllStandardOutput()).trimmed(), ownWindow);
        QVERIFY(second.readAllStandardError().contains("does not answer"));

        goOn.dismiss();
        QCOMPARE(::kill(firstCopy, SIGCONT), 0);
        QCOMPARE(second.state(), QProcess::Running); // until the packer closes it
        second.terminate();
        QVERIFY(second.waitForFinished(10'000));

        // The next parcel's scans reach the running copy.
        const QString tracking = QStringLiteral("TH0004567890");
        QVERIFY(scanUntilRecording(tracking));
        QTest::qWait(2000);
        QVERIFY(scan(tracking));
        const QStringList databases = filesUnder(home_.path(), {QStringLiteral("*.db")});
        QCOMPARE(databases.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(RawSqlite(databases.first())
                                      .rows(QStringLiteral("SELECT local_path FROM recordings "
                                                           "WHERE tracking_number = '") +
                                            tracking + QStringLiteral("'"))
                                      .size(),
                                  1, 120'000);
    }

    // Signed in with "remember", the station is killed while it records. The next start opens on
    // the record screen by itself, and tells there what became of the parcel, over the picture
    // and clear of every control and live value; so do the notices of the recordings and users
    // screens, at the three window sizes of a station.
    void rememberedSignInSeesTheStartupNotice() {
        QVERIFY2(program_.state() == QProcess::Running, "the program is not running");
        QString failure = waitForRecordScreen(30'000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Signed out, then in again with "remember".
        failure = clickUntil(QStringLiteral("shell.logout"), [](const Layout& layout) {
            return layout.has(QStringLiteral("login.remember"));
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(clickControl(QStringLiteral("login.remember")));
        QVERIFY(clickControl(QStringLiteral("login.username")));
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QStringLiteral("admin")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        QVERIFY(scan(QStringLiteral("123456")));
        failure = waitForRecordScreen(60'000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString tracking = QStringLiteral("TH0005678901");
        QVERIFY(scanUntilRecording(tracking));
        QTest::qWait(3000);
        QVERIFY2(killAndStartAgain(), "Vantoro does not start again with a window");
        failure = waitForLayout(QStringLiteral("start-up notice on the record screen"), 120'000,
                                [&tracking](const Layout& layout) {
                                    return layout.has(QStringLiteral("record.mainButton")) &&
                                           layout.noticeShown &&
                                           layout.noticeText.contains(tracking);
                                });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Drawn: the notice's dark bar where the program says it is.
        QTest::qWait(600);
        QVERIFY(noticeDrawn(screenImage(environment()), readLayout(layoutPath())));
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            screenImage(environment())
                .save(QDir(shots).filePath(QStringLiteral("startup-notice-remembered.png")));
        }
        const QList<QSize> sizes{QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)};
        // The start-up notice stays half a minute: every size while it shows.
        for (const QSize size : sizes) {
            QVERIFY(resizeWindow(size));
            failure = noticeHidesNothing(
                QStringLiteral("start-up"), [] { return true; }, tracking);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QVERIFY(clickAt(windowGeometry().topLeft() +
                        readLayout(layoutPath()).notice.center().toPoint()));
        QVERIFY(waitForLayout(QStringLiteral("start-up notice closed by a click"), 10'000,
                              [](const Layout& layout) { return !layout.noticeShown; })
                    .isEmpty());

        // Shown when the screen after a click has drawn the named control.
        auto goTo = [this](const QString& control, const QString& shown) {
            return clickUntil(control,
                              [&shown](const Layout& layout) { return layout.has(shown); });
        };
        for (const QSize size : sizes) {
            QVERIFY(resizeWindow(size));
            failure =
                goTo(QStringLiteral("shell.nav.recordings"), QStringLiteral("copyPathButton"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            failure = noticeHidesNothing(
                QStringLiteral("copied path"),
                [this] { return clickControl(QStringLiteral("copyPathButton")); },
                QStringLiteral("คัดลอกตำแหน่งไฟล์แล้ว"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            failure = goTo(QStringLiteral("shell.nav.settings"), QStringLiteral("settings.tab.5"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            failure = goTo(QStringLiteral("settings.tab.5"), QStringLiteral("users.editor.save"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            failure = noticeHidesNothing(
                QStringLiteral("saved user"),
                [this] { return clickControl(QStringLiteral("users.editor.save")); },
                QStringLiteral("บันทึกข้อมูลผู้ใช้แล้ว"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            failure = goTo(QStringLiteral("shell.nav.record"), QStringLiteral("record.mainButton"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
    }

    // Started again after a crash, the start-up's half-minute notice is up. The packer's scans
    // are answered at once over it (one typed on the Thai layout, one that meets the last video's
    // save), and it comes back after them. Then, on the recordings screen: a parcel scanned while
    // no field has the keyboard is recorded on the record screen, and a number typed into the
    // search stays a search.
    void scansAreAnsweredOverTheStartupNotice() {
        QVERIFY2(program_.state() == QProcess::Running, "the program is not running");
        const QString work =
            home_.filePath(QStringLiteral(".local/share/app.vantoro.station/work"));
        const QString folder = home_.filePath(QStringLiteral("Movies/Vantoro"));
        QVERIFY(resizeWindow(QSize(1280, 720)));
        const QString crashed = QStringLiteral("TH0006789012");
        QVERIFY(scanUntilRecording(crashed));
        QTest::qWait(2000);
        QVERIFY2(killAndStartAgain(), "Vantoro does not start again with a window");
        QString failure =
            waitForLayout(QStringLiteral("start-up notice on the record screen"), 120'000,
                          [&crashed](const Layout& layout) {
                              return layout.has(QStringLiteral("record.mainButton")) &&
                                     layout.noticeShown && layout.noticeText.contains(crashed);
                          });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // How long the start-up notice has been up, on this side: the layout is written every
        // 300 ms, so it may have shown that much earlier each time it is seen.
        QElapsedTimer shownBeforeThai;
        shownBeforeThai.start();

        // "TH0001234567" as a scanner types it while the Thai layout is active.
        const qint64 thaiMs = scanUntilNotice(QStringLiteral("ะ้จจจๅ/-ภถุึ"),
                                              QString::fromUtf8(kThaiKeyboardScanMessage),
                                              QStringLiteral("answer-thai-layout"));
        QVERIFY2(thaiMs >= 0, "the Thai-layout scan is not answered");
        qInfo("Thai-layout scan answered after %lld ms (layout written every 300 ms)", thaiMs);
        const qint64 shownBeforeThaiMs = shownBeforeThai.elapsed() + 300;
        failure = closeNoticeUntil(crashed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QElapsedTimer shownAgain;
        shownAgain.start();

        const QString packed = QStringLiteral("TH0007890123");
        QVERIFY(scanUntilRecording(packed));
        QTest::qWait(3000);
        QVERIFY(scan(packed));
        QTRY_VERIFY2_WITH_TIMEOUT(!filesUnder(work, {QStringLiteral("*.overlay.mp4")}).isEmpty(),
                                  "no save under way", 60'000);
        const QString nextParcel = QStringLiteral("TH0008901234");
        // On a slow machine the start-up notice may run its half minute out during the packing,
        // or just before the answer comes: only one sure to be up then must come back after it.
        const qint64 startupLeftMs = 30'000 - shownBeforeThaiMs - (shownAgain.elapsed() + 300);
        const Layout beforeAnswer = readLayout(layoutPath());
        const bool startupNoticeUp = startupLeftMs > 3'000 && beforeAnswer.noticeShown &&
                                     beforeAnswer.noticeText.contains(crashed);
        const qint64 busyMs =
            scanUntilNotice(nextParcel, QString::fromUtf8(kScanWhileSavingMessage),
                            QStringLiteral("answer-scan-while-saving"));
        QVERIFY2(busyMs >= 0, "the scan during the save is not answered");
        qInfo("scan during the save answered after %lld ms (layout written every 300 ms)", busyMs);
        if (startupNoticeUp) {
            failure = closeNoticeUntil(crashed);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        } else {
            qInfo("the start-up notice had %lld ms left before the scan during the save",
                  startupLeftMs);
            const Layout answer = readLayout(layoutPath());
            if (answer.noticeShown) {
                QVERIFY(clickAt(windowGeometry().topLeft() + answer.notice.center().toPoint()));
            }
        }
        failure = waitForRecordScreen(120'000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(filesUnder(folder, {QStringLiteral("*")}).filter(nextParcel).isEmpty());

        // On the recordings screen, no field focused: recorded on the record screen.
        auto goTo = [this](const QString& control, const QString& shown) {
            return clickUntil(control,
                              [&shown](const Layout& layout) { return layout.has(shown); });
        };
        failure = goTo(QStringLiteral("shell.nav.recordings"), QStringLiteral("searchField"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString away = QStringLiteral("TH0009012345");
        QVERIFY(scanUntilRecording(away));
        failure = waitForLayout(
            QStringLiteral("record screen after a scan elsewhere"), 10'000,
            [](const Layout& layout) { return layout.has(QStringLiteral("record.mainButton")); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            screenImage(environment())
                .save(QDir(shots).filePath(QStringLiteral("scan-on-recordings-recorded.png")));
        }
        QTest::qWait(2000);
        QVERIFY(scan(away));
        QTRY_VERIFY_WITH_TIMEOUT(
            !filesUnder(folder, {QStringLiteral("*.mp4")}).filter(away).isEmpty(), 120'000);
        failure = waitForRecordScreen(60'000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // Typed into the search: a search, nothing recorded.
        failure = goTo(QStringLiteral("shell.nav.recordings"), QStringLiteral("searchField"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(clickControl(QStringLiteral("searchField")));
        QVERIFY(scan(away));
        failure =
            waitForLayout(QStringLiteral("the number in the search field"), 10'000,
                          [&away](const Layout& layout) {
                              return !layout.centreOf(QStringLiteral("searchField"), away).isNull();
                          });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTest::qWait(1000);
        const Layout searched = readLayout(layoutPath());
        QVERIFY(!searched.has(QStringLiteral("record.mainButton")));
        QVERIFY(liveRecording(work).isEmpty());
        if (!shots.isEmpty()) {
            screenImage(environment())
                .save(QDir(shots).filePath(QStringLiteral("scan-into-search.png")));
        }
    }
};

QTEST_GUILESS_MAIN(TestAcceptance)
#include "tst_acceptance.moc"
