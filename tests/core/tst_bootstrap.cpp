#include "support/gate.h"
#include "support/test_support.h"

#include "app/app_entry.h"
#include "core/bootstrap/app_bootstrap.h"
#include "core/bootstrap/bootstrap_controller.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/media/ffmpeg_locator.h"
#include "core/preferences/json_file_preference_store.h"
#include "core/providers/app_container.h"
#include "features/settings/presentation/settings_controller.h"

#include <vantoro/host_services.h>

#include <QCoroTimer>
#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A start-up environment on a real preference file in a temporary folder, with step times that
// the test chooses, steps held at gates the test opens, and a record of the steps in the order
// they ran.
struct Startup {
    QTemporaryDir dir;
    QStringList steps;
    std::chrono::milliseconds storeDelay{0};
    std::chrono::milliseconds databaseDelay{0};
    bool databaseFails = false;
    // The next step of each kind waits here (taken by that step).
    std::shared_ptr<Gate> storeGate;
    std::shared_ptr<Gate> databaseGate;
    // The database of the latest attempt: it goes away when nothing of that attempt is left.
    std::weak_ptr<AppDatabase> database;

    QString storePath() const { return dir.filePath(QStringLiteral("preferences.json")); }

    static QCoro::Task<std::shared_ptr<PreferenceStore>>
    openStore(QString path, std::chrono::milliseconds delay, std::shared_ptr<Gate> gate) {
        co_await QCoro::sleepFor(delay);
        if (gate) {
            co_await gate->wait();
        }
        co_return co_await JsonFilePreferenceStore::open(path);
    }

    static QCoro::Task<> openDatabase(std::shared_ptr<AppDatabase> database,
                                      std::chrono::milliseconds delay, bool fails,
                                      std::shared_ptr<Gate> gate) {
        co_await QCoro::sleepFor(delay);
        if (gate) {
            co_await gate->wait();
        }
        if (fails) {
            throw StateError(QStringLiteral("database is locked"));
        }
    }

    std::shared_ptr<BootstrapEnvironment> environment() {
        auto env = std::make_shared<BootstrapEnvironment>();
        env->stepTimeLimit = 300ms;
        env->logOutput = LogOutput::Silent;
        env->openPreferenceStore = [this] {
            steps << QStringLiteral("store");
            return openStore(storePath(), storeDelay, std::exchange(storeGate, nullptr));
        };
        env->openDatabase = [this](std::shared_ptr<AppDatabase> opened) {
            steps << QStringLiteral("database");
            database = opened;
            return openDatabase(std::move(opened), databaseDelay, databaseFails,
                                std::exchange(databaseGate, nullptr));
        };
        return env;
    }
};

QString textOf(QObject* root, const char* objectName) {
    auto* item = root->findChild<QObject*>(QString::fromLatin1(objectName));
    return item ? item->property("text").toString() : QString();
}

bool isShown(QObject* root, const char* objectName) {
    auto* item =
        qobject_cast<QQuickItem*>(root->findChild<QObject*>(QString::fromLatin1(objectName)));
    return item && item->isVisible();
}

void saveScreenshot(QQuickView& view, const QString& name) {
    const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        view.grabWindow().save(QDir(folder).filePath(name));
    }
}

} // namespace

class TestBootstrap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { home_ = std::make_unique<IsolatedHome>(); }

    void startsInOrderWithTheLoadedSettings() {
        Startup startup;
        {
            auto store = await(JsonFilePreferenceStore::open(startup.storePath()));
            await(store->writeText(QStringLiteral("app_settings"),
                                   QStringLiteral(R"({"shopName":"ร้านทดสอบ"})")));
        }
        const AppBootstrapResult result = await(AppBootstrap::initialize(*startup.environment()));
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
        QCOMPARE(result.container->initialSettings().stationName, QStringLiteral("Packing-01"));
        // The window's first notices say so.
        QVERIFY(result.container->settingsReadNotice().startsWith(
            QStringLiteral("อ่านการตั้งค่าที่บันทึกไว้ไม่ได้ทั้งชุด")));
    }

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
        QTRY_VERIFY(startup.database.expired());
    }

    void corruptStoreFileIsShownAndKept() {
        Startup startup;
        QFile file(startup.storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"app_users_v1\": ");
        file.close();
        const auto failure = failureOf(AppBootstrap::initialize(*startup.environment()));
        QVERIFY(errorText(failure).contains(QStringLiteral("อ่านไฟล์การตั้งค่าไม่สำเร็จ")));
        QVERIFY(file.open(QIODevice::ReadOnly));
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

        const std::weak_ptr<AppDatabase> abandoned = startup.database;
        controller.start();
        // The failure stays shown while the new attempt runs.
        QCOMPARE(controller.status(), BootstrapController::Status::Failed);
        QTRY_COMPARE(controller.status(), BootstrapController::Status::Ready);
        QVERIFY(controller.container());
        QCOMPARE(startup.steps, (QStringList{"store", "database", "store", "database"}));

        // The abandoned step of the first attempt ends now, and changes nothing.
        const std::shared_ptr<AppContainer> container = controller.container();
        gate->open();
        gate.reset();
        QTRY_VERIFY(abandoned.expired());
        QCOMPARE(controller.status(), BootstrapController::Status::Ready);
        QCOMPARE(controller.container(), container);
    }

    void onlyTheLatestAttemptIsShown() {
        Startup startup;
        startup.databaseFails = true;
        BootstrapController controller(startup.environment());
        controller.start();
        QTRY_COMPARE(controller.status(), BootstrapController::Status::Failed);

        // A slow attempt that would succeed, then a quick one that fails: the earlier attempt ends
        // last, and must not replace the later one's outcome.
        auto gate = std::make_shared<Gate>();
        startup.databaseFails = false;
        startup.storeGate = gate;
        controller.start();
        startup.databaseFails = true;
        controller.start();
        QTRY_COMPARE(startup.steps.size(), 5);
        QTRY_VERIFY(startup.database.expired());
        QCOMPARE(controller.status(), BootstrapController::Status::Failed);

        // The slow attempt goes on and succeeds; its result is dropped.
        startup.databaseFails = false;
        gate->open();
        gate.reset();
        QTRY_COMPARE(startup.steps.size(), 6);
        QTRY_VERIFY(startup.database.expired());
        QCOMPARE(controller.status(), BootstrapController::Status::Failed);
        QCOMPARE(controller.errorText(), QStringLiteral("Bad state: database is locked"));
    }

    void viewsShowTheStartUpInThai() {
        Startup startup;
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

        startup.databaseFails = false;
        auto* button =
            qobject_cast<QQuickItem*>(root->findChild<QObject*>(QStringLiteral("retryButton")));
        QVERIFY(button);
        QTest::mouseClick(
            &view, Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(root->findChild<QObject*>(QStringLiteral("kelmoraApp")));
        QVERIFY(!isShown(root, "bootstrapErrorView"));
        // The root view starts at the sign-in screen.
        QTRY_VERIFY(isShown(root, "login.panel"));
    }

    void missingToolShowsNoView() {
        QTemporaryDir bundle;
        QDir().mkpath(bundle.filePath(QStringLiteral("Resources/ffmpeg/arm64")));
        QFile::link(QStringLiteral("/bin/true"),
                    bundle.filePath(QStringLiteral("Resources/ffmpeg/arm64/ffmpeg")));
        const FfmpegLocator locator(bundle.filePath(QStringLiteral("MacOS")),
                                    QStringLiteral("arm64"));

        QTemporaryFile errors;
        QVERIFY(errors.open());
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(errors.handle(), STDERR_FILENO);

        QQuickView view;
        vantoro::HostServices host;
        host.window = &view;
        const int status = runApplication(host, locator, Startup().environment());

        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        QCOMPARE(status, 1);
        QVERIFY(!view.rootObject());
        errors.seek(0);
        QVERIFY(errors.readAll().contains("Bundled ffprobe is missing from Vantoro.app"));
    }

private:
    std::unique_ptr<IsolatedHome> home_;
};

QTEST_MAIN(TestBootstrap)
#include "tst_bootstrap.moc"
