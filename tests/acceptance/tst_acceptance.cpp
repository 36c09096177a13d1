#include "support/raw_sqlite.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <optional>

namespace {

QStringList filesUnder(const QString& folder, const QStringList& patterns) {
    QStringList found;
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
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

// Lightness (0..255) of one pixel of the screen, from an X window dump (xwd's format: a big-endian
// header, the window name, the colour map, then 32-bit pixels in the server's byte order); -1 when
// the dump cannot be read.
int lightnessAt(const QProcessEnvironment& environment, int x, int y) {
    QProcess dump;
    dump.setProcessEnvironment(environment);
    dump.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!dump.waitForFinished(30'000) || dump.exitCode() != 0) {
        return -1;
    }
    const QByteArray data = dump.readAllStandardOutput();
    auto field = [&data](int index) -> quint32 {
        if (data.size() < (index + 1) * 4) {
            return 0;
        }
        return qFromBigEndian<quint32>(data.constData() + index * 4);
    };
    const quint32 headerSize = field(0);
    const quint32 width = field(4);
    const quint32 height = field(5);
    const quint32 byteOrder = field(7);
    const quint32 bitsPerPixel = field(11);
    const quint32 bytesPerLine = field(12);
    const quint32 colours = field(19);
    if (bitsPerPixel != 32 || quint32(x) >= width || quint32(y) >= height) {
        return -1;
    }
    const qsizetype offset = qsizetype(headerSize) + qsizetype(colours) * 12 +
                             qsizetype(y) * bytesPerLine + qsizetype(x) * 4;
    if (offset + 4 > data.size()) {
        return -1;
    }
    const quint32 pixel = byteOrder == 0 ? qFromLittleEndian<quint32>(data.constData() + offset)
                                         : qFromBigEndian<quint32>(data.constData() + offset);
    return QColor::fromRgb(pixel & 0xFFFFFF).lightness();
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
    if (field(11) != 32 || pixels + qsizetype(height) * bytesPerLine > data.size()) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const char* row = data.constData() + pixels + qsizetype(y) * bytesPerLine;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 pixel = byteOrder == 0 ? qFromLittleEndian<quint32>(row + x * 4)
                                                 : qFromBigEndian<quint32>(row + x * 4);
            line[x] = 0xFF000000 | (pixel & 0xFFFFFF);
        }
    }
    return image;
}

// The notice bar in the bottom band of the screen: its dark fill (drawn undimmed, above any
// dialog) and the light text on it. The number of white pixels inside the bar, or 0 when no
// bar is shown.
int noticeTextPixels(const QImage& screen) {
    const QRgb barColour = qRgb(0x32, 0x32, 0x32);
    QRect bar;
    int fill = 0;
    for (int y = screen.height() - 120; y >= 0 && y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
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

// The share (0 to 1) of the pixels of an area that are nearly white.
double shareOfWhite(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty()) {
        return 0;
    }
    qint64 white = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245) {
                ++white;
            }
        }
    }
    return double(white) / (qint64(inside.width()) * inside.height());
}

} // namespace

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
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Runs xdotool and waits for it.
    bool xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment());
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

    bool cameraRunning() {
        return childCommands(program_.processId()).contains(QStringLiteral("ffmpeg"));
    }

    // The program's window on the screen; invalid when it cannot be found.
    QRect windowGeometry() {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(xdotool_,
                   {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Vantoro$"),
                    QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
        if (!tool.waitForFinished(30'000) || tool.exitCode() != 0) {
            return {};
        }
        QMap<QString, int> values;
        for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split('=');
            // The first window found counts.
            if (parts.size() == 2 && !values.contains(QString::fromLatin1(parts[0]))) {
                values.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
            }
        }
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    bool clickAt(const QPoint& point) {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QString::number(point.x()), QString::number(point.y())}) &&
               xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    // The recordings screen from the frame's sidebar, with the card of the stored recording: the
    // centre of the card's delete mark, the one red mark of the screen. The sidebar is chosen
    // again while the screen does not show: the saving notice may still hold the window.
    QPoint openRecordingsAndFindDelete(const QRect& window) {
        QElapsedTimer waited;
        waited.start();
        for (int round = 0; waited.elapsed() < 60'000; ++round) {
            if (round % 6 == 0 && !clickAt(window.topLeft() + QPoint(56, 205))) {
                return {};
            }
            QTest::qWait(500);
            const QImage screen = screenImage(environment());
            QRect red;
            for (int y = window.top(); y < window.bottom() && y < screen.height(); ++y) {
                for (int x = window.left(); x < window.right() && x < screen.width(); ++x) {
                    const QRgb pixel = screen.pixel(x, y);
                    if (qRed(pixel) > 200 && qGreen(pixel) < 120 && qBlue(pixel) < 110) {
                        red = red.united(QRect(x, y, 1, 1));
                    }
                }
            }
            if (red.isValid() && red.width() < 40 && red.height() < 40) {
                return red.center();
            }
        }
        return {};
    }

    // The notice bar: dark, across the bottom middle of the window, just inside its lower edge
    // (below the notice's text).
    double noticeBarShare(const QRect& window) {
        const QImage screen = screenImage(environment());
        const QRect strip(window.center().x() - 100, window.bottom() - 24 - 6, 200, 3);
        const QRect inside = strip.intersected(screen.rect());
        if (inside.isEmpty()) {
            return 0;
        }
        int dark = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                dark += QColor(screen.pixel(x, y)).lightness() < 80 ? 1 : 0;
            }
        }
        return double(dark) / (inside.width() * inside.height());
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
                       QStringLiteral("0"), QStringLiteral("1280x800x24"),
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
        QVERIFY2(xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                          QStringLiteral("--name"), QStringLiteral("^Vantoro$")}),
                 "no Vantoro window");
        // The sign-in panel (light, in the middle of the dark sign-in screen) comes after the
        // start-up and the restore of a remembered sign-in; its user-name field has the focus.
        QTRY_VERIFY2_WITH_TIMEOUT(lightnessAt(environment(), 460, 330) > 200, "no sign-in panel",
                                  90'000);
        QTest::qWait(500);
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QStringLiteral("admin")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        QVERIFY(scan(QStringLiteral("123456")));
        // The frame's light sidebar replaces the dark sign-in screen.
        QTRY_VERIFY2_WITH_TIMEOUT(lightnessAt(environment(), 56, 500) > 200,
                                  "no record screen after the sign-in", 90'000);
        QTest::qWait(1000);

        const QString tracking = QStringLiteral("TH0001234567");
        QVERIFY(scan(tracking));
        QTRY_VERIFY2_WITH_TIMEOUT(cameraRunning(), "the first scan opened no camera", 30'000);
        // A scan while the recording is still starting is ignored: on a busy machine the start
        // takes a while, so wait until the camera writes the recording's file.
        const QString work =
            home_.filePath(QStringLiteral(".local/share/app.vantoro.station/work"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&work] {
                for (const QString& file : filesUnder(work, {QStringLiteral("*.recording.mp4")})) {
                    if (QFileInfo(file).size() > 0) {
                        return true;
                    }
                }
                return false;
            }(),
            "the camera writes no recording", 60'000);
        // Packing.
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
        const QPoint remove = openRecordingsAndFindDelete(window);
        QVERIFY2(!remove.isNull(), "no recording's card on the recordings screen");
        QCOMPARE(noticeBarShare(window), 0.0);
        // Copy path is the fourth of the card's buttons from the right (delete, compress, queue,
        // copy path), each 48 wide and 4 apart.
        QVERIFY(clickAt(remove - QPoint(3 * 52, 0)));
        QTRY_VERIFY2_WITH_TIMEOUT(noticeBarShare(window) > 0.9, "no notice in the window", 10'000);
        // It goes after its time.
        QTRY_COMPARE_WITH_TIMEOUT(noticeBarShare(window), 0.0, 15'000);
    }

    // The delete confirmation is drawn whole over the list: its body is the dialog's white (with
    // its text), not the dimmed cards under it. Closed without an answer, nothing is deleted.
    void deleteConfirmationCoversTheList() {
        if (program_.state() != QProcess::Running) {
            QSKIP("The program is not running: the recording before this failed");
        }
        const QRect window = windowGeometry();
        QVERIFY2(window.width() > 960, "no wide program window");
        const QPoint remove = openRecordingsAndFindDelete(window);
        QVERIFY2(!remove.isNull(), "no recording's card on the recordings screen");
        // The dialog's middle, in the middle of the screen right of the sidebar.
        const QPoint middle((window.left() + 113 + window.right()) / 2, window.center().y());
        const QRect body(middle - QPoint(220, 20), QSize(440, 40));
        QVERIFY(shareOfWhite(screenImage(environment()), body) < 0.5);
        QVERIFY(clickAt(remove));
        double white = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((white = shareOfWhite(screenImage(environment()), body)) > 0.5,
                                  qPrintable(QStringLiteral("%1 of the body is white").arg(white)),
                                  10'000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(shareOfWhite(screenImage(environment()), body) < 0.5, 10'000);
        QCOMPARE(
            filesUnder(home_.filePath(QStringLiteral("Movies/Vantoro")), {QStringLiteral("*.mp4")})
                .size(),
            1);
        // Back to the record screen, where the next steps start.
        QVERIFY(clickAt(window.topLeft() + QPoint(56, 140)));
        QTest::qWait(1000);
    }

    // The program started a second time on the same account while the first records: the second
    // says in Thai that Vantoro is already open and ends at OK, having touched nothing; the first
    // records on and stores its video whole.
    void secondCopyLeavesTheFirstAlone() {
        if (program_.state() != QProcess::Running) {
            QSKIP("needs the program that scanRecordsAndStores left running");
        }
        const QString work =
            home_.filePath(QStringLiteral(".local/share/app.vantoro.station/work"));
        const QString tracking = QStringLiteral("TH0007654321");
        QVERIFY(scan(tracking));
        QString live;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                for (const QString& file : filesUnder(work, {QStringLiteral("*.recording.mp4")})) {
                    if (QFileInfo(file).size() > 0) {
                        live = file;
                        return true;
                    }
                }
                return false;
            }(),
            "the camera writes no recording", 60'000);
        const QStringList records = filesUnder(work, {QStringLiteral("vantoro_record_*.json")});
        QCOMPARE(records.size(), 1);
        const QString preferences =
            home_.filePath(QStringLiteral(".config/app.vantoro.station/preferences.json"));
        const QDateTime preferencesWritten = QFileInfo(preferences).lastModified();

        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(qEnvironmentVariable("VANTORO_ACCEPTANCE_PROGRAM",
                                          QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/Vantoro")),
                     {});
        QVERIFY2(second.waitForStarted(10'000), "the second copy does not start");
        QProcess search;
        search.setProcessEnvironment(environment());
        search.start(xdotool_, {QStringLiteral("search"), QStringLiteral("--sync"),
                                QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(second.processId())});
        QVERIFY2(search.waitForFinished(30'000), "the second copy shows no window");
        const QString window =
            QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').first().trimmed();
        QVERIFY(!window.isEmpty());
        QProcess name;
        name.setProcessEnvironment(environment());
        name.start(xdotool_, {QStringLiteral("getwindowname"), window});
        QVERIFY(name.waitForFinished(10'000));
        QCOMPARE(QString::fromUtf8(name.readAllStandardOutput()).trimmed(),
                 QStringLiteral("Vantoro เปิดอยู่แล้ว"));
        QTest::qWait(1000);
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QProcess::execute(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-f"), QStringLiteral("x11grab"),
                               QStringLiteral("-video_size"), QStringLiteral("1280x800"),
                               QStringLiteral("-i"), display_, QStringLiteral("-frames:v"),
                               QStringLiteral("1"), QStringLiteral("-y"),
                               QDir(shots).filePath(QStringLiteral("second-copy.png"))});
        }
        QCOMPARE(second.state(), QProcess::Running); // until the packer has read it
        // The packer reads it and presses OK (Enter on the focused button).
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY2(second.waitForFinished(20'000), "the second copy does not end at OK");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().contains("Vantoro is already open"));

        // Nothing of the first touched: its recording goes on, its record and settings stay.
        const qint64 sizeThen = QFileInfo(live).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(live).size() > sizeThen, 10'000);
        QCOMPARE(filesUnder(work, {QStringLiteral("vantoro_record_*.json")}), records);
        QCOMPARE(QFileInfo(preferences).lastModified(), preferencesWritten);
        QVERIFY(cameraRunning());

        // With no window manager in this X server, the keyboard stays with the closed dialog:
        // the packer's window takes it back, as a desktop gives it back after the dialog.
        QProcess own;
        own.setProcessEnvironment(environment());
        own.start(xdotool_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(program_.processId())});
        QVERIFY(own.waitForFinished(30'000));
        const QString ownWindow =
            QString::fromLatin1(own.readAllStandardOutput()).split(u'\n').first().trimmed();
        QVERIFY2(!ownWindow.isEmpty(), "the program's window is not found");
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), ownWindow}));
        QTest::qWait(1000);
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
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&work] {
                for (const QString& file : filesUnder(work, {QStringLiteral("*.recording.mp4")})) {
                    if (QFileInfo(file).size() > 0) {
                        return true;
                    }
                }
                return false;
            }(),
            "the camera writes no recording", 60'000);
        // Packing, long enough for a save that takes a while.
        QTest::qWait(5000);
        QVERIFY(scan(tracking));
        // Saving: the burn-in writes its video.
        QTRY_VERIFY2_WITH_TIMEOUT(!filesUnder(work, {QStringLiteral("*.overlay.mp4")}).isEmpty(),
                                  "no save under way", 60'000);
        QCOMPARE(noticeTextPixels(screenImage(environment())), 0);
        QVERIFY(scan(nextParcel));
        // Read while the processing dialog still dims the window (the light sidebar is dark),
        // in the same picture: the notice must stand above it, not after it.
        QTRY_VERIFY2_WITH_TIMEOUT(
            [this] {
                const QImage screen = screenImage(environment());
                return !screen.isNull() && QColor(screen.pixel(56, 500)).lightness() < 128 &&
                       noticeTextPixels(screen) > 200;
            }(),
            "no notice in the window while the video is saved", 10'000);

        // The recording is stored; the next parcel's scan started nothing.
        QTRY_VERIFY_WITH_TIMEOUT(
            filesUnder(folder, {QStringLiteral("*.mp4")}).size() == storedBefore + 1, 120'000);
        QTest::qWait(2000);
        const QStringList stored = filesUnder(folder, {QStringLiteral("*")});
        QCOMPARE(filesUnder(folder, {QStringLiteral("*.mp4")}).size(), storedBefore + 1);
        QVERIFY(stored.filter(tracking).size() >= 1);
        QVERIFY(stored.filter(nextParcel).isEmpty());
        QVERIFY(!cameraRunning());
    }
};

QTEST_GUILESS_MAIN(TestAcceptance)
#include "tst_acceptance.moc"
