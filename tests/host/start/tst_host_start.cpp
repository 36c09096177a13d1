/*
 * Tests the host program's start as a whole and in its parts. The whole-program tests lay out an
 * installed tree in a temporary folder, with the built program beside one of the test libraries.
 * They run it with an isolated home and the offscreen platform, then match what the library
 * printed on standard output and what the program printed on standard error. The other tests call
 * the parts directly: software-renderer detection, reading, writing and fitting the window
 * placement, the one-copy decision over a lock and a local socket, the listener's line protocol,
 * native service registration, and the folder dialog's language and theme. All runs share home_,
 * so a placement kept by one start is read by the next.
 */
#include "core/platform/instance_lock.h"
#include "instance/running_copy.h"
#include "permissions/media_permission_channel.h"
#include "services/folder_chooser.h"
#include "services/native_services.h"
#include "window/scene_graph_choice.h"
#include "window/window_placement.h"

#include <vantoro/host_services.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPalette>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantoro;
using namespace std::chrono_literals;

namespace {

// Selects what layOut puts beside the program: nothing, a library without vantoro_app_main, or the
// StandIn library that reports and then acts.
enum class Library { None, Entryless, StandIn };

// What holds the one-copy lock when a copy starts.
enum class OtherCopy {
    none,
    // A copy that crashed: no lock held, its socket file still there.
    goneLeavingItsSocket,
    // A running copy that answers.
    answering,
    // A running copy that takes the connection but never answers (it hangs).
    hanging,
    // A copy holding the lock without listening.
    notListening,
    // A copy holding the lock without listening, which ends a moment later.
    endingMeanwhile,
};

// Leaves a socket file at `path` with nobody behind it, as a crash does.
bool leaveStaleSocket(const QString& path) {
    // bind takes the path as bytes, so it is encoded the way the file system names files.
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero that the zero-filled address supplies; a path
    // filling all of sun_path would have none.
    if (native.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Binding creates the socket file. Closing the descriptor without listening or unlinking
    // leaves that file with nothing behind it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    // Succeeds only if bind worked and the file is still there after the close.
    return bound && QFileInfo(path).exists();
}

// exitCode stays -1 unless set. start() sets -2 when the program did not end normally within its
// time; output and errors hold the whole of stdout and stderr.
struct Run {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Returns 3 for every type and grants every request synchronously, so permission calls are
// answered during invoke().
class AllowingAuthorizer : public MediaAuthorizer {
public:
    int authorizationStatus(MediaType) override { return 3; }
    void requestAccess(MediaType, std::function<void(bool)> completion) override {
        completion(true);
    }
};

} // namespace

// These metatypes let the enums and placements serve as QTest data columns.
Q_DECLARE_METATYPE(OtherCopy)
Q_DECLARE_METATYPE(vantoro::StartRole)
Q_DECLARE_METATYPE(std::optional<vantoro::WindowPlacement>)
Q_DECLARE_METATYPE(vantoro::WindowPlacement)

class TestHostStart : public QObject {
    Q_OBJECT

private:
    // One home for all the program runs of this test, so state written by one start, such as
    // window.json, is there for the next.
    QTemporaryDir home_;

    // The program laid out as installed: <root>/bin/Vantoro beside the library, the tools in
    // <root>/Resources/ffmpeg/<arch>/.
    QString layOut(const QString& root, Library library) {
        const QDir bin(root + QStringLiteral("/bin"));
        const QDir tools(root + QStringLiteral("/Resources/ffmpeg/") +
                         QStringLiteral(VANTORO_FFMPEG_ARCH));
        // Each failed step returns an empty path, which callers reject with
        // QVERIFY(!program.isEmpty()).
        if (!QDir().mkpath(bin.path()) || !QDir().mkpath(tools.path())) {
            return {};
        }
        const QString program = bin.filePath(QStringLiteral("Vantoro"));
        // The program is copied, while ffmpeg and ffprobe are symbolic links to the system tools
        // under the per-architecture folder.
        if (!QFile::copy(QStringLiteral(VANTORO_PROGRAM_FILE), program) ||
            !QFile::link(QStringLiteral(VANTORO_SYSTEM_FFMPEG),
                         tools.filePath(QStringLiteral("ffmpeg"))) ||
            !QFile::link(QStringLiteral(VANTORO_SYSTEM_FFPROBE),
                         tools.filePath(QStringLiteral("ffprobe")))) {
            return {};
        }
        // With Library::None nothing is put at libraryFile, so the program finds no library to
        // load.
        const QString libraryFile = bin.filePath(QStringLiteral(VANTORO_APP_FILE_NAME));
        if (library == Library::StandIn &&
            !QFile::copy(QStringLiteral(VANTORO_STAND_IN_APP_FILE), libraryFile)) {
            return {};
        }
        if (library == Library::Entryless &&
            !QFile::copy(QStringLiteral(VANTORO_ENTRYLESS_APP_FILE), libraryFile)) {
            return {};
        }
        return program;
    }

    // The offscreen platform lets the window be shown without a display. HOME and the XDG folders
    // point into home_, so config, data, cache and runtime files stay out of the user's. The
    // synthetic camera is on, and the action variable tells the library what to do.
    QProcessEnvironment environment(const QString& action) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("VANTORO_SYNTHETIC_CAMERA"), QStringLiteral("1"));
        env.insert(QStringLiteral("VANTORO_STAND_IN_ACTION"), action);
        return env;
    }

    Run start(const QString& program, const QString& action) {
        const QProcessEnvironment env = environment(action);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, {});
        Run run;
        // A hang or crash becomes exitCode -2 after a kill and a short wait, so it fails the
        // exit-code check instead of blocking the test.
        if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished(5'000);
            run.exitCode = -2;
        } else {
            run.exitCode = process.exitCode();
        }
        // Both streams are read only after the process has ended, so they hold everything it
        // wrote.
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private slots:
    // Runs once before all tests; the runtime folder is created owner-only.
    void initTestCase() {
        QVERIFY(home_.isValid());
        QVERIFY(QDir().mkpath(home_.filePath(QStringLiteral("run"))));
        QFile::setPermissions(home_.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner);
        // The camera service's private folder goes to the test's home, not the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("own/share"))));
        // These variables apply to this test process, for the services it registers in-process
        // further down.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("own/cache"))));
    }

    void startsAndEnds_data() {
        QTest::addColumn<Library>("library");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("outputLines");
        QTest::addColumn<QString>("error");

        // A missing library and one without the entry both end with 1 and are told apart by the
        // text on stderr.
        QTest::newRow("no library") << Library::None << QString() << 1 << QStringList()
                                    << QStringLiteral("Cannot load the application library: ");
        QTest::newRow("a library without the entry")
            << Library::Entryless << QString() << 1 << QStringList()
            << QStringLiteral("has no entry vantoro_app_main");
        // The close row expects the camera to be reported authorized and closed: the environment
        // turns on the synthetic camera.
        QTest::newRow("the window closed")
            << Library::StandIn << QStringLiteral("close") << 0
            << QStringList{QStringLiteral("version: ") + QStringLiteral(VANTORO_VERSION),
                           QStringLiteral("window shown: yes"),
                           QStringLiteral("folder chooser: yes"),
                           QStringLiteral("url opener: yes"),
                           QStringLiteral("vantoro/media_permissions: authorized"),
                           QStringLiteral("vantoro/camera: true")}
            << QString();
        // The 3 given to exit() comes back as the program's exit code; no output lines are
        // checked.
        QTest::newRow("the library ends the loop")
            << Library::StandIn << QStringLiteral("exit:3") << 3 << QStringList() << QString();
    }

    void startsAndEnds() {
        QFETCH(Library, library);
        QFETCH(QString, action);
        QFETCH(int, exitCode);
        QFETCH(QStringList, outputLines);
        QFETCH(QString, error);

        QTemporaryDir root;
        const QString program = layOut(root.path(), library);
        QVERIFY(!program.isEmpty());
        const Run run = start(program, action);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.output + run.errors));
        // Each expected line must appear whole somewhere in the output; the order is not checked.
        const QStringList lines = run.output.split(u'\n');
        for (const QString& line : outputLines) {
            QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" in\n") + run.output));
        }
        // An empty error column leaves stderr unchecked.
        if (!error.isEmpty()) {
            QVERIFY2(run.errors.contains(error), qPrintable(run.errors));
        }
    }

    void softwareRasterizers_data() {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        // The renderer text is matched on more than the word LLVM: a hardware driver built with
        // LLVM is not software, and an empty renderer string (no OpenGL) is not software either.
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("swrast") << "Mesa X11 swrast" << true;
        QTest::newRow("Windows' own") << "GDI Generic Software Rasterizer" << true;
        QTest::newRow("a card whose driver is built with LLVM")
            << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)" << false;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("no OpenGL") << "" << false;
    }
    void softwareRasterizers() {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(isSoftwareRasterizer(renderer), software);
    }

    // The first run moves the window to 100,80 at 640x400 and closes it, which must leave
    // window.json under home_'s config folder. The second run prints the frame it opened with, and
    // that frame must be the kept one.
    void placeKeptAcrossStarts() {
        QTemporaryDir root;
        const QString program = layOut(root.path(), Library::StandIn);
        QVERIFY(!program.isEmpty());
        const Run first = start(program, QStringLiteral("place:100,80,640,400"));
        QVERIFY2(first.exitCode == 0, qPrintable(first.output + first.errors));
        QVERIFY(QFile::exists(
            home_.filePath(QStringLiteral(".config/app.vantoro.station/window.json"))));

        const Run second = start(program, QStringLiteral("close"));
        QVERIFY2(second.exitCode == 0, qPrintable(second.output + second.errors));
        QVERIFY2(second.output.split(u'\n').contains(QStringLiteral("window: 100,80,640,400")),
                 qPrintable(second.output));
    }

    void keptPlacementRead_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("valid");

        // Only the first row is usable: an object with four whole-number sides of a usable size. A
        // width of 20 is too small, and 8000000000 is beyond the range of int.
        QTest::newRow("kept") << QByteArray(R"({"x":10,"y":-20,"width":800,"height":600})") << true;
        QTest::newRow("not JSON") << QByteArray("x=10") << false;
        QTest::newRow("a list") << QByteArray("[10,20,800,600]") << false;
        QTest::newRow("a side missing") << QByteArray(R"({"x":10,"y":20,"width":800})") << false;
        QTest::newRow("a side as text")
            << QByteArray(R"({"x":10,"y":20,"width":"800","height":600})") << false;
        QTest::newRow("too small to use")
            << QByteArray(R"({"x":10,"y":20,"width":20,"height":600})") << false;
        QTest::newRow("beyond any screen")
            << QByteArray(R"({"x":10,"y":20,"width":8000000000,"height":600})") << false;
    }

    void keptPlacementRead() {
        QFETCH(QByteArray, content);
        QFETCH(bool, valid);

        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("window.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(readWindowPlacement(file.fileName()).has_value(), valid);
    }

    void keptPlacementWrittenAndRead() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("config/window.json"));
        // A negative x and the maximized flag must both survive the round trip.
        const WindowPlacement placement{QPoint(-300, 40), QSize(1024, 700), true};
        // The config folder does not exist yet; the write has to create it.
        QVERIFY(writeWindowPlacement(path, placement));
        QCOMPARE(readWindowPlacement(path), std::optional<WindowPlacement>(placement));
        // 0x0077 covers every group and other bit of QFileDevice::Permissions, so the created
        // folder must be owner-only.
        QCOMPARE(QFile::permissions(folder.filePath(QStringLiteral("config"))).toInt() & 0x0077, 0);
    }

    void placementFitsTheScreens_data() {
        QTest::addColumn<std::optional<WindowPlacement>>("kept");
        QTest::addColumn<WindowPlacement>("expected");

        const QSize defaultSize(1280, 800);
        // Centred on the first screen: (1920 - 1280) / 2 = 320 and (1080 - 800) / 2 = 140.
        QTest::newRow("nothing kept: centred")
            << std::optional<WindowPlacement>()
            << WindowPlacement{QPoint(320, 140), defaultSize, false};
        QTest::newRow("on the first screen")
            << std::optional(WindowPlacement{QPoint(10, 20), QSize(800, 600), true})
            << WindowPlacement{QPoint(10, 20), QSize(800, 600), true};
        // x 2000 lies past the first screen's 1920, inside the second, so the placement is kept as
        // it is.
        QTest::newRow("on the second screen")
            << std::optional(WindowPlacement{QPoint(2000, 100), QSize(800, 600), false})
            << WindowPlacement{QPoint(2000, 100), QSize(800, 600), false};
        // x is 670 and y is 1000, so the 1280x800 window spans rows 1000 to 1800. Only 80 rows
        // touch the first screen and 24 touch the second, which is too little, so it falls back to
        // the centred default.
        QTest::newRow("mostly off every screen")
            << std::optional(WindowPlacement{QPoint(1900 - 1280 + 50, 1000), defaultSize, false})
            << WindowPlacement{QPoint(320, 140), defaultSize, false};
        // x 5000 is past both screens, which end at 3200. The size is kept and the window is
        // centred on the first screen: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
        QTest::newRow("a screen unplugged since")
            << std::optional(WindowPlacement{QPoint(5000, 100), QSize(800, 600), false})
            << WindowPlacement{QPoint(560, 240), QSize(800, 600), false};
        // 3000x2000 is cut down to the first screen's 1920x1080 at its corner.
        QTest::newRow("larger than the screen")
            << std::optional(WindowPlacement{QPoint(0, 0), QSize(3000, 2000), false})
            << WindowPlacement{QPoint(0, 0), QSize(1920, 1080), false};
    }

    void placementFitsTheScreens() {
        QFETCH(std::optional<WindowPlacement>, kept);
        QFETCH(WindowPlacement, expected);

        // A 1920x1080 screen with a 1280x1024 one to its right.
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        const WindowPlacement fitted = fitToScreens(kept, screens, QSize(1280, 800));
        QCOMPARE(fitted.position, expected.position);
        QCOMPARE(fitted.size, expected.size);
        QCOMPARE(fitted.maximized, expected.maximized);
    }

    void startDecided_data() {
        QTest::addColumn<OtherCopy>("other");
        QTest::addColumn<StartRole>("role");

        QTest::newRow("no other copy") << OtherCopy::none << StartRole::run;
        QTest::newRow("a crashed copy's socket left")
            << OtherCopy::goneLeavingItsSocket << StartRole::run;
        QTest::newRow("a running copy that answers")
            << OtherCopy::answering << StartRole::endShownByOther;
        QTest::newRow("a running copy that hangs")
            << OtherCopy::hanging << StartRole::endOtherUnreachable;
        QTest::newRow("a lock holder that never listens")
            << OtherCopy::notListening << StartRole::endOtherUnreachable;
        QTest::newRow("a lock holder that ends meanwhile")
            << OtherCopy::endingMeanwhile << StartRole::run;
    }

    void startDecided() {
        QFETCH(OtherCopy, other);
        QFETCH(StartRole, role);

        QTemporaryDir folder;
        const QString lockPath = folder.filePath(QStringLiteral("support/instance.lock"));
        // The socket path is derived from the lock path, so decideStart and the listeners meet at
        // the same file.
        const QString socketPath = runningCopySocketPath(lockPath);
        std::unique_ptr<InstanceLock> held;
        // In these rows this test process takes the lock itself and so plays the other copy; in
        // the crashed row nobody holds it.
        if (other != OtherCopy::none && other != OtherCopy::goneLeavingItsSocket) {
            held = std::make_unique<InstanceLock>(lockPath);
            QCOMPARE(held->outcome(), InstanceLock::Outcome::held);
        }
        RunningCopyListener listener;
        int shows = 0;
        connect(&listener, &RunningCopyListener::showRequested, this, [&shows] { ++shows; });
        // silent accepts connections but never reads or writes, which is how a hanging copy looks.
        QLocalServer silent;
        switch (other) {
        case OtherCopy::answering:
            QVERIFY(listener.listen(socketPath));
            break;
        case OtherCopy::hanging:
            QVERIFY(QDir().mkpath(QFileInfo(socketPath).absolutePath()));
            QVERIFY(silent.listen(socketPath));
            break;
        case OtherCopy::goneLeavingItsSocket:
            QVERIFY(QDir().mkpath(QFileInfo(socketPath).absolutePath()));
            QVERIFY(leaveStaleSocket(socketPath));
            break;
        case OtherCopy::endingMeanwhile:
            // held is released on this thread's event loop, which the QTRY wait below keeps
            // running.
            QTimer::singleShot(200ms, this, [&held] { held.reset(); });
            break;
        case OtherCopy::none:
        case OtherCopy::notListening:
            break;
        }

        // The endingMeanwhile row alone gets a 60 s listenerWait. That gives the decision ample
        // time past the lock's release at 200 ms, while the other rows finish quickly with 300 ms.
        StartLimits limits;
        limits.answerLimit = 300ms;
        limits.listenerWait = other == OtherCopy::endingMeanwhile ? 60s : 300ms;
        limits.retryInterval = 20ms;
        // Decided on a thread of its own: the running copy of this test answers on this one.
        auto deciding = std::async(std::launch::async,
                                   [lockPath, limits] { return decideStart(lockPath, limits); });
        // QTRY spins this thread's event loop while it polls the future, so the listener, the
        // silent server and the timer can act.
        QTRY_VERIFY_WITH_TIMEOUT(deciding.wait_for(0s) == std::future_status::ready, 60'000);
        const StartDecision decision = deciding.get();
        QCOMPARE(decision.role, role);
        // Only the row with an answering copy may raise showRequested, and only once.
        QCOMPARE(shows, other == OtherCopy::answering ? 1 : 0);
        if (role == StartRole::run) {
            QVERIFY(decision.lock);
            QCOMPARE(decision.lock->outcome(), InstanceLock::Outcome::held);
            // The copy that runs listens where the later ones ask, whatever was left there.
            QString reason;
            RunningCopyListener own;
            // Listening must work even where the crashed copy left its socket file.
            QVERIFY2(own.listen(socketPath, &reason), qPrintable(reason));
            // The socket's folder must grant no group or other permission.
            QCOMPARE(QFile::permissions(QFileInfo(socketPath).absolutePath()) &
                         (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                     QFileDevice::Permissions());
        } else {
            QVERIFY(!decision.lock);
            // This test process holds the lock, so its own pid is the other copy's.
            QCOMPARE(decision.otherProcessId, std::optional<qint64>(::getpid()));
        }
    }

    // Only the request of a later copy is taken; anything else is dropped unanswered.
    void listenerTakesOnlyTheRequest_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("shown");

        // Only the exact line "vantoro show\n" counts. A repeat in one line, a missing line end,
        // another word, 200 bytes with no line end, or nothing at all is dropped.
        QTest::newRow("the request") << QByteArray("vantoro show\n") << true;
        QTest::newRow("another request") << QByteArray("vantoro quit\n") << false;
        QTest::newRow("the request twice in one line")
            << QByteArray("vantoro showvantoro show\n") << false;
        QTest::newRow("a long line without an end") << QByteArray(200, 'x') << false;
        QTest::newRow("the request without its line end") << QByteArray("vantoro show") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }

    void listenerTakesOnlyTheRequest() {
        QFETCH(QByteArray, sent);
        QFETCH(bool, shown);

        QTemporaryDir folder;
        const QString socketPath = runningCopySocketPath(folder.filePath(QStringLiteral("x.lock")));
        RunningCopyListener listener;
        int shows = 0;
        connect(&listener, &RunningCopyListener::showRequested, this, [&shows] { ++shows; });
        QVERIFY(listener.listen(socketPath));

        QLocalSocket peer;
        QByteArray answer;
        // Collects whatever the listener writes before the connection ends.
        connect(&peer, &QLocalSocket::readyRead, this, [&] { answer += peer.readAll(); });
        peer.connectToServer(socketPath);
        QTRY_COMPARE(peer.state(), QLocalSocket::ConnectedState);
        peer.write(sent);
        // Whatever was sent, the connection ends: answered, or dropped.
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 10'000);
        QCOMPARE(shows, shown ? 1 : 0);
        // An accepted request is answered with "shown\n"; any other input gets no bytes.
        QCOMPARE(answer, shown ? QByteArray("shown\n") : QByteArray());
    }

    // The program started while another copy runs: the running copy comes to the front and shows
    // the notice in its own window; the later copy ends without a window or the library.
    void secondCopyEndsAndTheFirstShowsIt() {
        QTemporaryDir root;
        const QString program = layOut(root.path(), Library::StandIn);
        QVERIFY(!program.isEmpty());
        QProcess first;
        // With the notice action the first copy closes its window after the first notice it gets,
        // and so ends with 0.
        first.setProcessEnvironment(environment(QStringLiteral("notice")));
        first.start(program, {});
        QVERIFY(first.waitForStarted(10'000));
        QByteArray firstOutput;
        // Output is gathered as it comes until the library has reported its window, so the first
        // copy is up and holds the lock before the second starts.
        QTRY_VERIFY_WITH_TIMEOUT(
            (firstOutput += first.readAllStandardOutput()).contains("window shown: yes"), 60'000);

        const Run second = start(program, QStringLiteral("close"));
        QVERIFY2(second.exitCode == 0, qPrintable(second.output + second.errors));
        // The second copy names the first one's pid on stderr.
        QVERIFY2(second.errors.contains(QStringLiteral("Vantoro is already open (process %1); it "
                                                       "came to the front")
                                            .arg(first.processId())),
                 qPrintable(second.errors));
        // The second copy never loaded the library, so none of the library's report lines appear.
        QVERIFY2(!second.output.contains(QStringLiteral("window shown")),
                 qPrintable(second.output));

        QVERIFY(first.waitForFinished(60'000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        firstOutput += first.readAllStandardOutput();
        const QStringList lines = QString::fromUtf8(firstOutput).split(u'\n');
        // Exactly one notice reached the first copy, with the kAlreadyOpenNotice text.
        QCOMPARE(lines.filter(QStringLiteral("notice: ")),
                 QStringList{QStringLiteral("notice: ") + kAlreadyOpenNotice});
        QVERIFY(first.readAllStandardError().contains("A later copy was started"));
    }

    void servicesRegisteredInOrder() {
        MethodChannelRegistry channels;
        TextureRegistry textures;
        HostServices host;
        host.channels = &channels;
        host.textures = &textures;
        // Set before registration, which copies it into host.applicationVersion.
        QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));

        const NativeServices services =
            registerNativeServices(host, std::make_shared<AllowingAuthorizer>(), this);
        // The names must come in exactly this order.
        QCOMPARE(services.registered,
                 (QStringList{QStringLiteral("camera"), QStringLiteral("folder_chooser"),
                              QStringLiteral("serial_ports"), QStringLiteral("version"),
                              QStringLiteral("share"), QStringLiteral("preference_store"),
                              QStringLiteral("url_opener"), QStringLiteral("media_permissions")}));
        QVERIFY(services.camera);
        QVERIFY(host.chooseFolder);
        QVERIFY(host.openUrl);
        QCOMPARE(host.applicationVersion, QStringLiteral("9.8.7"));

        // Both channels answer; a bad target is refused before the method is looked at.
        std::optional<MethodReply> permission;
        channels.invoke(QString::fromLatin1(kMediaPermissionChannel), QStringLiteral("status"),
                        QVariantMap{{QStringLiteral("target"), QStringLiteral("microphone")}},
                        [&permission](MethodReply reply) { permission = std::move(reply); });
        // permission is set without any wait, so the status answer came during invoke().
        QVERIFY(permission);
        QCOMPARE(permission->value.toString(), QStringLiteral("authorized"));
        std::optional<MethodReply> refused;
        // "nothing" with no arguments gets INVALID_ARGUMENTS, not NotImplemented.
        channels.invoke(QString::fromLatin1(kMediaPermissionChannel), QStringLiteral("nothing"),
                        QVariant(), [&refused](MethodReply reply) { refused = std::move(reply); });
        QVERIFY(refused);
        QCOMPARE(refused->errorCode, QStringLiteral("INVALID_ARGUMENTS"));
        std::optional<MethodReply> closed;
        channels.invoke(QStringLiteral("vantoro/camera"), QStringLiteral("isClosed"), QVariant(),
                        [&closed](MethodReply reply) { closed = std::move(reply); });
        // The camera's answer may come through the event loop, hence QTRY.
        QTRY_VERIFY(closed);
        QCOMPARE(closed->kind, MethodReply::Kind::Success);
        QCOMPARE(closed->value.toBool(), true);
    }
    // Debian's Qt has no Thai for its file dialog: every label, button, tip and column heading of
    // the folder chooser is Thai once the services are registered.
    void folderChooserIsThai() {
        MethodChannelRegistry channels;
        TextureRegistry textures;
        HostServices host;
        host.channels = &channels;
        host.textures = &textures;
        // The services are registered before the dialog is made.
        const NativeServices services =
            registerNativeServices(host, std::make_shared<AllowingAuthorizer>(), this);

        const std::unique_ptr<QFileDialog> dialog =
            makeFolderDialog(QStringLiteral("เลือกโฟลเดอร์นี้"));
        // Forces Qt's widget dialog, whose named children the test can find and read.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setDirectory(QDir::tempPath());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("เลือกโฟลเดอร์"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(),
                 QStringLiteral("ค้นหาใน:"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text(),
                 QStringLiteral("ชนิดไฟล์:"));
        QStringList buttons;
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            buttons << button->text();
        }
        // The accept button carries the text given to makeFolderDialog.
        QVERIFY2(buttons.contains(QStringLiteral("เลือกโฟลเดอร์นี้")), qPrintable(buttons.join(u'|')));
        QVERIFY2(buttons.contains(QStringLiteral("ยกเลิก")), qPrintable(buttons.join(u'|')));

        // Whatever else it shows, none of its own words is English.
        const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
        QStringList shown;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            shown << label->text();
        }
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            shown << button->text() << button->toolTip();
        }
        // The type list's items and the detail view's column headings are read too, through the
        // view's model.
        const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; i < types->count(); ++i) {
            shown << types->itemText(i);
        }
        const auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        for (int column = 0; column < details->model()->columnCount(); ++column) {
            shown << details->model()->headerData(column, Qt::Horizontal).toString();
        }
        for (const QString& text : shown) {
            QVERIFY2(!english.match(text).hasMatch(), qPrintable(text));
        }
        dialog->reject();
    }

    // The chooser is a widget window, outside the screens' theme: in the dark theme it takes the
    // program's navy with light text, in the light one it stays as the system draws it.
    void folderChooserFollowsTheTheme() {
        // The application palette's window colour is read before any dialog is made, to compare
        // against the light dialog.
        const QColor page = QApplication::palette().color(QPalette::Window);
        const std::unique_ptr<QFileDialog> dark =
            makeFolderDialog(QStringLiteral("เลือกโฟลเดอร์นี้"), DialogTheme::dark);
        dark->setOption(QFileDialog::DontUseNativeDialog);
        dark->setDirectory(QDir::tempPath());
        dark->show();
        QVERIFY(QTest::qWaitForWindowExposed(dark.get()));
        const auto* list = dark->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(list);
        for (const QWidget* widget :
             {static_cast<const QWidget*>(dark.get()), static_cast<const QWidget*>(list)}) {
            const QPalette palette = widget->palette();
            // Lightness runs from 0 to 255: window and base must be below 64 and text above 192.
            QVERIFY(palette.color(QPalette::Window).lightness() < 64);
            QVERIFY(palette.color(QPalette::Base).lightness() < 64);
            QVERIFY(palette.color(QPalette::Text).lightness() > 192);
        }
        // What is drawn is dark: the dialog's own pixels, mostly.
        const QImage drawn = dark->grab().toImage();
        int darkPixels = 0;
        for (int y = 0; y < drawn.height(); y += 4) {
            for (int x = 0; x < drawn.width(); x += 4) {
                darkPixels += QColor(drawn.pixel(x, y)).lightness() < 64 ? 1 : 0;
            }
        }
        QVERIFY2(darkPixels * 2 > (drawn.height() / 4) * (drawn.width() / 4),
                 qPrintable(QString::number(darkPixels)));
        dark->reject();
        const std::unique_ptr<QFileDialog> light =
            makeFolderDialog(QStringLiteral("เลือกโฟลเดอร์นี้"), DialogTheme::light);
        // The light dialog keeps the application's own window colour and is not shown.
        QCOMPARE(light->palette().color(QPalette::Window), page);
    }
};

QTEST_MAIN(TestHostStart)
#include "tst_host_start.moc"
