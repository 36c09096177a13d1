/*
 * Exercises the application start-up in three ways: AppBootstrap::initialize called directly,
 * BootstrapController driven through failed attempts, retries and overlapping attempts, and the
 * QML start-up view shown with showBootstrap. The Startup helper builds a BootstrapEnvironment
 * whose preference-store and database hooks add each step to a list, sleep for a chosen delay, may
 * wait at a Gate the test opens later, and may throw, so tests can force timeouts, failures and
 * attempts that overlap. Weak pointers to gates and databases let tests check that an abandoned
 * step still finishes and then releases what it held. Other tests use the real default database
 * path and the recording journal to cover a damaged database rebuilt from filed videos, a folder
 * blocked by a file, recovery of journal records left by a crash, host notices and a missing
 * bundled tool. One IsolatedHome is created before the first test and kept for the whole run.
 */
#include "support/gate.h"
#include "support/test_support.h"

#include "app/app_context.h"
#include "app/app_entry.h"
#include "app/theme/app_theme.h"
#include "core/bootstrap/app_bootstrap.h"
#include "core/bootstrap/bootstrap_controller.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/media/ffmpeg_locator.h"
#include "core/preferences/json_file_preference_store.h"
#include "core/providers/app_container.h"
#include "core/storage/recording_storage.h"
#include "features/record/data/recording_journal.h"
#include "features/recordings/data/recording_file_guard.h"
#include "features/recordings/data/recording_repository.h"
#include "features/settings/presentation/settings_controller.h"

#include <vantoro/host_services.h>

#include <QCoroTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A start-up environment on a real preference file in a temporary folder, with step times that
// the test chooses, steps held at gates the test opens, and a record of the steps in the order
// they ran.
struct Startup {
    // Holds the preference file and is removed with the Startup, so each test starts from an empty
    // store.
    QTemporaryDir dir;
    // Each hook appends its step name when the start-up calls it, so tests can check both the
    // order of steps and how many attempts reached each step.
    QStringList steps;
    // Delays are read when a hook runs, not when environment() is built, so a test can change them
    // between attempts.
    std::chrono::milliseconds storeDelay{0};
    std::chrono::milliseconds databaseDelay{0};
    // Also read when the database hook runs: in onlyTheLatestAttemptIsShown the flag is flipped
    // between starts, and each attempt sees the value current at its own database step.
    bool databaseFails = false;
    // The next step of each kind waits here (taken by that step).
    std::shared_ptr<Gate> storeGate;
    // Set to null once a step takes it, so only the first step of that kind after setting it
    // waits; later attempts run straight through.
    std::shared_ptr<Gate> databaseGate;
    // The database of the latest attempt: it goes away when nothing of that attempt is left.
    std::weak_ptr<AppDatabase> database;

    // The store hook opens this same path, so a test can write the file before the start-up and
    // the start-up reads what it wrote.
    QString storePath() const { return dir.filePath(QStringLiteral("preferences.json")); }

    // Static and taking every argument by value, so the coroutine frame owns its own copies and a
    // step abandoned after a timeout can still finish after the Startup that launched it is gone.
    static QCoro::Task<std::shared_ptr<PreferenceStore>>
    openStore(QString path, std::chrono::milliseconds delay, std::shared_ptr<Gate> gate) {
        co_await QCoro::sleepFor(delay);
        if (gate) {
            // Waits only when the test handed this step a gate; with no gate the store opens right
            // after the delay.
            co_await gate->wait();
        }
        // Opens the real JSON-backed store, so malformed or corrupt file contents reach the
        // start-up exactly as written.
        co_return co_await JsonFilePreferenceStore::open(path);
    }

    // Holds the shared AppDatabase for its whole run; the weak pointer in Startup therefore
    // expires only after this step has ended and the start-up has let go of it.
    static QCoro::Task<> openDatabase(std::shared_ptr<AppDatabase> database,
                                      std::chrono::milliseconds delay, bool fails,
                                      std::shared_ptr<Gate> gate) {
        co_await QCoro::sleepFor(delay);
        if (gate) {
            co_await gate->wait();
        }
        if (fails) {
            // The message text is what the tests expect to see unchanged, after the "Bad state: "
            // prefix, in the error views.
            throw StateError(QStringLiteral("database is locked"));
        }
    }

    // The hooks capture this, so the Startup must outlive every call to them; each test keeps its
    // Startup on the stack until its last check.
    std::shared_ptr<BootstrapEnvironment> environment() {
        auto env = std::make_shared<BootstrapEnvironment>();
        // Short enough that a step held at a gate fails with the timeout message quickly; tests
        // that must hold a step longer raise it.
        env->stepTimeLimit = 300ms;
        env->logOutput = LogOutput::Silent;
        env->openPreferenceStore = [this] {
            steps << QStringLiteral("store");
            // std::exchange hands the gate to this step and clears the field in one move, which is
            // what makes the gate apply to a single step.
            return openStore(storePath(), storeDelay, std::exchange(storeGate, nullptr));
        };
        env->openDatabase = [this](std::shared_ptr<AppDatabase> opened) {
            steps << QStringLiteral("database");
            // Overwritten on every attempt, so it always tracks the most recent attempt's
            // database, not the first.
            database = opened;
            return openDatabase(std::move(opened), databaseDelay, databaseFails,
                                std::exchange(databaseGate, nullptr));
        };
        return env;
    }
};

// Files a video the way a recording does, into the recordings folder of `storageFolder`.
Recording fileVideo(const QString& storageFolder, int n) {
    // Deleted at function return; the camera file is only needed until finalize, which is awaited
    // before returning.
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("camera.mp4"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write the camera file");
    }
    // File size and content depend on n so every video is distinct: n = 4 writes 1004 bytes of
    // 'e'.
    file.write(QByteArray(1000 + n, char('a' + n)));
    file.close();
    // Month and day wrap so any n gives a valid date: n = 13 gives 13 February, 09:13:05.
    const QDateTime finished = QDateTime(QDate(2025, 1 + n % 12, 1 + n % 28), QTime(9, n % 60, 5));
    RecordingFinalizeRequest request{
        .temporaryPath = source,
        .storageFolder = storageFolder,
        .trackingNumber = QStringLiteral("TH%1").arg(100000 + n),
        .orderNumber =
            n % 2 ? std::optional<QString>(QStringLiteral("ORD-%1").arg(n)) : std::nullopt,
        .isReturnedProduct = n % 3 == 0,
        .startedAt = finished.addSecs(-40 - n),
        .finishedAt = finished,
        .fps = 30,
        .audioEnabled = n % 2 == 0,
        .cameraName = QStringLiteral("กล้อง %1").arg(n),
        .resolutionWidth = 1280,
        .resolutionHeight = 720,
        .weightValue = 1.25 * n,
        .weightUnit = QStringLiteral("kg"),
        .weightMeasuredAt = finished.addSecs(-1),
        .stationName = QStringLiteral("Packing-01"),
    };
    // Finalized the same way a live recording is, which is what leaves the files that a later
    // rebuild of the database lists again.
    return await(RecordingStorage(nullptr).finalize(std::move(request)));
}

// Returns an empty string when no object has that name, so a missing item fails the comparison
// instead of crashing.
QString textOf(QObject* root, const char* objectName) {
    auto* item = root->findChild<QObject*>(QString::fromLatin1(objectName));
    return item ? item->property("text").toString() : QString();
}

// Only Quick items can be visible; a missing object or a non-item counts as not shown.
bool isShown(QObject* root, const char* objectName) {
    auto* item =
        qobject_cast<QQuickItem*>(root->findChild<QObject*>(QString::fromLatin1(objectName)));
    return item && item->isVisible();
}

void saveScreenshot(QQuickView& view, const QString& name) {
    // Screenshots are written only when this variable names a folder; otherwise the call does
    // nothing.
    const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        view.grabWindow().save(QDir(folder).filePath(name));
    }
}

} // namespace

class TestBootstrap : public QObject {
    Q_OBJECT

private slots:
    // Created once before the first test and kept until the test object is destroyed, so every
    // test runs inside the same IsolatedHome.
    void initTestCase() { home_ = std::make_unique<IsolatedHome>(); }

    void startsInOrderWithTheLoadedSettings() {
        Startup startup;
        {
            auto store = await(JsonFilePreferenceStore::open(startup.storePath()));
            await(store->writeText(QStringLiteral("app_settings"),
                                   QStringLiteral(R"({"shopName":"ร้านทดสอบ"})")));
        }
        const AppBootstrapResult result = await(AppBootstrap::initialize(*startup.environment()));
        // The store step must come before the database step, and each runs exactly once.
        QCOMPARE(startup.steps, (QStringList{QStringLiteral("store"), QStringLiteral("database")}));
        QCOMPARE(result.container->initialSettings().shopName, QStringLiteral("ร้านทดสอบ"));
        // The settings controller exists before the first screen, holding the loaded settings.
        QCOMPARE(result.container->settingsController().state().shopName,
                 QStringLiteral("ร้านทดสอบ"));
        QVERIFY(result.container->appLogger());
        QVERIFY(result.container->platformInfo());
        QVERIFY(result.container->userRepository());
    }

    void unreadableSettingsStartWithTheDefaults() {
        Startup startup;
        {
            auto store = await(JsonFilePreferenceStore::open(startup.storePath()));
            await(store->writeText(QStringLiteral("app_settings"), QStringLiteral("{not json")));
        }
        const AppBootstrapResult result = await(AppBootstrap::initialize(*startup.environment()));
        // Text that is not JSON falls back to the defaults, whose station name is the one checked
        // here.
        QCOMPARE(result.container->initialSettings().stationName, QStringLiteral("Packing-01"));
        // The window's first notices say so.
        QVERIFY(result.container->settingsReadNotice().startsWith(
            QStringLiteral("อ่านการตั้งค่าที่บันทึกไว้ไม่ได้ทั้งชุด")));
    }

    // Each row names which step is held or failing and the error text expected: a held step runs
    // past the 300 ms limit and yields that step's timeout message, while a thrown error keeps its
    // own text.
    void stepFailures_data() {
        QTest::addColumn<bool>("storeHeld");
        QTest::addColumn<bool>("databaseHeld");
        QTest::addColumn<bool>("databaseFails");
        QTest::addColumn<QString>("expected");
        QTest::newRow("store too slow")
            << true << false << false << "การโหลดการตั้งค่า ใช้เวลานานเกินไป";
        QTest::newRow("database too slow")
            << false << true << false << "การเปิดฐานข้อมูล ใช้เวลานานเกินไป";
        QTest::newRow("database fails: its text unchanged")
            << false << false << true << "Bad state: database is locked";
    }

    void stepFailures() {
        QFETCH(bool, storeHeld);
        QFETCH(bool, databaseHeld);
        QFETCH(bool, databaseFails);
        QFETCH(QString, expected);
        Startup startup;
        auto gate = std::make_shared<Gate>();
        (storeHeld ? startup.storeGate : startup.databaseGate) = gate;
        if (!storeHeld && !databaseHeld) {
            // For the failing row nothing should be held, so the gate is opened before the start
            // and the database step goes straight on to throw.
            gate->open();
        }
        startup.databaseFails = databaseFails;
        const auto failure = failureOf(AppBootstrap::initialize(*startup.environment()));
        QVERIFY(failure);
        QCOMPARE(errorText(failure), expected);
        // The abandoned step ends after the failure, on what it owns.
        std::weak_ptr<Gate> held = gate;
        gate->open();
        gate.reset();
        QTRY_VERIFY(held.expired());
        // The abandoned step also owned the database it was opening; that must be released too.
        QTRY_VERIFY(startup.database.expired());
    }

    void corruptStoreFileIsShownAndKept() {
        Startup startup;
        QFile file(startup.storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A cut-off JSON object that cannot be parsed.
        file.write("{\"app_users_v1\": ");
        file.close();
        const auto failure = failureOf(AppBootstrap::initialize(*startup.environment()));
        QVERIFY(errorText(failure).contains(QStringLiteral("อ่านไฟล์การตั้งค่าไม่สำเร็จ")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The start-up must leave the corrupt bytes in place instead of overwriting them with a
        // new store.
        QCOMPARE(file.readAll(), QByteArray("{\"app_users_v1\": "));
    }

    void retryRunsTheWholeStartUpAgain() {
        Startup startup;
        auto gate = std::make_shared<Gate>();
        startup.databaseGate = gate;
        BootstrapController controller(startup.environment());
        controller.start();
        QTRY_COMPARE(controller.status(), BootstrapController::Status::Failed);
        QCOMPARE(controller.errorText(), QStringLiteral("การเปิดฐานข้อมูล ใช้เวลานานเกินไป"));

        // Taken before the second start, because the second attempt's database hook replaces
        // startup.database.
        const std::weak_ptr<AppDatabase> abandoned = startup.database;
        // The gate was taken by the first attempt, so this attempt's database step runs without
        // waiting and succeeds.
        controller.start();
        // The failure stays shown while the new attempt runs.
        QCOMPARE(controller.status(), BootstrapController::Status::Failed);
        QTRY_COMPARE(controller.status(), BootstrapController::Status::Ready);
        QVERIFY(controller.container());
        // Two full passes of both steps: a retry starts again from the store, not just the failed
        // step.
        QCOMPARE(startup.steps, (QStringList{"store", "database", "store", "database"}));

        // The abandoned step of the first attempt ends now, and changes nothing.
        const std::shared_ptr<AppContainer> container = controller.container();
        gate->open();
        gate.reset();
        // The first attempt's step now finishes; its database is released and its late result must
        // not touch the controller.
        QTRY_VERIFY(abandoned.expired());
        QCOMPARE(controller.status(), BootstrapController::Status::Ready);
        QCOMPARE(controller.container(), container);
    }

    void onlyTheLatestAttemptIsShown() {
        Startup startup;
        startup.databaseFails = true;
        BootstrapController controller(startup.environment());
        controller.start();
        // First attempt fails, giving two steps so far.
        QTRY_COMPARE(controller.status(), BootstrapController::Status::Failed);

        // A slow attempt that would succeed, then a quick one that fails: the earlier attempt ends
        // last, and must not replace the later one's outcome.
        auto gate = std::make_shared<Gate>();
        startup.databaseFails = false;
        startup.storeGate = gate;
        // Slow attempt: its store step takes the gate and waits there, giving three steps.
        controller.start();
        startup.databaseFails = true;
        // Quick attempt: no gate left, so its store and database run at once and fail, giving five
        // steps.
        controller.start();
        QTRY_COMPARE(startup.steps.size(), 5);
        // The quick attempt has ended and released its database; the slow one has not yet reached
        // its database step.
        QTRY_VERIFY(startup.database.expired());
        QCOMPARE(controller.status(), BootstrapController::Status::Failed);

        // The slow attempt goes on and succeeds; its result is dropped.
        startup.databaseFails = false;
        gate->open();
        gate.reset();
        // The sixth step is the slow attempt's database step; once its database is released the
        // attempt is over.
        QTRY_COMPARE(startup.steps.size(), 6);
        QTRY_VERIFY(startup.database.expired());
        QCOMPARE(controller.status(), BootstrapController::Status::Failed);
        // Status and text both still come from the later, quick attempt.
        QCOMPARE(controller.errorText(), QStringLiteral("Bad state: database is locked"));
    }

    void viewsShowTheStartUpInThai() {
        Startup startup;
        // The delay keeps the start-up running long enough for the waiting label to be checked and
        // captured before the failure appears.
        startup.databaseDelay = 150ms;
        startup.databaseFails = true;
        QQuickView view;
        view.resize(900, 600);
        showBootstrap(view, startup.environment());
        QVERIFY(view.rootObject());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject* root = view.rootObject();

        QVERIFY(isShown(root, "startingLabel"));
        QCOMPARE(textOf(root, "startingLabel"), QStringLiteral("กำลังเริ่ม Vantoro..."));
        saveScreenshot(view, QStringLiteral("startup-waiting.png"));

        QTRY_VERIFY(isShown(root, "bootstrapErrorView"));
        QCOMPARE(textOf(root, "errorTitle"), QStringLiteral("เริ่มโปรแกรมไม่สำเร็จ"));
        QCOMPARE(textOf(root, "errorText"), QStringLiteral("Bad state: database is locked"));
        QVERIFY(textOf(root, "retryButton").contains(QStringLiteral("ลองใหม่")));
        QVERIFY(!isShown(root, "startingLabel"));
        saveScreenshot(view, QStringLiteral("startup-error.png"));

        // Read by the hook when the retry's database step runs, so the retry succeeds.
        startup.databaseFails = false;
        auto* button =
            qobject_cast<QQuickItem*>(root->findChild<QObject*>(QStringLiteral("retryButton")));
        QVERIFY(button);
        // Clicks the button's centre, mapped from item coordinates to scene coordinates.
        QTest::mouseClick(
            &view, Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        // The application's root object appears only after a successful start-up has loaded the
        // main view.
        QTRY_VERIFY(root->findChild<QObject*>(QStringLiteral("kelmoraApp")));
        QVERIFY(!isShown(root, "bootstrapErrorView"));
        // The root view starts at the sign-in screen.
        QTRY_VERIFY(isShown(root, "login.panel"));
    }

    // The start-up view takes the shop's theme as soon as the settings are read: its page and
    // its spinner are the program's own colours, not the style's grey and pink.
    void startUpViewFollowsTheTheme_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }
    void startUpViewFollowsTheTheme() {
        QFETCH(QString, mode);
        Startup startup;
        {
            QFile file(startup.storePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The settings are stored as a JSON string inside the store's JSON object, the same
            // nesting the store writes under the app_settings key.
            const QJsonObject settings{{QStringLiteral("themeMode"), mode}};
            const QJsonObject stored{
                {QStringLiteral("app_settings"),
                 QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))}};
            file.write(QJsonDocument(stored).toJson());
        }
        // Holding the database step keeps the start-up view on screen while it is measured.
        startup.databaseGate = std::make_shared<Gate>();
        const std::shared_ptr<Gate> database = startup.databaseGate;
        auto environment = startup.environment();
        // Raised so the held step does not time out and replace the waiting view with the error
        // view.
        environment->stepTimeLimit = 60s;
        QQuickView view;
        view.resize(900, 600);
        showBootstrap(view, environment);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject* root = view.rootObject();
        // The root's dark property turns true only for the dark mode, showing the settings were
        // read before the database step.
        QTRY_COMPARE(root->property("dark").toBool(), mode == QLatin1String("dark"));
        // Gives the view time to paint with the new theme before the window is grabbed.
        QTest::qWait(300);
        const QImage shown = view.grabWindow();
        saveScreenshot(view, QStringLiteral("startup-waiting-%1.png").arg(mode));
        const ThemeColors colors =
            mode == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light();
        // A corner pixel is taken as the page background.
        QCOMPARE(QColor(shown.pixel(4, 4)), colors.pageBackground);
        int primary = 0;
        int pink = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c(shown.pixel(x, y));
                // Counts pixels close to the theme's primary colour: the summed channel difference
                // must be under 60, so a pixel off by 20 in each channel (total 60) is not
                // counted.
                primary += std::abs(c.red() - colors.primary.red()) +
                                       std::abs(c.green() - colors.primary.green()) +
                                       std::abs(c.blue() - colors.primary.blue()) <
                                   60
                               ? 1
                               : 0;
                const int hue = c.hsvHue();
                // Saturated pixels with a hue from 320 to 350 are counted as pink.
                pink += c.hsvSaturation() > 90 && hue >= 320 && hue <= 350 ? 1 : 0;
            }
        }
        // More than 20 near-primary pixels shows the spinner uses the theme's colour; the count is
        // printed on failure.
        QVERIFY2(primary > 20, qPrintable(QString::number(primary)));
        QCOMPARE(pink, 0);
        // Lets the held start-up finish so the test ends with the application loaded.
        database->open();
        QTRY_VERIFY(root->findChild<QObject*>(QStringLiteral("kelmoraApp")));
    }

    void damagedDatabaseIsReplacedAndEveryFiledVideoListedAgain_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("random bytes") << "random";
        QTest::newRow("cut in half") << "cut";
    }

    void damagedDatabaseIsReplacedAndEveryFiledVideoListedAgain() {
        QFETCH(QString, damage);
        const QString databasePath = AppDatabase::defaultDatabasePath();
        // Removes the whole database folder so the first start below creates a fresh database.
        QDir(QFileInfo(databasePath).absolutePath()).removeRecursively();
        QTemporaryDir recordings;
        Startup startup;
        auto environment = startup.environment();
        // Replaces the simulated step with the database's own initialize, so the real file is
        // created, checked and rebuilt; the database is still recorded weakly.
        environment->openDatabase = [&startup](std::shared_ptr<AppDatabase> opened) {
            startup.database = opened;
            return opened->initialize();
        };
        {
            auto store = await(JsonFilePreferenceStore::open(startup.storePath()));
            await(store->writeText(
                QStringLiteral("app_settings"),
                QStringLiteral(R"({"storageFolder":"%1"})").arg(recordings.path())));
        }

        // Videos filed and indexed as the station does, one with a compressed copy beside it.
        SharedRecordingList before;
        {
            const AppBootstrapResult first = await(AppBootstrap::initialize(*environment));
            const auto repository = first.container->recordingRepository();
            for (int n = 0; n < 12; ++n) {
                Recording filed = fileVideo(recordings.path(), n);
                // One video gets a compressed copy beside it with its fields set, so the rebuild
                // must also bring back compression data.
                if (n == 4) {
                    const QString copy = compressedCopyPath(filed.localPath);
                    QFile out(copy);
                    QVERIFY(out.open(QIODevice::WriteOnly));
                    out.write("smaller");
                    out.close();
                    filed.compressedPath = copy;
                    filed.compressedSize = 7;
                    filed.compressionStatus = CompressionStatusWords::compressed;
                    filed.compressedAt = QFileInfo(copy).lastModified();
                }
                await(repository->insert(filed));
            }
            // A limit far above 12 so every row is read back.
            before = await(repository->getRecent(100000));
            QCOMPARE(int(before->size()), 12);
        }
        // Closed: nothing of that start-up is left, so its log went into the file.
        QTRY_VERIFY(startup.database.expired());
        // No write-ahead log file is left, so the damage below reaches the database file alone.
        QVERIFY(!QFile::exists(databasePath + QStringLiteral("-wal")));

        QFile file(databasePath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QStringLiteral("random")) {
            // Same length as the file, written from its start, so every byte is replaced by random
            // bytes.
            QByteArray bytes(int(file.size()), Qt::Uninitialized);
            for (char& byte : bytes) {
                byte = char(QRandomGenerator::global()->bounded(256));
            }
            file.write(bytes);
        } else {
            // Keeps only the first half: a 40960-byte file becomes 20480 bytes.
            file.resize(file.size() / 2);
        }
        file.close();

        const AppBootstrapResult second = await(AppBootstrap::initialize(*environment));
        const auto database = second.container->appDatabase();
        // The damaged file is moved aside rather than deleted, and its new path is reported.
        const auto setAside = database->setAsidePath();
        QVERIFY(setAside);
        QVERIFY(QFileInfo(*setAside).isFile());
        // False means the videos were listed again during the start-up itself, before it returned.
        QVERIFY(!database->reindexPending());

        // Every filed video is listed again, as it was filed.
        const SharedRecordingList after =
            await(second.container->recordingRepository()->getRecent(100000));
        QCOMPARE(int(after->size()), int(before->size()));
        // Rows are compared by position, so both lists must come back in the same order.
        for (std::size_t i = 0; i < before->size(); ++i) {
            const Recording& a = (*before)[i];
            const Recording& b = (*after)[i];
            QCOMPARE(b.uuid, a.uuid);
            QCOMPARE(b.trackingNumber, a.trackingNumber);
            QCOMPARE(b.orderNumber, a.orderNumber);
            QCOMPARE(b.fileName, a.fileName);
            QCOMPARE(b.localPath, a.localPath);
            // The rebuilt start time is checked as the finish time minus the duration, not against
            // the start time first stored.
            QCOMPARE(b.startedAt, a.finishedAt.addSecs(-a.durationSeconds));
            QCOMPARE(b.finishedAt, a.finishedAt);
            QCOMPARE(b.durationSeconds, a.durationSeconds);
            QCOMPARE(b.fileSize, a.fileSize);
            QCOMPARE(b.sha256, a.sha256);
            QCOMPARE(b.recordingStatus, a.recordingStatus);
            QCOMPARE(b.isReturnedProduct, a.isReturnedProduct);
            QCOMPARE(b.syncStatus, a.syncStatus);
            QCOMPARE(b.fps, a.fps);
            QCOMPARE(b.audioEnabled, a.audioEnabled);
            QCOMPARE(b.cameraName, a.cameraName);
            QCOMPARE(b.resolutionWidth, a.resolutionWidth);
            QCOMPARE(b.resolutionHeight, a.resolutionHeight);
            QCOMPARE(b.weightValue, a.weightValue);
            QCOMPARE(b.weightUnit, a.weightUnit);
            QCOMPARE(b.weightMeasuredAt, a.weightMeasuredAt);
            QCOMPARE(b.compressedPath, a.compressedPath);
            QCOMPARE(b.compressedSize, a.compressedSize);
            QCOMPARE(b.compressionStatus, a.compressionStatus);
        }
        // The notice gives the set-aside path and the count of 12 videos found from their metadata
        // files.
        QCOMPARE(second.container->databaseNotice(),
                 QStringLiteral("ฐานข้อมูลเสียหาย โปรแกรมย้ายไฟล์เดิมไปเก็บไว้ที่ %1 "
                                "และสร้างฐานข้อมูลใหม่แล้ว ดึงรายการวิดีโอกลับมาจากไฟล์ "
                                ".metadata.json ได้ 12 รายการ สถานะการอัปโหลดและลิงก์ Google "
                                "Drive เดิมไม่ได้กลับมา")
                     .arg(*setAside));

        // A start after that has nothing to tell.
        const AppBootstrapResult third = await(AppBootstrap::initialize(*environment));
        // The database is now intact, so no damage notice is made.
        QVERIFY(third.container->databaseNotice().isEmpty());
        QCOMPARE(int(await(third.container->recordingRepository()->getRecent(100000))->size()), 12);
    }

    void databaseFolderThatIsAFileIsToldInThai() {
        const QString folder = QFileInfo(AppDatabase::defaultDatabasePath()).absolutePath();
        QDir(folder).removeRecursively();
        // Makes the parent folder so a plain file can be put where the database folder belongs.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Removes the blocking file when the test returns, including when a check fails early, so
        // later tests can create the folder.
        const auto removeBlocker = qScopeGuard([&] { QFile::remove(folder); });

        Startup startup;
        auto environment = startup.environment();
        // An empty hook, so the lambda from environment() is not used for this start-up.
        environment->openDatabase = {};
        QQuickView view;
        view.resize(900, 600);
        showBootstrap(view, environment);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject* root = view.rootObject();
        QTRY_VERIFY(isShown(root, "bootstrapErrorView"));
        QCOMPARE(textOf(root, "errorText"),
                 QStringLiteral("สร้างโฟลเดอร์ฐานข้อมูล %1 ไม่ได้ กรุณาตรวจสอบว่าไม่มีไฟล์ชื่อ"
                                "เดียวกันขวางอยู่ และผู้ใช้นี้เขียนโฟลเดอร์นั้นได้ แล้วกด "
                                "\"ลองใหม่\"")
                     .arg(folder));
        saveScreenshot(view, QStringLiteral("startup-database-error.png"));
        // The start-up reports the problem but leaves the blocking file where it was.
        QVERIFY(QFileInfo(folder).isFile());
    }

    // Recordings a crash left are finished before the first screen; meanwhile the splash says so
    // and counts down the ones left.
    void splashCountsTheRecordingsLeft() {
        for (const QString& tracking :
             {QStringLiteral("TH0001234560"), QStringLiteral("TH0001234561")}) {
            // Each snapshot carries only a tracking number; two records are begun and never
            // finished.
            RecordingSnapshot snapshot;
            snapshot.trackingNumber = tracking;
            // The record made, and let go as a crashed program would.
            await(RecordingJournal().begin(snapshot));
        }
        Startup startup;
        QQuickView view;
        view.resize(900, 600);
        showBootstrap(view, startup.environment());
        QVERIFY(view.rootObject());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject* root = view.rootObject();
        auto* controller = root->property("controller").value<BootstrapController*>();
        QVERIFY(controller);
        // Before the recovery starts, the progress label is hidden.
        QVERIFY(!isShown(root, "progressLabel"));
        QStringList seen;
        // Records the progress text at every change while both labels are shown, giving the
        // sequence the splash went through.
        connect(controller, &BootstrapController::changed, this, [&] {
            if (isShown(root, "progressLabel") && isShown(root, "startingLabel")) {
                seen << textOf(root, "progressLabel");
                if (seen.size() == 1) {
                    saveScreenshot(view, QStringLiteral("startup-recovering.png"));
                }
            }
        });
        QTRY_VERIFY(root->findChild<QObject*>(QStringLiteral("kelmoraApp")));
        // One message per record left, counting down from 2 to 1.
        QCOMPARE(seen, (QStringList{
                           QStringLiteral("กำลังกู้คืนวิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อน เหลืออีก 2 รายการ"),
                           QStringLiteral("กำลังกู้คืนวิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อน เหลืออีก 1 รายการ"),
                       }));
        // Once the start-up is done the progress text is cleared.
        QCOMPARE(controller->progressText(), QString());
        // Every journal record was finished, so the journal is empty.
        QVERIFY(RecordingJournal().readAll().records.empty());
    }

    // News from the host (another copy was started) is told as a notice of the application, once:
    // at once when it is there, or as soon as the start-up has made it.
    void hostNoticeShownInTheApplication_data() {
        QTest::addColumn<bool>("duringStartUp");
        QTest::newRow("once started") << false;
        QTest::newRow("while starting") << true;
    }

    void hostNoticeShownInTheApplication() {
        QFETCH(bool, duringStartUp);

        Startup startup;
        const auto databaseGate = std::make_shared<Gate>();
        startup.databaseGate = databaseGate;
        auto environment = startup.environment();
        // Raised so the held database step does not time out during the test.
        environment->stepTimeLimit = 60s;
        QQuickView view;
        view.resize(900, 600);
        showBootstrap(view, environment);
        QVERIFY(view.rootObject());
        if (!duringStartUp) {
            databaseGate->open();
            // Once-started case: the start-up completes before the notice is sent.
            QTRY_VERIFY(appContainerOf(view.engine()));
        } else {
            // While-starting case: waits until the database step is parked at the gate, so the
            // notice arrives mid-start-up.
            QTRY_COMPARE(databaseGate->waiting(), 1);
        }
        const QString text = QStringLiteral("Vantoro เปิดอยู่แล้ว");
        showHostNotice(view, text);
        if (duringStartUp) {
            // No container yet, so the notice must be kept until the start-up makes one.
            QVERIFY(!appContainerOf(view.engine()));
            databaseGate->open();
            QTRY_VERIFY(appContainerOf(view.engine()));
        }
        AppNotices& notices = appContainerOf(view.engine())->appNotices();
        QTRY_VERIFY(notices.shown());
        QCOMPARE(notices.text(), text);
        // No notice is left waiting: the one notice was shown, not queued a second time.
        QCOMPARE(notices.waiting(), 0);
    }

    void missingToolShowsNoView() {
        QTemporaryDir bundle;
        // A bundle folder with only ffmpeg, pointing at a program that does nothing, and no
        // ffprobe beside it.
        QDir().mkpath(bundle.filePath(QStringLiteral("Resources/ffmpeg/arm64")));
        QFile::link(QStringLiteral("/bin/true"),
                    bundle.filePath(QStringLiteral("Resources/ffmpeg/arm64/ffmpeg")));
        const FfmpegLocator locator(bundle.filePath(QStringLiteral("MacOS")),
                                    QStringLiteral("arm64"));

        QTemporaryFile errors;
        QVERIFY(errors.open());
        // Flushed so text buffered before the switch is not written into the temporary file.
        std::fflush(stderr);
        // Keeps the original standard error so it can be put back afterwards.
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(errors.handle(), STDERR_FILENO);

        QQuickView view;
        vantoro::HostServices host;
        host.window = &view;
        // Returns before any view is loaded because the bundled tool check fails.
        const int status = runApplication(host, locator, Startup().environment());

        // Flushed again so all text written during the run reaches the temporary file before
        // standard error is restored.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        QCOMPARE(status, 1);
        QVERIFY(!view.rootObject());
        errors.seek(0);
        // The message names the missing ffprobe, checked in what was written to standard error.
        QVERIFY(errors.readAll().contains("Bundled ffprobe is missing from Vantoro.app"));
    }

private:
    std::unique_ptr<IsolatedHome> home_;
};

QTEST_MAIN(TestBootstrap)
#include "tst_bootstrap.moc"
