/*
 * Tests the camera session controller, which sits between the camera service and the settings. It
 * discovers devices when built, picks and saves a device, opens and closes the camera, and
 * serialises those operations against recording holds. Each test builds a session through
 * makeSession over a fake camera service, an in-memory settings repository and a logger whose
 * warnings and errors are collected for checks. Operations are either awaited to completion or
 * started with runAlone. This lets a test stall them at the fake's gates, count the waits parked
 * on the session, then release them and check the order of calls.
 */
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "features/record/domain/camera_service_error.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/camera_error_code.h"
#include "support/fake_camera_service.h"
#include "support/memory_settings_repository.h"
#include "support/running_task.h"
#include "support/test_support.h"

#include <QtTest>

namespace {

// Starts a task and keeps the text of the failure it ends with ("" when it succeeds).
std::shared_ptr<std::optional<QString>> startFailing(QCoro::Task<> task) {
    // The shared result is what a test polls until the task has ended; errorText is applied only
    // to the failure it ends with.
    return runAloneNoting(std::move(task),
                          [](std::exception_ptr failure) { return errorText(failure); });
}

// Takes a recording hold and drops it at once, so while it waits it counts as one more waiter on
// the session.
QCoro::Task<> takeHold(CameraSessionController* session) {
    CameraSessionHold hold = co_await session->holdForRecording();
}

} // namespace

class TestCameraSession : public QObject {
    Q_OBJECT

private:
    // Shared with the session, so a test can change devices, failures and gates after the session
    // is built.
    std::shared_ptr<FakeCameraService> camera_;
    std::shared_ptr<MemorySettingsRepository> repository_;
    std::shared_ptr<SettingsController> settings_;
    // Filled by the session's logger: warnings go to warnings_, every other level to errors_.
    QStringList warnings_;
    QStringList errors_;
    // Reset in cleanup, so each test's session is destroyed before the next init replaces the fake
    // camera.
    std::unique_ptr<CameraSessionController> session_;

    // The initial settings are both the repository's content and the settings controller's state;
    // tests only wait for the build afterwards, so building needs no further call.
    void makeSession(const QString& savedId = QStringLiteral("cam-a"),
                     CameraResolution resolution = CameraResolution::high, bool audio = true) {
        AppSettings initial;
        initial.cameraDeviceId = savedId;
        initial.cameraResolution = resolution;
        initial.recordAudio = audio;
        repository_ = std::make_shared<MemorySettingsRepository>(initial);
        settings_ = std::make_shared<SettingsController>(initial, repository_, nullptr);
        auto logger = std::make_shared<AppLogger>(
            LogOutput::Console, [this](LogLevel level, const QString& entry) {
                (level == LogLevel::Warning ? warnings_ : errors_).append(entry);
            });
        session_ = std::make_unique<CameraSessionController>(camera_, settings_, logger);
    }

    CameraSessionController& session() { return *session_; }
    const CameraSessionValue& value() const { return session_->state(); }
    // An absent value reads as a default state, so checks still work while loading or after a
    // build error.
    CameraSessionState data() const { return value().data.value_or(CameraSessionState{}); }

    // Polls until the discovery begun with the session has finished, successfully or not.
    void waitForBuild() { QTRY_VERIFY(!value().isLoading()); }

    void activeOn(const QString& id) {
        await(session().activate());
        QVERIFY(value().isActive());
        QCOMPARE(data().selectedDeviceId, std::optional<QString>(id));
    }

private slots:
    // Only the fake camera and the logs are reset here; the session comes from makeSession, so
    // each test chooses its own saved camera and settings.
    void init() {
        camera_ = std::make_shared<FakeCameraService>();
        warnings_.clear();
        errors_.clear();
    }

    void cleanup() { session_.reset(); }

    void buildChoosesTheSavedOrTheFirstCamera_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("saves");
        // Only a saved camera that is gone or empty makes the session choose the first device and
        // save it, hence one save.
        QTest::newRow("saved camera present") << "cam-b"
                                              << "cam-b" << 0;
        QTest::newRow("saved camera gone") << "cam-x"
                                           << "cam-a" << 1;
        QTest::newRow("nothing saved") << ""
                                       << "cam-a" << 1;
    }

    void buildChoosesTheSavedOrTheFirstCamera() {
        QFETCH(QString, saved);
        QFETCH(QString, chosen);
        QFETCH(int, saves);
        makeSession(saved);
        waitForBuild();
        QCOMPARE(value().kind, CameraSessionValue::Kind::data);
        QCOMPARE(data().devices, camera_->devices);
        QCOMPARE(data().selectedDeviceId, std::optional<QString>(chosen));
        QVERIFY(!data().isActive);
        QCOMPARE(repository_->saves, saves);
        QCOMPARE(settings_->state().cameraDeviceId, chosen);
        // Building never opens the camera.
        QCOMPARE(camera_->calls, QStringList{QStringLiteral("discover")});
    }

    void buildFailureLeavesNoValue_data() {
        QTest::addColumn<bool>("noCameras");
        QTest::addColumn<QString>("code");
        QTest::newRow("no camera") << true << "CameraNotFound";
        QTest::newRow("permission refused") << false << "CameraAccessDenied";
    }

    void buildFailureLeavesNoValue() {
        QFETCH(bool, noCameras);
        QFETCH(QString, code);
        if (noCameras) {
            camera_->devices.clear();
        } else {
            // Discovery failing with a refusal stands for denied permission; an empty list gives
            // CameraNotFound instead.
            camera_->discoverFailure =
                std::make_exception_ptr(CameraServiceError::cameraAccessDenied());
        }
        makeSession();
        waitForBuild();
        QVERIFY(value().hasError());
        QVERIFY(!value().data);
        QCOMPARE(cameraErrorCodeOf(value().error), code);
        // The build failure is logged once as an error.
        QCOMPARE(errors_.size(), 1);
        // activate passes the failure on; applySettings without a value runs retry.
        QCOMPARE(cameraErrorCodeOf(failureOf(session().activate())), code);
        camera_->devices = {{QStringLiteral("cam-a"), QStringLiteral("Camera A")}};
        camera_->discoverFailure = nullptr;
        // With the fake repaired, this rebuild finds cam-a and opens it.
        await(session().applySettings());
        QVERIFY(value().isActive());
        QCOMPARE(camera_->openId, std::optional<QString>(QStringLiteral("cam-a")));
    }

    void activateOpensWithTheSettings() {
        makeSession(QStringLiteral("cam-b"), CameraResolution::medium, false);
        activeOn(QStringLiteral("cam-b"));
        // The fake records initialize as the id, the resolution, and audio or mute.
        QCOMPARE(camera_->calls.last(), QStringLiteral("initialize cam-b medium mute"));
        // Already open: nothing more.
        await(session().activate());
        QCOMPARE(camera_->count(QStringLiteral("initialize")), 1);
    }

    void openingFallsBackOverTheOtherCameras() {
        makeSession(QStringLiteral("cam-b"));
        // Opening the saved camera fails, so the session moves on to the next device, saves that
        // choice and logs one warning per failed device.
        camera_->failingIds = {QStringLiteral("cam-b")};
        activeOn(QStringLiteral("cam-a"));
        QCOMPARE(camera_->calls.filter(QStringLiteral("initialize")),
                 (QStringList{QStringLiteral("initialize cam-b high audio"),
                              QStringLiteral("initialize cam-a high audio")}));
        QCOMPARE(settings_->state().cameraDeviceId, QStringLiteral("cam-a"));
        QCOMPARE(warnings_.size(), 1);
        QVERIFY(warnings_[0].contains(
            QStringLiteral("Camera cam-b failed to initialize; trying the next device.")));
    }

    void everyCameraFailing_showsTheLastErrorAndKeepsTheData() {
        makeSession(QStringLiteral("cam-b"));
        camera_->failingIds = {QStringLiteral("cam-a"), QStringLiteral("cam-b"),
                               QStringLiteral("cam-c")};
        waitForBuild();
        // When every device fails, the error is kept on the value rather than thrown, and the data
        // survives with the saved camera still selected.
        await(session().activate()); // completes normally
        QVERIFY(value().hasError());
        QCOMPARE(cameraErrorCodeOf(value().error), QStringLiteral("CameraInitializationFailed"));
        QVERIFY(value().data);
        QVERIFY(!data().isActive);
        QCOMPARE(data().selectedDeviceId, std::optional<QString>(QStringLiteral("cam-b")));
        // Each device is tried once, the saved one first, and the last device's failure is the one
        // shown.
        QCOMPARE(camera_->calls.filter(QStringLiteral("initialize")).size(), 3);
        QCOMPARE(camera_->calls.filter(QStringLiteral("initialize")).last(),
                 QStringLiteral("initialize cam-c high audio"));
        QCOMPARE(warnings_.size(), 3);
        // The next activate tries again.
        camera_->failingIds.clear();
        activeOn(QStringLiteral("cam-b"));
    }

    void failedReopeningCountsAsClosed() {
        makeSession(QStringLiteral("cam-a"));
        activeOn(QStringLiteral("cam-a"));
        camera_->failingIds = {QStringLiteral("cam-a"), QStringLiteral("cam-b"),
                               QStringLiteral("cam-c")};
        // Reopening goes through the same fallback, and here every device fails.
        await(session().applySettings());
        // Every opening closed the camera before it failed: the session must not say it is open.
        QVERIFY(value().hasError());
        QVERIFY(!data().isActive);
        camera_->failingIds.clear();
        activeOn(QStringLiteral("cam-a"));
    }

    void suspendMarksClosedAtOnceAndSharesOneClose() {
        makeSession();
        activeOn(QStringLiteral("cam-a"));
        // Stalls the fake's dispose so both suspends overlap it.
        camera_->disposeGate->close();
        const auto first = runAlone(session().suspend());
        QVERIFY(!value().isActive()); // at once
        const auto second = runAlone(session().suspend());
        QTRY_COMPARE(camera_->disposeGate->waiting(), 1);
        // The second waits for the first one's close, which the gate holds.
        QTRY_COMPARE(session().parkedWaits(), 1);
        QVERIFY(!*first);
        QVERIFY(!*second);
        camera_->disposeGate->open();
        QTRY_VERIFY(*first && *second);
        // Two overlapping suspends share a single dispose call.
        QCOMPARE(camera_->count(QStringLiteral("dispose")), 1);
        // Closed already: nothing happens.
        await(session().suspend());
        QCOMPARE(camera_->count(QStringLiteral("dispose")), 1);
    }

    void activateWaitsForThePendingClose() {
        makeSession();
        activeOn(QStringLiteral("cam-a"));
        camera_->disposeGate->close();
        const auto closing = runAlone(session().suspend());
        // Started while the close is stalled, so the opening must wait rather than initialize
        // alongside it.
        const auto opening = runAlone(session().activate());
        QTRY_COMPARE(camera_->disposeGate->waiting(), 1);
        QTRY_COMPARE(session().parkedWaits(), 1);
        QVERIFY(!*opening);
        QCOMPARE(camera_->count(QStringLiteral("initialize")), 1);
        camera_->disposeGate->open();
        QTRY_VERIFY(*closing && *opening);
        // The opening runs right after the close ends, on the same camera.
        QCOMPARE(camera_->calls.mid(camera_->calls.indexOf(QStringLiteral("dispose"))),
                 (QStringList{QStringLiteral("dispose"),
                              QStringLiteral("initialize cam-a high audio")}));
        QVERIFY(value().isActive());
    }

    void selectDevice_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("openings");
        // Selecting the current camera changes nothing; another camera is saved, and reopened only
        // if the camera was open, giving 1, 0 or 2 openings counting the first activation.
        QTest::newRow("same camera") << true << "cam-a" << 1;
        QTest::newRow("other camera, closed") << false << "cam-c" << 0;
        QTest::newRow("other camera, open") << true << "cam-c" << 2;
    }

    void selectDevice() {
        QFETCH(bool, active);
        QFETCH(QString, id);
        QFETCH(int, openings);
        makeSession();
        waitForBuild();
        if (active) {
            activeOn(QStringLiteral("cam-a"));
        }
        const int savesBefore = repository_->saves;
        await(session().selectDevice(id));
        QCOMPARE(camera_->count(QStringLiteral("initialize")), openings);
        QCOMPARE(data().selectedDeviceId, std::optional<QString>(id));
        QCOMPARE(data().isActive, active);
        QCOMPARE(settings_->state().cameraDeviceId, id);
        QCOMPARE(repository_->saves - savesBefore, id == QLatin1String("cam-a") ? 0 : 1);
        if (active) {
            QCOMPARE(camera_->openId, std::optional<QString>(id));
        }
    }

    void applySettingsReopensOnlyAnOpenCamera() {
        makeSession();
        waitForBuild();
        // Changing the resolution while closed only stores it; the later activation opens with
        // low.
        await(settings_->setCameraSettings({.cameraResolution = CameraResolution::low}));
        await(session().applySettings());
        QCOMPARE(camera_->count(QStringLiteral("initialize")), 0);

        activeOn(QStringLiteral("cam-a"));
        QCOMPARE(camera_->calls.last(), QStringLiteral("initialize cam-a low audio"));
        // Device and audio change together; a single reopen applies both.
        await(settings_->setCameraSettings(
            {.cameraDeviceId = QStringLiteral("cam-b"), .recordAudio = false}));
        await(session().applySettings());
        QCOMPARE(camera_->calls.last(), QStringLiteral("initialize cam-b low mute"));
        QCOMPARE(data().selectedDeviceId, std::optional<QString>(QStringLiteral("cam-b")));
        QVERIFY(value().isActive());
    }

    void retryDiscoversAgainAndOpens() {
        makeSession();
        waitForBuild();
        camera_->devices.append({QStringLiteral("cam-d"), QStringLiteral("Camera D")});
        // retry discovers again before opening, so the added device shows up in the data.
        await(session().retry());
        QCOMPARE(camera_->count(QStringLiteral("discover")), 2);
        QCOMPARE(data().devices.size(), 4);
        QVERIFY(value().isActive());
    }

    void recordingHoldKeepsOthersFromTheCamera() {
        makeSession();
        waitForBuild();
        // Taken before the camera is opened; activate is not among the operations it holds back.
        CameraSessionHold hold = await(session().holdForRecording());
        QVERIFY(hold.isHeld());
        activeOn(QStringLiteral("cam-a"));

        const auto suspended = runAlone(session().suspend());
        const auto applied = runAlone(session().applySettings());
        const auto selected = runAlone(session().selectDevice(QStringLiteral("cam-b")));
        const auto retried = runAlone(session().retry());
        // All four wait for the hold's release.
        QTRY_COMPARE(session().parkedWaits(), 4);
        QVERIFY(!*suspended && !*applied && !*selected && !*retried);
        QCOMPARE(camera_->count(QStringLiteral("dispose")), 0);
        QCOMPARE(camera_->count(QStringLiteral("initialize")), 1);
        QCOMPARE(camera_->count(QStringLiteral("discover")), 1);
        QVERIFY(value().isActive());
        // The recording runs on the fake directly while the others stay parked.
        await(camera_->startVideoRecording());
        QCOMPARE(await(camera_->stopVideoRecording()), camera_->stopPath);

        // The holder's own close goes through; the others run once the hold is released.
        await(session().suspend(hold));
        QCOMPARE(camera_->count(QStringLiteral("dispose")), 1);
        hold.release();
        QTRY_VERIFY(*suspended && *applied && *selected && *retried);
        // The parked selectDevice ran after the release and saved cam-b.
        QCOMPARE(settings_->state().cameraDeviceId, QStringLiteral("cam-b"));
    }

    void holdWaitsForOperationsUnderWay() {
        makeSession();
        activeOn(QStringLiteral("cam-a"));
        // Keeps the reopen started by applySettings under way while the hold is asked for.
        camera_->initializeGate->close();
        const auto reopening = runAlone(session().applySettings());
        QTRY_COMPARE(camera_->initializeGate->waiting(), 1);
        bool held = false;
        auto taking = [](CameraSessionController* session, bool* held) -> QCoro::Task<> {
            CameraSessionHold hold = co_await session->holdForRecording();
            *held = true;
        };
        const auto holding = runAlone(taking(&session(), &held));
        // The hold waits until the reopen has finished.
        QTRY_COMPARE(session().parkedWaits(), 1);
        QVERIFY(!held);
        camera_->initializeGate->open();
        QTRY_VERIFY(*holding);
        QVERIFY(held);
        QVERIFY(*reopening);
        // The hold was dropped when the coroutine ended, so nothing holds the session afterwards.
        QVERIFY(!session().isHeld());
    }

    // Whoever waits on the session when it goes away hears of it, instead of waiting for ever.
    void sessionGoneFailsEveryWaiter() {
        makeSession();
        activeOn(QStringLiteral("cam-a"));
        // A recording's hold; its close under way that does not end, and an opening that waits
        // for that close.
        CameraSessionHold hold = await(session().holdForRecording());
        camera_->disposeGate->close();
        const auto closing = runAlone(session().suspend(hold));
        QTRY_COMPARE(camera_->disposeGate->waiting(), 1);
        // Waits for the stalled close, so it is among the waiters failed below.
        const auto opening = startFailing(session().activate());
        // Everyone who waits for the hold to be released.
        QList<std::shared_ptr<std::optional<QString>>> waiting{
            opening,
            startFailing(session().suspend()),
            startFailing(session().applySettings()),
            startFailing(session().selectDevice(QStringLiteral("cam-b"))),
            startFailing(session().retry()),
            startFailing(takeHold(&session())),
        };
        for (const auto& waiter : waiting) {
            QVERIFY(!waiter->has_value());
        }

        // Destroying the session fails each waiter with the same bad-state error and releases the
        // hold.
        session_.reset();
        for (const auto& waiter : waiting) {
            QTRY_VERIFY(waiter->has_value());
            QCOMPARE(**waiter, QStringLiteral("Bad state: The camera session was closed"));
        }
        QVERIFY(!hold.isHeld());
        // The close itself ends quietly once the camera is closed.
        camera_->disposeGate->open();
        QTRY_VERIFY(*closing);
    }

    void secondHoldWaitsForTheFirst() {
        makeSession();
        waitForBuild();
        CameraSessionHold first = await(session().holdForRecording());
        bool secondHeld = false;
        auto taking = [](CameraSessionController* session, bool* held) -> QCoro::Task<> {
            CameraSessionHold hold = co_await session->holdForRecording();
            *held = true;
        };
        const auto second = runAlone(taking(&session(), &secondHeld));
        QTRY_COMPARE(session().parkedWaits(), 1);
        QVERIFY(!secondHeld);
        // Assigning an empty hold releases the first one, which lets the parked second one
        // through.
        first = CameraSessionHold();
        QTRY_VERIFY(secondHeld);
    }
};

QTEST_GUILESS_MAIN(TestCameraSession)
#include "tst_camera_session.moc"
