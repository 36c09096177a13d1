/*
 * Exercises the record screen of a packing station at three levels: the free message and filter
 * functions, a RecordScreenModel attached to a ScreenFixture's container, and the QML screen or
 * the whole root view driven with synthetic keys and mouse clicks. Most tests build a signed-in
 * fixture with signedInFixture, then attach a model or show a QML file. They then close the fake
 * camera's initialize or dispose gate to hold the RecordingController in starting or stopping
 * while scans arrive. Assertions read model properties, QML items found by objectName, the fake
 * camera's call counts and the AppNotices queue. Each data-driven slot is paired with a *_data
 * table of the same name.
 */
#include "support/drawn_pixels.h"
#include "support/sample_video.h"
#include "support/screen_fixture.h"

#include "app/notices/app_notices.h"
#include "app/notices/shown_controls.h"
#include "app/router/app_router.h"
#include "app/theme/app_theme.h"
#include "core/errors/app_error.h"
#include "core/media/ffmpeg_locator.h"
#include "features/navigation/presentation/stray_scan_texts.h"
#include "features/record/data/recording_recovery.h"
#include "features/record/domain/camera_service_error.h"
#include "features/record/presentation/camera_preview_item.h"
#include "features/record/presentation/record_screen_model.h"
#include "features/record/presentation/record_screen_texts.h"
#include "features/record/presentation/recording_controller.h"
#include "features/recordings/domain/tracking_number_label.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace std::chrono_literals;

// These registrations let QTest::addColumn and QFETCH carry the model's own types in data tables;
// QTest accepts only column types known to the meta-type system.
Q_DECLARE_METATYPE(RecordingFailure)
Q_DECLARE_METATYPE(RecordingFailureDetail)
Q_DECLARE_METATYPE(RecordScreenModel::ScanOutcome)
Q_DECLARE_METATYPE(PreviewAspectRatio)

namespace {

// The tracking number most tests scan. It is already in filtered form (upper-case ASCII letters
// and digits), so the tracking field shows it unchanged and filterTracking keeps it whole, as the
// "already clean" row checks.
const QString kTracking = QStringLiteral("TH0001234567");

// The permission levels a test signs in with, turned into an AppPermissionSet by permissionsFor;
// even none keeps recordView, so the screen itself can still be shown.
enum class Rights { none, startStop, both };
// The recording status a Station is brought to before the test acts. starting and stopping are
// held there by a closed camera gate until the test opens it.
enum class Setup { ready, starting, recording, stopping };
// When a scan's first key comes, and whether its Enter comes in that status or in the next one.
enum class BusyMoment { starting, stopping, saving };
enum class EnterAt { sameStatus, nextStatus };
// Whether a stop comes from scanning the recording's own number again or from a mouse click on the
// main button.
enum class StopTrigger { scan, button };
// stored gives the fake camera a real video copy so the stop completes; failed points the camera
// at a file that is never made, so the stop ends in the error status.
enum class StopEnd { stored, failed };

// Each level grants everything the one before it does plus one more permission: none has only
// recordView, startStop adds recordStartStop, both adds recordReturnedProduct.
AppPermissionSet permissionsFor(Rights rights) {
    switch (rights) {
    case Rights::none:
        return {AppPermission::recordView};
    case Rights::startStop:
        return {AppPermission::recordView, AppPermission::recordStartStop};
    case Rights::both:
        return {AppPermission::recordView, AppPermission::recordStartStop,
                AppPermission::recordReturnedProduct};
    }
    // Reached only for a value outside the enum; it gives an empty set, so such a user would lack
    // even recordView.
    return {};
}

// Reduces the model's sidebar items, each a QVariantMap, to their "label" entries in order, so a
// test can compare the rows with a plain QStringList; an item without a label gives an empty
// string in its place.
QStringList labelsOf(const QVariantList& items) {
    QStringList labels;
    for (const QVariant& item : items) {
        labels << item.toMap().value(QStringLiteral("label")).toString();
    }
    return labels;
}

// A null item counts as not visible, so a test can assert that an item is absent or hidden with
// one call, without a separate null check.
bool isVisible(QQuickItem* item) {
    return item && item->isVisible();
}

// Types text that may hold letters beyond Latin-1 (a keyboard layout's own letters), one key
// press and release at a time, as a keyboard would send them.
void typeLetters(QWindow* window, const QString& text) {
    // Each character goes as its own press and release with Qt::Key_unknown and the character as
    // the event's text, because a Thai letter has no Qt key code; the field therefore sees only
    // the text, as it would from a real layout.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Keys as a keyboard or a scanner sends them, each press at its own time (the window's clock,
// in milliseconds), `gapMs` apart, and then Enter `gapMs` after the last.
void typeTimed(QWindow* window, const QString& text, std::int64_t& atMs, int gapMs) {
    // Builds each event on the stack and delivers it at once through sendEvent, with its timestamp
    // set, so code that measures the gaps between keys sees the given times and not the real
    // clock.
    auto send = [window](QEvent::Type type, int key, const QString& keyText, std::int64_t at) {
        QKeyEvent event(type, key, Qt::NoModifier, keyText);
        event.setTimestamp(quint64(at));
        QCoreApplication::sendEvent(window, &event);
    };
    for (const QChar c : text) {
        // Only ASCII letters and digits get a real key code, since Qt's codes for A–Z and 0–9
        // equal their upper-case ASCII values: 't' goes as 0x54 (Qt::Key_T) with text "t", while
        // '-' or a Thai letter goes as Key_unknown with only its text.
        const int key = c.isLetterOrNumber() && c.unicode() < 0x80 ? c.toUpper().unicode()
                                                                   : int(Qt::Key_unknown);
        send(QEvent::KeyPress, key, QString(c), atMs);
        // The release follows its press by 1 ms, well inside any gap a row uses.
        send(QEvent::KeyRelease, key, QString(c), atMs + 1);
        // Presses are spaced by gapMs; for example, 12 characters from 5,000,000 at 10 ms apart
        // are pressed at 5,000,000 through 5,000,110.
        atMs += gapMs;
    }
    // Enter comes gapMs after the last character, with "\r" as its text; in the example above it
    // is pressed at 5,000,120.
    send(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), atMs);
    send(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"), atMs + 1);
    // atMs is left one gap past Enter (5,000,130 in the example), so a following call carries on
    // the same clock without going back in time.
    atMs += gapMs;
}

// The notice the start-up leaves after a crash: shown for half a minute.
const QString kStartupNotice =
    QStringLiteral("กู้คืนวิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อนและบันทึกเรียบร้อยแล้ว: TH0007654321");

// How far the drawn ink of an area stands from its ground: the largest difference of one colour
// channel from the ground's, over the area's pixels.
int inkOf(const QImage& image, const QRect& area, const QColor& ground) {
    // Clipping to the image keeps pixelColor inside its bounds when the item reaches past the
    // window; an area wholly outside leaves the loops empty and the ink at 0.
    const QRect inside = area.intersected(image.rect());
    int ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The ink is the single largest channel difference anywhere in the area, not an
            // average: on a white ground, a pixel (200,210,250) alone makes the ink at least 55.
            ink = std::max({ink, std::abs(pixel.red() - ground.red()),
                            std::abs(pixel.green() - ground.green()),
                            std::abs(pixel.blue() - ground.blue())});
        }
    }
    return ink;
}

// Maps the item's own box into scene coordinates, so boxes of items under different parents can be
// compared or tested for containment.
QRectF sceneRectOf(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

// The windows of a shop's station: the common laptop screen and the smallest one the station
// is used on, each filled by the program's window.
const QSize kLaptopWindow(1366, 768);
const QSize kSmallWindow(1280, 720);

} // namespace

// These enums are declared as meta-types here, at global scope, as the macro requires, so that the
// data tables below can use them as columns.
Q_DECLARE_METATYPE(Rights)
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(BusyMoment)
Q_DECLARE_METATYPE(EnterAt)
Q_DECLARE_METATYPE(StopTrigger)
Q_DECLARE_METATYPE(StopEnd)
Q_DECLARE_METATYPE(AppThemeModePreference)

class TestRecordScreen : public QObject {
    Q_OBJECT

private:
    IsolatedHome home_;
    // A temporary folder for the sample video; QTemporaryDir removes it with its contents when the
    // test object is destroyed.
    QTemporaryDir samples_;
    // Path of the sample made once in initTestCase; giveTheCameraAVideo copies it for each stop
    // that is meant to store a recording.
    QString sampleVideo_;

    // A station signed in with these rights, its model attached, in the given state.
    struct Station {
        // Owns the container, the fake camera and the work folder the model and controller use.
        std::unique_ptr<ScreenFixture> fixture;
        // Declared after fixture so it is destroyed first, before the container it was attached to
        // goes away.
        std::unique_ptr<RecordScreenModel> model;

        RecordingController& recording() { return fixture->container->recordingController(); }
        // The controller's current status, read fresh from its state on every call.
        RecordingStatus status() { return recording().state().status; }
    };

    // The settings are handed to the fixture's constructor; one user named packer is added with
    // the given rights and signed in before the fixture is returned.
    std::unique_ptr<ScreenFixture> signedInFixture(Rights rights, AppSettings settings = {}) {
        auto fixture = std::make_unique<ScreenFixture>(settings);
        fixture->addUser(QStringLiteral("packer"), permissionsFor(rights));
        fixture->signIn(QStringLiteral("packer"));
        return fixture;
    }

    // Builds a fixture, attaches a new model and waits until the camera session has finished
    // loading; then it brings the controller to the asked setup, so the test starts from a known
    // status.
    Station station(Rights rights, Setup setup, AppSettings settings = {}) {
        Station s;
        s.fixture = signedInFixture(rights, settings);
        s.model = std::make_unique<RecordScreenModel>();
        s.model->attach(s.fixture->container,
                        [] { return QDateTime(QDate(2025, 3, 5), QTime(14, 3, 9)); });
        // QTRY_VERIFY returns from the enclosing function when it fails, which only compiles in a
        // function returning void; the lambda gives it one, and a failure still marks the test as
        // failed.
        [&] {
            QTRY_VERIFY(!s.fixture->container->cameraSessionController().state().isLoading());
        }();
        if (setup == Setup::recording) {
            // Awaited, so the station comes back with the recording already under way and the
            // camera started once.
            await(s.recording().startRecording({kTracking, QStringLiteral("ORD-1"), false}));
        } else if (setup == Setup::starting) {
            // With the initialize gate closed, the launched start cannot finish; waiting for
            // exactly one waiter proves the start has reached the camera, so the controller is
            // held in starting.
            s.fixture->camera->initializeGate->close();
            launch(s.recording().startRecording({kTracking, QString(), false}));
            [&] { QTRY_COMPARE(s.fixture->camera->initializeGate->waiting(), 1); }();
        } else if (setup == Setup::stopping) {
            // Held while the camera closes after the stop; the camera's file does not exist, so
            // the stop ends in an error once the gate opens.
            await(s.recording().startRecording({kTracking, QStringLiteral("ORD-1"), false}));
            // The stop will look for this file, which nothing creates, so once released the stop
            // ends in error instead of storing.
            s.fixture->camera->stopPath = s.fixture->work.filePath(QStringLiteral("missing.mp4"));
            // The dispose gate is closed before the stop is launched; one waiter at the gate means
            // the stop is held in stopping until the test opens it.
            s.fixture->camera->disposeGate->close();
            launch(s.recording().stopRecording());
            [&] { QTRY_COMPARE(s.fixture->camera->disposeGate->waiting(), 1); }();
        }
        return s;
    }

    void giveTheCameraAVideo(ScreenFixture& fixture) {
        // Each copy gets a new numbered name from videos_, because QFile::copy does not overwrite
        // an existing file and a test may store more than once.
        const QString path = fixture.work.filePath(QStringLiteral("camera-%1.mp4").arg(++videos_));
        QVERIFY(QFile::copy(sampleVideo_, path));
        fixture.camera->stopPath = path;
    }
    // Counts copies across every test of this object; only its uniqueness within the work folder
    // matters.
    int videos_ = 0;

    // Runs `action` once, when the recording controller publishes `status`.
    static void onceAt(RecordingController& controller, RecordingStatus status,
                       std::function<void()> action) {
        // The connection is kept in a shared_ptr that the lambda captures, so the lambda can
        // disconnect itself; it disconnects before calling action, so action runs once even when
        // it changes the state again.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            QObject::connect(&controller, &StateNotifierBase::stateChanged, &controller,
                             [&controller, status, connection, action = std::move(action)] {
                                 // State changes with any other status leave the connection in
                                 // place, waiting for the wanted one.
                                 if (controller.state().status == status) {
                                     QObject::disconnect(*connection);
                                     action();
                                 }
                             });
    }

    // The record screen, signed in with both rights, its camera session found.
    std::unique_ptr<ScreenFixture> shownScreen() {
        // Both rights, so the order and returned fields are enabled and a scan may start and stop
        // recordings.
        auto fixture = signedInFixture(Rights::both);
        fixture->show(QStringLiteral("RecordScreen.qml"));
        [&] {
            // Focus in the tracking field and an enabled main button together mean the screen is
            // ready for a scan; tests that use shownScreen rely on both before typing.
            QTRY_VERIFY(fixture->find(QStringLiteral("record.tracking"))->hasActiveFocus());
            QTRY_VERIFY(fixture->find(QStringLiteral("record.mainButton"))->isEnabled());
        }();
        return fixture;
    }

    // The program's root view (frame and record screen), signed in with these rights, in this
    // theme, at this size, the camera session found.
    std::unique_ptr<ScreenFixture> shownProgram(Rights rights, AppThemeModePreference theme,
                                                QSize size) {
        AppSettings settings;
        settings.themeMode = theme;
        auto fixture = signedInFixture(rights, settings);
        // Shows the root view at the given size, so the frame, router and notice bar are present
        // around the record screen.
        fixture->show(QStringLiteral("KelmoraApp.qml"), size);
        [&] {
            // find can return null until the root view has loaded the record screen, so its
            // presence is awaited before its focus is read.
            QTRY_VERIFY(fixture->find(QStringLiteral("record.tracking")));
            QTRY_VERIFY(fixture->find(QStringLiteral("record.tracking"))->hasActiveFocus());
            QTRY_VERIFY(!fixture->container->cameraSessionController().state().isLoading());
        }();
        return fixture;
    }

    // A scan typed into the focused field and its Enter.
    static void scanText(QQuickView& view, const QString& text) {
        // Uses typeText and a plain key click, without timestamps, so the scan goes to whichever
        // field has the focus.
        typeText(&view, text);
        QTest::keyClick(&view, Qt::Key_Return);
    }

private slots:
    void initTestCase() {
        // Made once for the whole test case; if the sample cannot be made, QTest runs none of the
        // test functions, since a failing initTestCase skips them.
        sampleVideo_ = samples_.filePath(QStringLiteral("sample.mp4"));
        const SampleVideoRun made = makeSampleVideo(sampleVideo_);
        QVERIFY(made.finished);
        QCOMPARE(made.exitCode, 0);
    }
    // Runs before every test function and every data row.
    void init() { failOnQmlWarnings(); }

    void trackingFilter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // The filter keeps ASCII letters and digits and upper-cases them: "th-12 3a" loses the
        // hyphen and the blank and becomes "TH123A".
        QTest::newRow("lower case, hyphen, blank") << "th-12 3a"
                                                   << "TH123A";
        QTest::newRow("tab and punctuation") << "ab\tc.1/2"
                                             << "ABC12";
        // Thai letters are dropped while the ASCII digits between them stay, so "ก1ข2" keeps only
        // "12".
        QTest::newRow("Thai letters dropped") << "ก1ข2"
                                              << "12";
        // A full-width digit is a digit but not ASCII, so it is dropped too.
        QTest::newRow("full-width digits dropped") << "A\uFF11B"
                                                   << "AB";
        QTest::newRow("already clean") << "TH0001234567"
                                       << "TH0001234567";
        QTest::newRow("empty") << ""
                               << "";
    }
    void trackingFilter() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // filterTracking is static, so these rows need no fixture or model.
        QCOMPARE(RecordScreenModel::filterTracking(typed), kept);
    }

    // Each RecordingFailure value has its own fixed message, compared as whole text.
    void failureMessages_data() {
        QTest::addColumn<RecordingFailure>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("encoder") << RecordingFailure::encoderError
                                 << "ไม่สามารถเริ่มหรือเข้ารหัสวิดีโอได้ กรุณาลองใหม่";
        QTest::newRow("file write") << RecordingFailure::fileWriteError
                                    << "ไม่สามารถเขียนไฟล์ลงโฟลเดอร์ที่เลือกได้ กรุณาเลือกโฟลเดอร์ใหม่";
        QTest::newRow("database") << RecordingFailure::databaseError
                                  << "บันทึกวิดีโอแล้ว แต่ไม่สามารถบันทึกข้อมูลรายการได้";
        QTest::newRow("invalid") << RecordingFailure::invalidTrackingNumber
                                 << "กรุณากรอกเลขพัสดุให้ถูกต้อง";
        QTest::newRow("mismatch") << RecordingFailure::trackingNumberMismatch
                                  << "เลขพัสดุไม่ตรงกับรายการที่ต้องบันทึก";
        QTest::newRow("stored without the sidebar")
            << RecordingFailure::overlayError
            << "บันทึกวิดีโอแล้ว แต่ใส่แถบข้อมูลลงในวิดีโอไม่สำเร็จ วิดีโอนี้จึงไม่มีแถบข้อมูล";
    }
    void failureMessages() {
        QFETCH(RecordingFailure, failure);
        QFETCH(QString, message);
        QCOMPARE(recordingFailureMessage(failure), message);
    }

    // What a failure's detail adds: a kept length under a second is told as such, a parcel cut
    // short by a full disk does not send the packer to the camera, and a burn-in that failed is
    // told beside every other failure of the same parcel.
    void detailedFailureMessages_data() {
        QTest::addColumn<RecordingFailure>("failure");
        QTest::addColumn<RecordingFailureDetail>("detail");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("untold");
        const QString tracking = QStringLiteral("TH0001234567");
        const QString work = QStringLiteral("/home/shop/.local/share/app.vantoro.station/work");
        const QString sidebar = QStringLiteral("ใส่แถบข้อมูลลงในวิดีโอไม่สำเร็จ วิดีโอนี้จะบันทึกโดยไม่มีแถบข้อมูล");
        const QString checkCamera = QStringLiteral("ตรวจสอบกล้อง");
        const QString fullDisk = QStringLiteral("พื้นที่ดิสก์เต็ม");

        // The base detail for the cut-short rows: a keptSeconds of 0 must be told as "under a
        // second" and never as "0 seconds", while 1 is told as a count without that wording.
        RecordingFailureDetail cutShort;
        cutShort.interruptedTrackingNumber = tracking;
        cutShort.keptSeconds = 0;
        QTest::newRow("cut short under a second")
            << RecordingFailure::cameraStopped << cutShort
            << QStringList{tracking, QStringLiteral("เก็บวิดีโอไว้ได้ไม่ถึง 1 วินาที"), checkCamera}
            << QStringList{QStringLiteral("0 วินาที")};
        cutShort.keptSeconds = 1;
        QTest::newRow("cut short after a second")
            << RecordingFailure::cameraStopped << cutShort
            << QStringList{QStringLiteral("เก็บวิดีโอไว้ได้ 1 วินาที")}
            << QStringList{QStringLiteral("ไม่ถึง")};

        // A copy of cutShort, so it keeps the tracking number; the full disk replaces the advice
        // to check the camera with the disk message and the full folder's path.
        RecordingFailureDetail diskFilled = cutShort;
        diskFilled.keptSeconds = 4;
        diskFilled.interruptedByFullDisk = true;
        diskFilled.fullFolder = work;
        QTest::newRow("the work folder filled while recording")
            << RecordingFailure::cameraStopped << diskFilled
            << QStringList{fullDisk, work, tracking, QStringLiteral("เก็บวิดีโอไว้ได้ 4 วินาที")}
            << QStringList{checkCamera};
        // The same detail under nothingRecorded: although keptSeconds is 4, no seconds may be
        // told, and the packer is asked to scan the parcel again.
        QTest::newRow("the work folder filled before the first picture")
            << RecordingFailure::nothingRecorded << diskFilled
            << QStringList{fullDisk, tracking, QStringLiteral("สแกนพัสดุนี้ใหม่")}
            << QStringList{checkCamera, QStringLiteral("วินาที")};

        // A cut-short recording whose burn-in also failed and whose video is held: the disk
        // message, the sidebar sentence, the number and the kept seconds all appear together.
        RecordingFailureDetail bothFailed = cutShort;
        bothFailed.keptSeconds = 3;
        bothFailed.withoutSidebar = true;
        bothFailed.fullFolder = QStringLiteral("/media/shop/Vantoro/2026/12/17");
        bothFailed.videoHeld = true;
        QTest::newRow("cut short, burn-in and filing failed")
            << RecordingFailure::diskFull << bothFailed
            << QStringList{fullDisk, sidebar, tracking, QStringLiteral("เก็บวิดีโอไว้ได้ 3 วินาที")}
            << QStringList{};
        // An otherwise empty detail with only withoutSidebar set; the sidebar sentence is added to
        // the file-write message.
        RecordingFailureDetail notFiled;
        notFiled.withoutSidebar = true;
        QTest::newRow("burn-in and filing failed")
            << RecordingFailure::fileWriteError << notFiled
            << QStringList{recordingFailureMessage(RecordingFailure::fileWriteError), sidebar}
            << QStringList{};

        // An overlay failure with a full work folder names the disk and the folder, but not the
        // separate sidebar sentence, since the overlay message already tells it.
        RecordingFailureDetail burnFilled;
        burnFilled.fullFolder = work;
        QTest::newRow("the work folder filled during the burn-in")
            << RecordingFailure::overlayError << burnFilled
            << QStringList{recordingFailureMessage(RecordingFailure::overlayError), fullDisk, work}
            << QStringList{sidebar};
    }
    void detailedFailureMessages() {
        QFETCH(RecordingFailure, failure);
        QFETCH(RecordingFailureDetail, detail);
        QFETCH(QStringList, told);
        QFETCH(QStringList, untold);
        // Each expected part is checked on its own, so the test does not fix the order or the
        // joining words of the message.
        const QString message = recordingFailureMessage(failure, detail);
        for (const QString& part : told) {
            // On failure, QVERIFY2 prints the missing part followed by the whole message.
            QVERIFY2(message.contains(part), qPrintable(part + u'\n' + message));
        }
        for (const QString& part : untold) {
            QVERIFY2(!message.contains(part), qPrintable(part + u'\n' + message));
        }
    }

    // cause is an index into the causes array in cameraErrors, so the data table can stay in plain
    // ints.
    void cameraErrors_data() {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found") << 0 << "ไม่พบกล้องที่เชื่อมต่ออยู่";
        QTest::newRow("camera denied") << 1 << "Vantoro ยังไม่ได้รับสิทธิ์ใช้งานกล้อง";
        QTest::newRow("microphone denied") << 2 << "Vantoro ยังไม่ได้รับสิทธิ์ใช้งานไมโครโฟน";
        // A camera initialization failure gets the generic connection message.
        QTest::newRow("other code") << 3 << "ไม่สามารถเปิดกล้องได้ กรุณาตรวจสอบการเชื่อมต่อ";
        // A StateError, which is not a CameraServiceError, gets the same generic message as a
        // failed initialization.
        QTest::newRow("other failure") << 4 << "ไม่สามารถเปิดกล้องได้ กรุณาตรวจสอบการเชื่อมต่อ";
    }
    void cameraErrors() {
        QFETCH(int, cause);
        QFETCH(QString, message);
        // Order matters: the entry at each index must match the cause numbers the data rows use, 0
        // through 4.
        const std::exception_ptr causes[] = {
            std::make_exception_ptr(CameraServiceError::cameraNotFound()),
            std::make_exception_ptr(CameraServiceError::cameraAccessDenied()),
            std::make_exception_ptr(CameraServiceError::audioAccessDenied()),
            std::make_exception_ptr(CameraServiceError::cameraInitializationFailed()),
            std::make_exception_ptr(StateError(QStringLiteral("CameraNotFound"))),
        };
        QCOMPARE(cameraErrorMessage(causes[cause]), message);
    }

    // Each row gives the rights, the starting setup, the scanned text, what scan returns, the
    // status name that follows, the failure message and the notice text, empty when no notice is
    // shown.
    void scan_data() {
        QTest::addColumn<Rights>("rights");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("text");
        QTest::addColumn<RecordScreenModel::ScanOutcome>("outcome");
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("notice");
        using O = RecordScreenModel::ScanOutcome;
        const QString whileSaving = QString::fromUtf8(kScanWhileSavingMessage);
        const QString whileStarting = QString::fromUtf8(kScanWhileStartingMessage);
        // Without recordStartStop a scan is refused outright and the status stays as it was, with
        // no message and no notice.
        QTest::newRow("no right: nothing at all")
            << Rights::none << Setup::ready << kTracking << O::Refused << "ready"
            << ""
            << "";
        QTest::newRow("no right while recording")
            << Rights::none << Setup::recording << kTracking << O::Refused << "recording"
            << ""
            << "";
        // Empty text, or blanks only, returns Empty and starts nothing.
        QTest::newRow("empty") << Rights::startStop << Setup::ready << "" << O::Empty << "ready"
                               << ""
                               << "";
        QTest::newRow("blanks only")
            << Rights::startStop << Setup::ready << "   " << O::Empty << "ready"
            << ""
            << "";
        QTest::newRow("start") << Rights::startStop << Setup::ready << kTracking << O::Started
                               << "recording"
                               << ""
                               << "";
        // Blanks around the number are trimmed, so the start goes ahead.
        QTest::newRow("start trims") << Rights::startStop << Setup::ready << " " + kTracking + " "
                                     << O::Started << "recording"
                                     << ""
                                     << "";
        // A number of the wrong length is still passed on (Started), but the controller rejects it
        // and ends in error with the invalid-number message; the too-long row uses 41 letters.
        QTest::newRow("too short")
            << Rights::startStop << Setup::ready << "TH123" << O::Started << "error"
            << "กรุณากรอกเลขพัสดุให้ถูกต้อง"
            << "";
        QTest::newRow("too long") << Rights::startStop << Setup::ready
                                  << QString(41, QLatin1Char('A')) << O::Started << "error"
                                  << "กรุณากรอกเลขพัสดุให้ถูกต้อง"
                                  << "";
        // A different number while recording is Rejected with the mismatch message, and the
        // recording goes on.
        QTest::newRow("another number while recording")
            << Rights::startStop << Setup::recording << "TH0009999999" << O::Rejected << "recording"
            << "เลขพัสดุไม่ตรงกับรายการที่ต้องบันทึก"
            << "";
        // The recording's own number stops it.
        QTest::newRow("same number stops")
            << Rights::startStop << Setup::recording << kTracking << O::Stopped << "stopping"
            << ""
            << "";
        // While starting or stopping, every scan returns Ignored and changes nothing; only a
        // different number also gets a notice, in the message for starting or for saving.
        QTest::newRow("scan while starting")
            << Rights::both << Setup::starting << kTracking << O::Ignored << "starting"
            << ""
            << "";
        QTest::newRow("same number while stopping")
            << Rights::both << Setup::stopping << kTracking << O::Ignored << "stopping"
            << ""
            << "";
        QTest::newRow("another number while stopping")
            << Rights::both << Setup::stopping << "TH0009999999" << O::Ignored << "stopping"
            << "" << whileSaving;
        QTest::newRow("another number while starting")
            << Rights::both << Setup::starting << "TH0009999999" << O::Ignored << "starting"
            << "" << whileStarting;
    }

    void scan() {
        QFETCH(Rights, rights);
        QFETCH(Setup, setup);
        QFETCH(QString, text);
        QFETCH(RecordScreenModel::ScanOutcome, outcome);
        QFETCH(QString, statusAfter);
        QFETCH(QString, message);
        QFETCH(QString, notice);
        Station s = station(rights, setup);
        // Every row points the camera at a missing file, so any stop in this test ends without
        // needing a real video copy.
        s.fixture->camera->stopPath = s.fixture->work.filePath(QStringLiteral("missing.mp4"));
        QCOMPARE(s.model->scan(text, QStringLiteral("ORD-2")), outcome);
        QTRY_COMPARE(s.model->statusName(), statusAfter);
        QCOMPARE(s.model->failureMessage(), message);
        const AppNotices& notices = s.fixture->container->appNotices();
        // The notice text counts only while the notice is shown; a notice already gone compares as
        // empty.
        QCOMPARE(notices.shown() ? notices.text() : QString(), notice);
        // The camera started and stopped no more than the scan asked for.
        const bool running = setup == Setup::recording || setup == Setup::stopping ||
                             statusAfter == QStringLiteral("recording");
        QCOMPARE(s.fixture->camera->count(QStringLiteral("start")), running ? 1 : 0);
        // A stop reaches the camera only when the setup launched one or the scan returned Stopped;
        // an Ignored scan during stopping must not add a second.
        const bool stopped =
            setup == Setup::stopping || outcome == RecordScreenModel::ScanOutcome::Stopped;
        QTRY_COMPARE(s.fixture->camera->count(QStringLiteral("stop")), stopped ? 1 : 0);
        // Opening both gates releases whichever start or stop the setup held, so the controller
        // can finish before the Station is destroyed.
        s.fixture->camera->initializeGate->open();
        s.fixture->camera->disposeGate->open();
        // Whatever was started or stopped ends before the station goes.
        QTRY_VERIFY(!isBusy(s.status()));
    }

    // Columns: whether the order field, the returned-product field and the main button are
    // enabled, whether the tracking field is read-only (compared with the model's busy), and the
    // main button's label.
    void enabling_data() {
        QTest::addColumn<Rights>("rights");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("order");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<bool>("mainButton");
        QTest::addColumn<bool>("trackingReadOnly");
        QTest::addColumn<QString>("label");
        // The returned field is enabled in ready for each rights level here, even with no rights,
        // and disabled while recording or starting.
        QTest::newRow("no rights")
            << Rights::none << Setup::ready << false << true << false << false << "เริ่มบันทึก";
        QTest::newRow("start and stop only")
            << Rights::startStop << Setup::ready << false << true << true << false << "เริ่มบันทึก";
        QTest::newRow("both") << Rights::both << Setup::ready << true << true << true << false
                              << "เริ่มบันทึก";
        // While recording the button changes to its stop label and stays enabled; the order field
        // is locked.
        QTest::newRow("recording")
            << Rights::both << Setup::recording << false << false << true << false << "หยุดบันทึก";
        // While starting, the button is disabled and the tracking field read-only, and the label
        // is still the start label.
        QTest::newRow("starting") << Rights::both << Setup::starting << false << false << false
                                  << true << "เริ่มบันทึก";
    }
    void enabling() {
        QFETCH(Rights, rights);
        QFETCH(Setup, setup);
        QFETCH(bool, order);
        QFETCH(bool, returned);
        QFETCH(bool, mainButton);
        QFETCH(bool, trackingReadOnly);
        QFETCH(QString, label);
        Station s = station(rights, setup);
        QCOMPARE(s.model->orderEnabled(), order);
        QCOMPARE(s.model->returnedEnabled(), returned);
        QCOMPARE(s.model->mainButtonEnabled(), mainButton);
        QCOMPARE(s.model->busy(), trackingReadOnly);
        QCOMPARE(s.model->mainButtonLabel(), label);
        // Refresh is enabled only in ready; recording and starting both disable it.
        QCOMPARE(s.model->refreshEnabled(), setup == Setup::ready);
        // Only the initialize gate needs opening, since no row here uses stopping.
        s.fixture->camera->initializeGate->open();
        QTRY_VERIFY(!isBusy(s.status()));
    }

    void mainButtonNeedsACameraSession_data() {
        QTest::addColumn<bool>("unplugged");
        QTest::addColumn<QString>("message");
        QTest::newRow("access refused") << false << "Vantoro ยังไม่ได้รับสิทธิ์ใช้งานกล้อง";
        QTest::newRow("no camera plugged in") << true << "ไม่พบกล้องที่เชื่อมต่ออยู่";
    }
    void mainButtonNeedsACameraSession() {
        QFETCH(bool, unplugged);
        QFETCH(QString, message);
        // Built directly rather than through signedInFixture, so the camera can be changed before
        // sign-in and before the model is attached.
        auto fixture = std::make_unique<ScreenFixture>();
        // Two ways of having no session: the device list emptied, or discovery failing with access
        // denied.
        if (unplugged) {
            fixture->camera->devices.clear();
        } else {
            fixture->camera->discoverFailure =
                std::make_exception_ptr(CameraServiceError::cameraAccessDenied());
        }
        fixture->addUser(QStringLiteral("packer"), permissionsFor(Rights::both));
        fixture->signIn(QStringLiteral("packer"));
        RecordScreenModel model;
        model.attach(fixture->container);
        // The camera view settles on Failure once discovery has ended, and the error message
        // follows the cause.
        QTRY_COMPARE(model.cameraView(), RecordScreenModel::CameraView::Failure);
        QCOMPARE(model.cameraErrorMessage(), message);
        QVERIFY(!model.mainButtonEnabled());
        // A scan cannot start a recording without a camera: it ends in the error state, never
        // stuck in starting.
        QCOMPARE(model.scan(kTracking, QString()), RecordScreenModel::ScanOutcome::Started);
        QTRY_COMPARE(model.statusName(), QStringLiteral("error"));
        QCOMPARE(fixture->camera->count(QStringLiteral("start")), 0);
        // The camera name stays at the searching text, since no camera was found.
        QCOMPARE(model.cameraName(), QStringLiteral("กำลังค้นหากล้อง..."));
    }

    void evidencePreview_data() {
        QTest::addColumn<bool>("evidenceBar");
        QTest::addColumn<bool>("shopAndStation");
        QTest::addColumn<QStringList>("labels");
        // The badge's left edge with the evidence bar on and off: 272 with the bar, 20 without it.
        QTest::addColumn<int>("badgeLeft");
        QTest::newRow("defaults") << true << false
                                  << QStringList{"TRACKING", "ORDER", "DATE", "TIME"} << 272;
        QTest::newRow("shop and station")
            << true << true << QStringList{"SHOP", "STATION", "TRACKING", "ORDER", "DATE", "TIME"}
            << 272;
        QTest::newRow("bar off: items stay, badge at 20")
            << false << false << QStringList{"TRACKING", "ORDER", "DATE", "TIME"} << 20;
    }
    void evidencePreview() {
        QFETCH(bool, evidenceBar);
        QFETCH(bool, shopAndStation);
        QFETCH(QStringList, labels);
        QFETCH(int, badgeLeft);
        AppSettings settings;
        settings.showEvidenceBarOverlay = evidenceBar;
        settings.showShopNameOverlay = shopAndStation;
        settings.showStationOverlay = shopAndStation;
        // The shop name has blanks around it; the last check expects the sidebar to show it
        // trimmed.
        settings.shopName = QStringLiteral("  ร้านทดสอบ  ");
        Station s = station(Rights::both, Setup::ready, settings);
        // Before any recording there is no sidebar, and the badge reads CAMERA OFF at the left
        // edge of 20.
        QVERIFY(!s.model->sidebarShown());
        QCOMPARE(s.model->badgeText(), QStringLiteral("CAMERA OFF"));
        QCOMPARE(s.model->badgeLeft(), 20);
        QCOMPARE(s.model->clockText(), QStringLiteral("05 Mar 2025  14:03:09"));
        // An order number of blanks only is shown in the sidebar as "-".
        await(s.recording().startRecording({kTracking, QStringLiteral("  "), false}));
        QVERIFY(s.model->sidebarShown());
        QCOMPARE(labelsOf(s.model->sidebarItems()), labels);
        QCOMPARE(s.model->badgeText(), QStringLiteral("REC"));
        QCOMPARE(s.model->badgeLeft(), badgeLeft);
        const QVariantList items = s.model->sidebarItems();
        // The ORDER row is found by its label, so the check holds whether or not the shop and
        // station rows come before it.
        QCOMPARE(items[labels.indexOf(QStringLiteral("ORDER"))]
                     .toMap()[QStringLiteral("value")]
                     .toString(),
                 QStringLiteral("-"));
        QCOMPARE(s.model->clockDate(), QStringLiteral("05/03/2025"));
        QCOMPARE(s.model->clockTime(), QStringLiteral("14:03:09"));
        // The clock moves without renewing the items.
        QSignalSpy renewed(s.model.get(), &RecordScreenModel::sidebarItemsChanged);
        s.model->tick();
        QCOMPARE(renewed.count(), 0);
        // With the shop and station rows on, the shop comes first, with its value trimmed.
        if (shopAndStation) {
            QCOMPARE(items[0].toMap()[QStringLiteral("value")].toString(),
                     QStringLiteral("ร้านทดสอบ"));
        }
    }

    void weight_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("badge");
        // Each row gives the expected status line, the weight text and the badge shown while
        // recording.
        QTest::newRow("scale off") << false << "ไม่ได้เปิดใช้งานเครื่องชั่ง"
                                   << "-- kg"
                                   << "ปิดเครื่องชั่ง";
        QTest::newRow("simulator") << true << "เรียลไทม์"
                                   << "1.250 kg"
                                   << "1.250 kg";
        QTest::newRow("scale not connected") << true << "รอการเชื่อมต่อ"
                                             << "-- kg"
                                             << "รอเชื่อมต่อ";
    }
    void weight() {
        QFETCH(bool, enabled);
        QFETCH(QString, status);
        QFETCH(QString, weight);
        QFETCH(QString, badge);
        AppSettings settings;
        settings.scaleSettings.enabled = enabled;
        // The data tag picks the serial connection only for the not-connected row; the other rows
        // use the simulator, which reports the simulated 1.25 with three decimals, shown as "1.250
        // kg".
        const bool absent = QByteArray(QTest::currentDataTag()) == "scale not connected";
        settings.scaleSettings.connectionType =
            absent ? ScaleConnectionType::serial : ScaleConnectionType::simulator;
        settings.scaleSettings.portName = QStringLiteral("/dev/vantoro-no-such-scale");
        settings.scaleSettings.simulatedWeight = 1.25;
        settings.scaleSettings.decimalPlaces = 3;
        Station s = station(Rights::both, Setup::ready, settings);
        if (absent) {
            // The connect was tried and has not got through.
            const ScaleController& scale = s.fixture->container->scaleController();
            // The serial connect must have been tried, so the texts checked below are those of a
            // scale that did not connect rather than of one not yet asked.
            QTRY_VERIFY(scale.state().connecting || scale.state().error);
            QVERIFY(!scale.state().connected);
        }
        QTRY_COMPARE(s.model->weightStatusText(), status);
        QTRY_COMPARE(s.model->weightText(), weight);
        QCOMPARE(s.model->recordingWeightText(), badge);
        // Whatever the scale does, a scan records.
        QCOMPARE(s.model->scan(kTracking, QString()), RecordScreenModel::ScanOutcome::Started);
        QTRY_COMPARE(s.status(), RecordingStatus::recording);
        QCOMPARE(s.model->recordingWeightText(), badge);
    }

    // The stop scan opens the processing dialog; the stored recording closes it, empties the
    // fields and shows the stored path.
    void storedRecordingClosesTheDialog() {
        Station s = station(Rights::both, Setup::recording);
        giveTheCameraAVideo(*s.fixture);
        QSignalSpy cleared(s.model.get(), &RecordScreenModel::fieldsCleared);
        QStringList titles;
        // Collects each dialog title while the dialog is open, skipping repeats of the same title,
        // so the list records the order of the stages.
        connect(s.model.get(), &RecordScreenModel::changed, this, [&] {
            if (s.model->dialogOpen() &&
                (titles.isEmpty() || titles.last() != s.model->dialogTitle())) {
                titles << s.model->dialogTitle();
            }
        });
        // The same number scanned while recording stops it.
        QCOMPARE(s.model->scan(kTracking, QString()), RecordScreenModel::ScanOutcome::Stopped);
        // Storing works on a real video file and can take long, hence the minute-long timeout.
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), RecordingStatus::completed, 60'000);
        QCOMPARE(titles, (QStringList{QStringLiteral("กำลังหยุดการบันทึกวิดีโอ"),
                                      QStringLiteral("กำลังบันทึกและเข้ารหัสวิดีโอ")}));
        QVERIFY(!s.model->dialogOpen());
        QCOMPARE(cleared.count(), 1);
        QVERIFY(s.model->outputPath().endsWith(QStringLiteral(".mp4")));
        QVERIFY(QFile::exists(s.model->outputPath()));
    }

    void refresh() {
        Station s = station(Rights::both, Setup::ready);
        // "TH1" is too short, so the controller ends in error with the invalid-number message.
        s.model->scan(QStringLiteral("TH1"), QString());
        QTRY_COMPARE(s.model->failureMessage(), QStringLiteral("กรุณากรอกเลขพัสดุให้ถูกต้อง"));
        // The discovery count is taken before the refresh so the refresh can be shown to discover
        // exactly once more.
        const int discoveries = s.fixture->camera->count(QStringLiteral("discover"));
        QSignalSpy cleared(s.model.get(), &RecordScreenModel::fieldsCleared);
        // A refresh in error clears the failure, returns to ready and empties the fields once.
        await(s.model->runRefresh());
        QCOMPARE(s.model->failureMessage(), QString());
        QCOMPARE(s.model->statusName(), QStringLiteral("ready"));
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(s.fixture->camera->count(QStringLiteral("discover")), discoveries + 1);
        QVERIFY(!s.model->refreshing());

        // While recording: a notice, nothing else.
        await(s.recording().startRecording({kTracking, QString(), false}));
        QVERIFY(!s.model->refreshEnabled());
        await(s.model->runRefresh());
        QCOMPARE(s.fixture->container->appNotices().text(),
                 QStringLiteral("ไม่สามารถรีเฟรชระหว่างกำลังบันทึกหรือกำลังบันทึกไฟล์"));
        QCOMPARE(s.status(), RecordingStatus::recording);
        QCOMPARE(s.fixture->camera->count(QStringLiteral("discover")), discoveries + 1);
    }

    // The next packer to sign in does not meet the last one's failure; the last stored path
    // stays.
    void failureOfAnEarlierSignInIsNotShown_data() {
        QTest::addColumn<bool>("storedFirst");
        QTest::newRow("nothing stored yet") << false;
        QTest::newRow("after a stored recording") << true;
    }
    void failureOfAnEarlierSignInIsNotShown() {
        QFETCH(bool, storedFirst);
        // The stored row starts in recording, so its scan stops and stores a recording whose path
        // must survive the next sign-in.
        Station s = station(Rights::both, storedFirst ? Setup::recording : Setup::ready);
        QString stored;
        if (storedFirst) {
            giveTheCameraAVideo(*s.fixture);
            QCOMPARE(s.model->scan(kTracking, QString()), RecordScreenModel::ScanOutcome::Stopped);
            QTRY_COMPARE_WITH_TIMEOUT(s.status(), RecordingStatus::completed, 60'000);
            stored = s.model->outputPath();
            QVERIFY(!stored.isEmpty());
        }
        // A short number leaves a failure on the screen before the sign-out.
        s.model->scan(QStringLiteral("TH1"), QString());
        QTRY_COMPARE(s.model->failureMessage(), QStringLiteral("กรุณากรอกเลขพัสดุให้ถูกต้อง"));

        AuthController& auth = s.fixture->container->authController();
        // Signing out clears the failure at once; signing the same user in again shows none, while
        // the stored path and the status stay as they were.
        await(auth.signOut());
        QCOMPARE(s.model->failureMessage(), QString());
        s.fixture->signIn(QStringLiteral("packer"));
        QCOMPARE(s.model->failureMessage(), QString());
        QCOMPARE(s.model->outputPath(), stored);
        QCOMPARE(s.model->statusName(),
                 storedFirst ? QStringLiteral("completed") : QStringLiteral("ready"));
        // The station works on as before.
        s.model->scan(QStringLiteral("TH2"), QString());
        QTRY_COMPARE(s.model->failureMessage(), QStringLiteral("กรุณากรอกเลขพัสดุให้ถูกต้อง"));
    }

    // The screen itself: a scanner types into the tracking field and ends with Enter, twice.
    void scannerRecordsWithoutTheMouse() {
        auto fixture = signedInFixture(Rights::both);
        QQuickView& view = fixture->show(QStringLiteral("RecordScreen.qml"));
        giveTheCameraAVideo(*fixture);
        auto* tracking = fixture->find(QStringLiteral("record.tracking"));
        QTRY_VERIFY(tracking->hasActiveFocus());
        QTRY_VERIFY(fixture->find(QStringLiteral("record.mainButton"))->isEnabled());
        QCOMPARE(fixture->find(QStringLiteral("record.cameraName"))->property("text").toString(),
                 QStringLiteral("Camera A"));

        // Lower case, a hyphen and blanks, as some scanners send them; the field shows the
        // filtered number before Enter is pressed.
        typeText(&view, QStringLiteral("th-00 0123 4567"));
        QCOMPARE(tracking->property("text").toString(), kTracking);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(
            fixture->find(QStringLiteral("record.statusChip"))->property("text").toString(),
            QStringLiteral("สถานะ: recording"));
        // After the start the field is emptied and keeps the focus, ready for the stop scan; the
        // order field is locked while recording.
        QCOMPARE(tracking->property("text").toString(), QString());
        QTRY_VERIFY(tracking->hasActiveFocus());
        QVERIFY(isVisible(fixture->find(QStringLiteral("record.sidebar"))));
        QVERIFY(!fixture->find(QStringLiteral("record.order"))->isEnabled());

        // Another number: the mismatch message, the recording goes on.
        typeText(&view, QStringLiteral("TH0009999999"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(fixture->find(QStringLiteral("record.failure"))->property("text").toString(),
                     QStringLiteral("เลขพัสดุไม่ตรงกับรายการที่ต้องบันทึก"));
        QCOMPARE(fixture->container->recordingController().state().status,
                 RecordingStatus::recording);

        // The same number again stops the recording and opens the processing dialog.
        typeText(&view, kTracking);
        QTest::keyClick(&view, Qt::Key_Return);
        // The dialog is looked up as a plain QObject under the root, and its visible property is
        // read.
        auto* dialog = fixture->view->rootObject()->findChild<QObject*>(
            QStringLiteral("record.processingDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        // A fast scanner's second Enter during the stop changes nothing.
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(fixture->container->recordingController().state().status,
                                  RecordingStatus::completed, 60'000);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(isVisible(fixture->find(QStringLiteral("record.outputPath"))));
        // The stored path is shown with its saved prefix, and the focus comes back to the tracking
        // field.
        QVERIFY(fixture->find(QStringLiteral("record.outputPath"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("บันทึกแล้ว: ")));
        QTRY_VERIFY(tracking->hasActiveFocus());
    }

    // A fast scanner's doubled Enter while the camera is still opening starts one recording.
    void doubleEnterStartsOnce() {
        auto fixture = signedInFixture(Rights::both);
        QQuickView& view = fixture->show(QStringLiteral("RecordScreen.qml"));
        auto* tracking = fixture->find(QStringLiteral("record.tracking"));
        QTRY_VERIFY(tracking->hasActiveFocus());
        QTRY_VERIFY(fixture->find(QStringLiteral("record.mainButton"))->isEnabled());
        // The start is held at the camera, so the second Enter and the whole repeated scan arrive
        // while the controller is starting.
        fixture->camera->initializeGate->close();
        typeText(&view, kTracking);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(fixture->camera->initializeGate->waiting(), 1);
        // A full second read of the same number during the start must be ignored silently.
        typeText(&view, kTracking);
        QTest::keyClick(&view, Qt::Key_Return);
        fixture->camera->initializeGate->open();
        auto& recording = fixture->container->recordingController();
        QTRY_COMPARE(recording.state().status, RecordingStatus::recording);
        // Exactly one camera start, no failure text, and the recording carries the scanned number.
        QCOMPARE(fixture->camera->count(QStringLiteral("start")), 1);
        QCOMPARE(fixture->textOf(QStringLiteral("record.failure")), QString());
        QCOMPARE(recording.state().trackingNumber, std::optional<QString>(kTracking));
    }

    // A scan while a start or a stop is under way starts and stops nothing; the packer is told
    // to scan that parcel again, unless it was a second read of the number being started or
    // saved. A scan whose Enter comes after the start or save ended is judged as it began, and
    // no part of it stays in the field.
    void scanWhileBusyIsToldAndLeavesNoText_data() {
        QTest::addColumn<BusyMoment>("moment");
        QTest::addColumn<QString>("text");
        QTest::addColumn<EnterAt>("enterAt");
        QTest::addColumn<QString>("notice");
        const QString another = QStringLiteral("TH0009999999");
        const QString whileSaving = QString::fromUtf8(kScanWhileSavingMessage);
        const QString whileStarting = QString::fromUtf8(kScanWhileStartingMessage);
        QTest::newRow("starting, another parcel")
            << BusyMoment::starting << another << EnterAt::sameStatus << whileStarting;
        QTest::newRow("starting, the same parcel again")
            << BusyMoment::starting << kTracking << EnterAt::sameStatus << QString();
        QTest::newRow("starting, another parcel, Enter once recording")
            << BusyMoment::starting << another << EnterAt::nextStatus << whileStarting;
        QTest::newRow("starting, the same parcel, Enter once recording")
            << BusyMoment::starting << kTracking << EnterAt::nextStatus << QString();
        QTest::newRow("stopping, another parcel")
            << BusyMoment::stopping << another << EnterAt::sameStatus << whileSaving;
        QTest::newRow("stopping, the same parcel again")
            << BusyMoment::stopping << kTracking << EnterAt::sameStatus << QString();
        QTest::newRow("stopping, another parcel, Enter once saving")
            << BusyMoment::stopping << another << EnterAt::nextStatus << whileSaving;
        QTest::newRow("saving, another parcel")
            << BusyMoment::saving << another << EnterAt::sameStatus << whileSaving;
        // A second read of the number being saved gets no notice, as it is that parcel's own stop.
        QTest::newRow("saving, the same parcel again")
            << BusyMoment::saving << kTracking << EnterAt::sameStatus << QString();
        QTest::newRow("saving, another parcel, Enter once stored")
            << BusyMoment::saving << another << EnterAt::nextStatus << whileSaving;
    }
    void scanWhileBusyIsToldAndLeavesNoText() {
        QFETCH(BusyMoment, moment);
        QFETCH(QString, text);
        QFETCH(EnterAt, enterAt);
        QFETCH(QString, notice);
        auto fixture = shownScreen();
        QQuickView& view = *fixture->view;
        auto* tracking = fixture->find(QStringLiteral("record.tracking"));
        RecordingController& recording = fixture->container->recordingController();
        QStringList notices;
        AppNotices& appNotices = fixture->container->appNotices();
        // Context object for the connection: it goes out of scope before the fixture, so the
        // lambda, which captures locals by reference, is disconnected first.
        QObject watcher;
        // Collects every shown notice in order, so an extra or repeated notice shows up in the
        // joined comparison.
        connect(&appNotices, &AppNotices::changed, &watcher, [&] {
            if (appNotices.shown()) {
                notices << appNotices.text();
            }
        });
        giveTheCameraAVideo(*fixture);

        // The scanner types the first part at `moment`, the rest and Enter then or in the next
        // status.
        bool entered = false;
        QString seenWhileTyping;
        // Types everything after the first five characters, reads the field just before Enter,
        // then presses Enter and marks the scan entered.
        auto finish = [&] {
            typeText(&view, text.mid(5));
            seenWhileTyping = tracking->property("text").toString();
            QTest::keyClick(&view, Qt::Key_Return);
            entered = true;
        };
        // Types the first five characters at the busy moment; with sameStatus the rest and Enter
        // follow at once.
        auto begin = [&] {
            typeText(&view, text.left(5));
            if (enterAt == EnterAt::sameStatus) {
                finish();
            }
        };
        // Run at the next status; it finishes the scan only for the nextStatus rows.
        const auto next = [&] {
            if (enterAt == EnterAt::nextStatus) {
                finish();
            }
        };
        // A first scan starts a recording that is held at the camera; the second scan's first keys
        // come while the controller is starting.
        if (moment == BusyMoment::starting) {
            fixture->camera->initializeGate->close();
            typeText(&view, kTracking);
            QTest::keyClick(&view, Qt::Key_Return);
            QTRY_COMPARE(fixture->camera->initializeGate->waiting(), 1);
            begin();
            // Registered before the gate opens, so the rest of the scan is typed on the very state
            // change that publishes recording.
            onceAt(recording, RecordingStatus::recording, next);
            fixture->camera->initializeGate->open();
        } else {
            // A recording is started normally first; the stop scan below creates the busy moment.
            typeText(&view, kTracking);
            QTest::keyClick(&view, Qt::Key_Return);
            QTRY_COMPARE(recording.state().status, RecordingStatus::recording);
            if (moment == BusyMoment::stopping) {
                // The stop is held at the dispose gate; the rest of the scan comes when saving is
                // published.
                fixture->camera->disposeGate->close();
                onceAt(recording, RecordingStatus::saving, next);
            } else {
                // For saving, the scan begins when saving is published and, for nextStatus, ends
                // when completed is.
                onceAt(recording, RecordingStatus::saving, begin);
                onceAt(recording, RecordingStatus::completed, next);
            }
            typeText(&view, kTracking);
            QTest::keyClick(&view, Qt::Key_Return);
            // The first keys are typed only once the stop is held at the gate, so they arrive
            // while the controller is stopping.
            if (moment == BusyMoment::stopping) {
                QTRY_COMPARE(fixture->camera->disposeGate->waiting(), 1);
                begin();
                fixture->camera->disposeGate->open();
            }
        }
        // Waits for the finish to run, since in some rows it runs from a state change rather than
        // from here.
        QTRY_VERIFY_WITH_TIMEOUT(entered, 60'000);
        const RecordingStatus end = moment == BusyMoment::starting ? RecordingStatus::recording
                                                                   : RecordingStatus::completed;
        QTRY_COMPARE_WITH_TIMEOUT(recording.state().status, end, 60'000);
        // A short wait lets any queued handling of the keys or notices run before the checks.
        QTest::qWait(50);

        // Joined with '|', so two notices read as "a|b" and fail a comparison against one; an
        // empty expectation requires that no notice was shown.
        QCOMPARE(notices.join(QLatin1Char('|')), notice);
        // Nothing of the scan was ever in the field, nor is now.
        QCOMPARE(seenWhileTyping, QString());
        QCOMPARE(tracking->property("text").toString(), QString());
        QTRY_VERIFY(tracking->hasActiveFocus());
        // One recording, started once; the one being started goes on with its own number.
        QCOMPARE(recording.state().status, end);
        QCOMPARE(fixture->camera->count(QStringLiteral("start")), 1);
        QCOMPARE(fixture->camera->count(QStringLiteral("stop")),
                 moment == BusyMoment::starting ? 0 : 1);
        QCOMPARE(fixture->textOf(QStringLiteral("record.failure")), QString());
        if (moment == BusyMoment::starting) {
            QCOMPARE(recording.state().trackingNumber, std::optional<QString>(kTracking));
        }
        // The next scan is read whole.
        typeText(&view, QStringLiteral("TH0005555555"));
        QCOMPARE(tracking->property("text").toString(), QStringLiteral("TH0005555555"));
    }

    // The stop, by scan or button, empties no field: the order number stays until the
    // recording is stored, and after a failed stop everything typed is still there.
    void stopKeepsTheFieldsUntilStored_data() {
        QTest::addColumn<StopTrigger>("trigger");
        QTest::addColumn<StopEnd>("end");
        QTest::addColumn<QString>("trackingAtStop");
        // After a scan stop the field is already empty; a button stop leaves "TH77" typed in the
        // field, which must survive the stop.
        QTest::newRow("scan, stored") << StopTrigger::scan << StopEnd::stored << QString();
        QTest::newRow("scan, failed") << StopTrigger::scan << StopEnd::failed << QString();
        QTest::newRow("button, stored")
            << StopTrigger::button << StopEnd::stored << QStringLiteral("TH77");
        QTest::newRow("button, failed")
            << StopTrigger::button << StopEnd::failed << QStringLiteral("TH77");
    }
    void stopKeepsTheFieldsUntilStored() {
        QFETCH(StopTrigger, trigger);
        QFETCH(StopEnd, end);
        QFETCH(QString, trackingAtStop);
        auto fixture = shownScreen();
        QQuickView& view = *fixture->view;
        auto* tracking = fixture->find(QStringLiteral("record.tracking"));
        auto* order = fixture->find(QStringLiteral("record.order"));
        RecordingController& recording = fixture->container->recordingController();
        if (end == StopEnd::stored) {
            giveTheCameraAVideo(*fixture);
        } else {
            fixture->camera->stopPath = fixture->work.filePath(QStringLiteral("missing.mp4"));
        }

        // The order number is typed first; Enter in the order field moves the focus back to the
        // tracking field.
        order->forceActiveFocus();
        typeText(&view, QStringLiteral("ORD77"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY(tracking->hasActiveFocus());
        typeText(&view, kTracking);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(recording.state().status, RecordingStatus::recording);
        QCOMPARE(recording.state().orderNumber, std::optional<QString>(QStringLiteral("ORD77")));

        // The stop is held at the gate so the fields can be read while the controller is in
        // stopping.
        fixture->camera->disposeGate->close();
        if (trigger == StopTrigger::scan) {
            typeText(&view, kTracking);
            QTest::keyClick(&view, Qt::Key_Return);
        } else {
            typeText(&view, trackingAtStop);
            auto* button = fixture->find(QStringLiteral("record.mainButton"));
            // The click lands at the button's middle width, 20 pixels down from its top edge.
            QTest::mouseClick(&view, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, 20)).toPoint());
        }
        QTRY_COMPARE(fixture->camera->disposeGate->waiting(), 1);
        QCOMPARE(recording.state().status, RecordingStatus::stopping);
        // Gives any queued clearing a chance to run before the fields are read.
        QTest::qWait(50);
        QCOMPARE(order->property("text").toString(), QStringLiteral("ORD77"));
        QCOMPARE(tracking->property("text").toString(), trackingAtStop);

        fixture->camera->disposeGate->open();
        // Waits until the stop has ended either way; with a missing file it ends in error.
        QTRY_VERIFY_WITH_TIMEOUT(!isBusy(recording.state().status), 60'000);
        QTest::qWait(50);
        // A stored stop empties both fields; a failed one keeps all that was typed and unlocks the
        // order field again.
        if (end == StopEnd::stored) {
            QCOMPARE(recording.state().status, RecordingStatus::completed);
            QCOMPARE(order->property("text").toString(), QString());
            QCOMPARE(tracking->property("text").toString(), QString());
        } else {
            QCOMPARE(recording.state().status, RecordingStatus::error);
            QCOMPARE(order->property("text").toString(), QStringLiteral("ORD77"));
            QCOMPARE(tracking->property("text").toString(), trackingAtStop);
            QVERIFY(order->isEnabled());
        }
    }

    void withoutTheRightEnterKeepsTheText() {
        auto fixture = signedInFixture(Rights::none);
        QQuickView& view = fixture->show(QStringLiteral("RecordScreen.qml"));
        auto* tracking = fixture->find(QStringLiteral("record.tracking"));
        QTRY_VERIFY(tracking->hasActiveFocus());
        QVERIFY(!fixture->find(QStringLiteral("record.mainButton"))->isEnabled());
        QVERIFY(!fixture->find(QStringLiteral("record.order"))->isEnabled());
        // The returned field stays enabled without any rights, as in the enabling table.
        QVERIFY(fixture->find(QStringLiteral("record.returned"))->isEnabled());
        typeText(&view, kTracking);
        QTest::keyClick(&view, Qt::Key_Return);
        // Without recordStartStop, Enter keeps the text and the status stays ready.
        QCOMPARE(tracking->property("text").toString(), kTracking);
        QCOMPARE(fixture->container->recordingController().state().status, RecordingStatus::ready);
        // Escape puts the focus into the tracking field and selects its text.
        fixture->find(QStringLiteral("record.returned"))->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(tracking->hasActiveFocus());
        QCOMPARE(tracking->property("selectedText").toString(), kTracking);
    }

    // A scanner typing while the Thai keyboard layout is active types Thai letters, which the
    // tracking field drops: such a scan starts and stops nothing, whatever the filter left of
    // it, and the packer is told to switch the keyboard. The next scan typed in English works.
    void thaiLayoutScanIsToldAndStartsNothing_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("told");
        // "TH0001234567" typed on the Thai layout: every key a Thai letter or a dropped sign.
        const QString allThai = QStringLiteral("ะ้จจจๅ/-ภถุึ");
        QTest::newRow("all Thai") << Setup::ready << allThai << true;
        // A scanner that sends its digits from the number pad: they stay digits.
        QTest::newRow("Thai letters and digits")
            << Setup::ready << QStringLiteral("ะ้0001234567") << true;
        QTest::newRow("digits then one Thai letter")
            << Setup::ready << QStringLiteral("TH000123456ึ") << true;
        QTest::newRow("the stop scan in Thai") << Setup::recording << allThai << true;
        // Signs alone are dropped without any Thai letter, so there is nothing to tell and nothing
        // starts.
        QTest::newRow("signs only, no Thai: nothing to tell")
            << Setup::ready << QStringLiteral("-/-") << false;
    }
    void thaiLayoutScanIsToldAndStartsNothing() {
        QFETCH(Setup, setup);
        QFETCH(QString, typed);
        QFETCH(bool, told);
        auto fixture = shownScreen();
        QQuickView& view = *fixture->view;
        auto* tracking = fixture->find(QStringLiteral("record.tracking"));
        RecordingController& recording = fixture->container->recordingController();
        const AppNotices& notices = fixture->container->appNotices();
        // For the stop-scan row a recording is started through the screen first.
        if (setup == Setup::recording) {
            scanText(view, kTracking);
            QTRY_COMPARE(recording.state().status, RecordingStatus::recording);
        }
        const RecordingStatus before = recording.state().status;

        // typeLetters is used because Thai letters have no Qt key code.
        typeLetters(&view, typed);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::qWait(50);
        // The keyboard notice is shown only when Thai letters were typed; the status, the camera
        // counts and the emptied field are the same either way.
        QCOMPARE(notices.shown() ? notices.text() : QString(),
                 told ? QString::fromUtf8(kThaiKeyboardScanMessage) : QString());
        QCOMPARE(recording.state().status, before);
        QCOMPARE(fixture->camera->count(QStringLiteral("start")),
                 setup == Setup::recording ? 1 : 0);
        QCOMPARE(fixture->camera->count(QStringLiteral("stop")), 0);
        QCOMPARE(tracking->property("text").toString(), QString());
        QTRY_VERIFY(tracking->hasActiveFocus());

        // The same parcel scanned again in English.
        giveTheCameraAVideo(*fixture);
        scanText(view, kTracking);
        if (setup == Setup::recording) {
            QTRY_VERIFY_WITH_TIMEOUT(recording.state().status == RecordingStatus::completed,
                                     60'000);
        } else {
            QTRY_COMPARE(recording.state().status, RecordingStatus::recording);
            QCOMPARE(recording.state().trackingNumber, std::optional<QString>(kTracking));
        }
    }

    // What answers the packer's scan is shown at once, even while the start-up's half-minute
    // notice is up: the packer must know now that the parcel is not recorded. The start-up's
    // notice comes back after it; so does the notice of the first scan after a second's.
    void scanIsAnsweredAtOnceOverALongNotice_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("answer");
        const QString thai = QString::fromUtf8(kThaiKeyboardScanMessage);
        const QString starting = QString::fromUtf8(kScanWhileStartingMessage);
        QTest::newRow("typed on the Thai layout") << QStringLiteral("ะ้จจจๅ/-ภถุึ") << false << thai;
        QTest::newRow("while the last parcel's camera opens")
            << QStringLiteral("TH0009999999") << true << starting;
    }
    void scanIsAnsweredAtOnceOverALongNotice() {
        QFETCH(QString, typed);
        QFETCH(bool, busy);
        QFETCH(QString, answer);
        auto fixture = shownScreen();
        QQuickView& view = *fixture->view;
        AppNotices& notices = fixture->container->appNotices();
        // Two half-minute notices: the first is shown, the second waits behind it.
        notices.show(kStartupNotice, 30s);
        const QString waiting = QStringLiteral("ตั้งค่าบางรายการกลับเป็นค่าเริ่มต้น");
        notices.show(waiting, 30s);
        // For the busy row a start is held at the camera, so the next scan meets a start under
        // way.
        if (busy) {
            fixture->camera->initializeGate->close();
            scanText(view, kTracking);
            QTRY_COMPARE(fixture->camera->initializeGate->waiting(), 1);
        }

        // Answered within the scan's own keys' handling: no turn of the event loop between.
        typeLetters(&view, typed);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(notices.text(), answer);
        QVERIFY(notices.shown());
        // A second scan that meets the same answer says it once.
        typeLetters(&view, typed);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(notices.text(), answer);
        // Two notices still wait behind the answer; the repeated answer added none.
        QCOMPARE(notices.waiting(), 2);

        // Another answer puts the first aside in turn; each comes back when the one before goes.
        const QString refresh = QString::fromUtf8(kRefreshDuringRecordingMessage);
        if (busy) {
            // The refresh is clicked through the item's signal while the start is held; its
            // refusal goes in front of the scan's answer.
            QMetaObject::invokeMethod(fixture->find(QStringLiteral("record.refresh")), "clicked");
            QCOMPARE(notices.text(), refresh);
            notices.dismiss();
        }
        // Dismissal brings notices back newest first: the answer, then the start-up notice, then
        // the one shown second, and then none.
        QCOMPARE(notices.text(), answer);
        notices.dismiss();
        QCOMPARE(notices.text(), kStartupNotice);
        notices.dismiss();
        QCOMPARE(notices.text(), waiting);
        notices.dismiss();
        QVERIFY(!notices.shown());
        // Releases the held start so the controller can finish before the fixture is destroyed.
        fixture->camera->initializeGate->open();
    }

    // A scan that reaches no text field (the station left on the recordings or the settings, no
    // field focused) brings the record screen forward and is recorded as if scanned there, with
    // the same checks. Keys typed into a field stay there; a person's keys are no scan; a scan
    // whose first keys came apart from the rest is not trusted: the packer is told to scan again.
    void scanThatNoFieldTakesIsRecorded_data() {
        QTest::addColumn<QString>("location");
        // An empty name means no field has the keys.
        QTest::addColumn<QString>("focused"); // the field that has the keys, if any
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("keyGapMs");
        QTest::addColumn<bool>("cut"); // a few keys came just before, apart
        QTest::addColumn<bool>("mayRecord");
        QTest::addColumn<QString>("shownAfter");
        // A null QString means no recording may start; an empty one would be a number.
        QTest::addColumn<QString>("recorded"); // null: nothing starts
        QTest::addColumn<QString>("notice");
        const QString recordings = QStringLiteral("/recordings");
        const QString settings = QStringLiteral("/settings");
        const QString record = QStringLiteral("/");
        const QString none;
        // Gaps of 10 ms are treated as a scanner's; the 150 ms row is a person typing.
        QTest::newRow("on the recordings") << recordings << none << kTracking << 10 << false << true
                                           << record << kTracking << QString();
        QTest::newRow("on the settings") << settings << none << kTracking << 10 << false << true
                                         << record << kTracking << QString();
        QTest::newRow("on the record screen, the focus taken off the tracking field")
            << record << none << kTracking << 10 << false << true << record << kTracking
            << QString();
        // Keys typed into the recordings' search stay there: no switch and no recording.
        QTest::newRow("typed into the recordings' search")
            << recordings << QStringLiteral("searchField") << kTracking << 10 << false << true
            << recordings << QString() << QString();
        QTest::newRow("a person's keys") << recordings << none << kTracking << 150 << false << true
                                         << recordings << QString() << QString();
        QTest::newRow("typed on the Thai layout")
            << recordings << none << QStringLiteral("ะ้จจจๅ/-ภถุึ") << 10 << false << true << record
            << QString() << QString::fromUtf8(kThaiKeyboardScanMessage);
        // The row's first keys come on their own before a pause; the screen is brought forward,
        // but nothing starts and the cut-scan notice is shown.
        QTest::newRow("its first keys came apart")
            << recordings << none << kTracking << 10 << true << true << record << QString()
            << QString::fromUtf8(kCutScanMessage);
        // Without recordStartStop, the stray scan is refused with a notice and the view stays on
        // the recordings.
        QTest::newRow("an account that may not record")
            << recordings << none << kTracking << 10 << false << false << recordings << QString()
            << QString::fromUtf8(kStrayScanRefusedMessage);
    }
    void scanThatNoFieldTakesIsRecorded() {
        QFETCH(QString, location);
        QFETCH(QString, focused);
        QFETCH(QString, typed);
        QFETCH(int, keyGapMs);
        QFETCH(bool, cut);
        QFETCH(bool, mayRecord);
        QFETCH(QString, shownAfter);
        QFETCH(QString, recorded);
        QFETCH(QString, notice);
        // The recordings and settings views are granted so the router can go there;
        // recordStartStop is added only when the row may record.
        AppPermissionSet rights{AppPermission::recordView, AppPermission::recordingsView,
                                AppPermission::settingsView};
        if (mayRecord) {
            rights.insert(AppPermission::recordStartStop);
        }
        auto fixture = std::make_unique<ScreenFixture>();
        fixture->addUser(QStringLiteral("packer"), rights);
        fixture->signIn(QStringLiteral("packer"));
        QQuickView& view = fixture->show(QStringLiteral("KelmoraApp.qml"), kSmallWindow);
        QTRY_VERIFY(fixture->find(QStringLiteral("record.tracking")));
        QTRY_VERIFY(!fixture->container->cameraSessionController().state().isLoading());
        AppRouter* router = fixture->container->appRouterProvider().router();
        QVERIFY(router);
        // The router is sent to the row's location and the test waits until it is there.
        router->go(location);
        QTRY_COMPARE(router->location(), location);
        if (!focused.isEmpty()) {
            QTRY_VERIFY(fixture->find(focused));
            fixture->find(focused)->forceActiveFocus();
        }
        // True when the focus item is a QML TextInput or TextEdit, that is, when a text field
        // would take the keys.
        auto textFieldHasKeys = [&view] {
            const QQuickItem* keysTo = view.activeFocusItem();
            return keysTo &&
                   (keysTo->inherits("QQuickTextInput") || keysTo->inherits("QQuickTextEdit"));
        };
        // Elsewhere the focus leaves the text field that has it (a click on the picture, a list).
        if (focused.isEmpty() && textFieldHasKeys()) {
            view.activeFocusItem()->setFocus(false);
        }
        // Guards the precondition: a field has the keys exactly when the row names one.
        QCOMPARE(textFieldHasKeys(), !focused.isEmpty());
        RecordingController& recording = fixture->container->recordingController();
        const AppNotices& notices = fixture->container->appNotices();

        std::int64_t atMs = 5'000'000;
        if (cut) {
            // For the cut row the first four characters go as presses 10 ms apart, then a 200 ms
            // pause before the rest: for kTracking, "TH00" at 5,000,000–5,000,030, and the rest
            // from 5,000,240.
            for (const QChar c : typed.left(4)) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                press.setTimestamp(quint64(atMs));
                QCoreApplication::sendEvent(&view, &press);
                atMs += 10;
            }
            atMs += 200;
            typeTimed(&view, typed.mid(4), atMs, keyGapMs);
        } else {
            typeTimed(&view, typed, atMs, keyGapMs);
        }
        // The view ends where the row expects: brought forward to the record screen, or left where
        // it was.
        QTRY_COMPARE(router->location(), shownAfter);
        if (!recorded.isNull()) {
            QTRY_COMPARE(recording.state().status, RecordingStatus::recording);
            QCOMPARE(recording.state().trackingNumber, std::optional<QString>(recorded));
            QCOMPARE(fixture->camera->count(QStringLiteral("start")), 1);
            auto* tracking = fixture->find(QStringLiteral("record.tracking"));
            // The recorded scan leaves nothing in the tracking field, which then holds the focus.
            QCOMPARE(tracking->property("text").toString(), QString());
            QTRY_VERIFY(tracking->hasActiveFocus());
        } else {
            // A short wait gives a wrongly started recording time to appear before the camera
            // count is read.
            QTest::qWait(100);
            QCOMPARE(fixture->camera->count(QStringLiteral("start")), 0);
            QVERIFY(recording.state().status != RecordingStatus::starting);
        }
        QCOMPARE(notices.shown() ? notices.text() : QString(), notice);
        if (!focused.isEmpty()) {
            // A focused field keeps the keys exactly as typed, unfiltered.
            QCOMPARE(fixture->find(focused)->property("text").toString(), typed);
        }
        if (shownAfter == QLatin1String("/")) {
            QTRY_VERIFY(fixture->find(QStringLiteral("record.tracking"))->hasActiveFocus());
        }
    }

    // A disabled order field (a packer without the right to type order numbers) looks disabled
    // in both themes: its hint, its line and its title are drawn fainter than an enabled one's.
    void disabledOrderFieldLooksDisabled_data() {
        QTest::addColumn<AppThemeModePreference>("theme");
        QTest::newRow("light") << AppThemeModePreference::light;
        QTest::newRow("dark") << AppThemeModePreference::dark;
    }
    void disabledOrderFieldLooksDisabled() {
        QFETCH(AppThemeModePreference, theme);
        // The card colour of the chosen theme is the ground the ink is measured against.
        const QColor card =
            theme == AppThemeModePreference::dark ? AppTheme::dark().card : AppTheme::light().card;
        struct Ink {
            int field = 0;
            int title = 0;
        };
        // Shows the program at laptop size with the given rights, checks that the order field is
        // in the expected state, waits for drawing, and measures the field's and the title's ink.
        auto inkFor = [&](Rights rights, bool enabled) {
            auto fixture = shownProgram(rights, theme, kLaptopWindow);
            auto* field = fixture->find(QStringLiteral("record.order"));
            auto* title = fixture->find(QStringLiteral("record.orderLabel"));
            [&] {
                QVERIFY(field && title);
                QCOMPARE(field->isEnabled(), enabled);
            }();
            QTest::qWait(300);
            const QImage window = fixture->view->grabWindow();
            return Ink{inkOf(window, sceneAreaOf(*field, 0), card),
                       inkOf(window, sceneAreaOf(*title, 0), card)};
        };
        // Both rights give an enabled order field; start and stop alone give a disabled one.
        const Ink enabled = inkFor(Rights::both, true);
        const Ink disabled = inkFor(Rights::startStop, false);
        const QString figures = QStringLiteral("field %1 -> %2, title %3 -> %4")
                                    .arg(enabled.field)
                                    .arg(disabled.field)
                                    .arg(enabled.title)
                                    .arg(disabled.title);
        // Both enabled inks must exceed 60.
        QVERIFY2(enabled.field > 60 && enabled.title > 60, qPrintable(figures));
        // Disabled ink must be drawn (above 0) yet below 60% of the enabled ink: with an enabled
        // field of 200, the disabled one must lie from 1 to 119.
        QVERIFY2(disabled.field > 0 && disabled.field * 10 < enabled.field * 6,
                 qPrintable(figures));
        QVERIFY2(disabled.title > 0 && disabled.title * 10 < enabled.title * 6,
                 qPrintable(figures));
    }

    // At the sizes of a shop's screen the main button stays whole and in sight whatever the
    // messages above it: they scroll, with their bar shown, and the newest is brought into
    // sight.
    void mainButtonStaysWholeWithMessages_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<AppThemeModePreference>("theme");
        QTest::newRow("1366x768 light") << kLaptopWindow << AppThemeModePreference::light;
        QTest::newRow("1366x768 dark") << kLaptopWindow << AppThemeModePreference::dark;
        QTest::newRow("1280x720 light") << kSmallWindow << AppThemeModePreference::light;
        QTest::newRow("1280x720 dark") << kSmallWindow << AppThemeModePreference::dark;
    }
    void mainButtonStaysWholeWithMessages() {
        QFETCH(QSize, size);
        QFETCH(AppThemeModePreference, theme);
        auto fixture = shownProgram(Rights::both, theme, size);
        QQuickView& view = *fixture->view;
        RecordingController& recording = fixture->container->recordingController();
        auto* button = fixture->find(QStringLiteral("record.mainButton"));
        auto* card = fixture->find(QStringLiteral("record.controlCard"));
        auto* scroller = fixture->find(QStringLiteral("record.controlScroller"));
        auto* bar = fixture->find(QStringLiteral("record.controlScrollBar"));
        auto* failure = fixture->find(QStringLiteral("record.failure"));
        auto* path = fixture->find(QStringLiteral("record.outputPath"));
        QVERIFY(button && card && scroller && bar && failure && path);

        // Run at each stage: waits for drawing, saves a screenshot when an environment variable
        // names a folder, then checks the button and the scrolling messages.
        const auto check = [&](const QString& stage) {
            QTest::qWait(300);
            const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
            if (!shots.isEmpty()) {
                view.grabWindow().save(QDir(shots).filePath(
                    QStringLiteral("record-messages-%1-%2-%3.png")
                        .arg(size.width())
                        .arg(theme == AppThemeModePreference::dark ? "dark" : "light", stage)));
            }
            const QRectF window(QPointF(0, 0), QSizeF(view.size()));
            const QRectF buttonArea = sceneRectOf(*button);
            const QRectF viewport = sceneRectOf(*scroller);
            const QString where = QStringLiteral("%1: button %2,%3 %4x%5 in %6x%7")
                                      .arg(stage)
                                      .arg(buttonArea.x())
                                      .arg(buttonArea.y())
                                      .arg(buttonArea.width())
                                      .arg(buttonArea.height())
                                      .arg(window.width())
                                      .arg(window.height());
            // The button must be shown, at least 56 pixels high, and wholly inside both the window
            // and its card.
            QVERIFY2(button->isVisible() && buttonArea.height() >= 56, qPrintable(where));
            QVERIFY2(window.contains(buttonArea), qPrintable(where));
            QVERIFY2(sceneRectOf(*card).contains(buttonArea), qPrintable(where));
            // Nothing that scrolls lies over it.
            QVERIFY2(viewport.bottom() <= buttonArea.top(), qPrintable(where));
            // Both messages are shown, the last one in sight.
            QVERIFY(failure->isVisible() && path->isVisible());
            const QRectF pathArea = sceneRectOf(*path);
            // Half a pixel of tolerance on each side absorbs rounding in the scene coordinates.
            QVERIFY2(viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(pathArea),
                     qPrintable(QStringLiteral("%1: path %2 to %3, in sight %4 to %5")
                                    .arg(stage)
                                    .arg(pathArea.top())
                                    .arg(pathArea.bottom())
                                    .arg(viewport.top())
                                    .arg(viewport.bottom())));
            // The content overflows when it is taller than the viewport by more than half a pixel;
            // the bar's policy is always-on and the bar is visible exactly then.
            const bool overflows =
                scroller->property("contentHeight").toReal() > scroller->height() + 0.5;
            QCOMPARE(bar->property("policy").toInt() == int(Qt::ScrollBarAlwaysOn), overflows);
            QCOMPARE(bar->isVisible(), overflows);
        };

        // A recording is stored first, so the stored path's lines stand above the error line.
        giveTheCameraAVideo(*fixture);
        scanText(view, kTracking);
        QTRY_COMPARE_WITH_TIMEOUT(recording.state().status, RecordingStatus::recording, 60'000);
        scanText(view, kTracking);
        QTRY_COMPARE_WITH_TIMEOUT(recording.state().status, RecordingStatus::completed, 60'000);
        QTRY_VERIFY(path->isVisible());

        // A number too short: the error line under the stored path's two lines.
        scanText(view, QStringLiteral("TH123"));
        QTRY_COMPARE(failure->property("text").toString(), QStringLiteral("กรุณากรอกเลขพัสดุให้ถูกต้อง"));
        check(QStringLiteral("error"));

        // While the next parcel records, another number is scanned.
        scanText(view, QStringLiteral("TH0002222222"));
        QTRY_COMPARE_WITH_TIMEOUT(recording.state().status, RecordingStatus::recording, 60'000);
        scanText(view, QStringLiteral("TH0009999999"));
        QTRY_COMPARE(failure->property("text").toString(),
                     QStringLiteral("เลขพัสดุไม่ตรงกับรายการที่ต้องบันทึก"));
        check(QStringLiteral("recording"));
        QCOMPARE(button->property("enabled").toBool(), true);
    }

    // Videos held back are named on the record screen, each group with what holds it and what
    // the shop can do, whatever the recording under way does; the line names the parcels as the
    // controller keeps them.
    void heldVideosAreTold() {
        auto fixture = shownScreen();
        auto* held = fixture->find(QStringLiteral("record.held"));
        QVERIFY(held);
        QVERIFY(!held->isVisible());
        // Builds a held video with its number, a record path derived from the number, and its
        // folder problem.
        auto heldVideo = [](const QString& tracking, std::optional<HeldVideoFolder> problem) {
            HeldVideo video;
            video.record.snapshot.trackingNumber = tracking;
            video.record.path = QStringLiteral("/nowhere/") + tracking + QStringLiteral(".json");
            video.problem = std::move(problem);
            return video;
        };
        std::vector<HeldVideo> videos;
        videos.push_back(
            heldVideo(QStringLiteral("TH0005555555"),
                      HeldVideoFolder{QStringLiteral("/mnt/full"), HeldVideoCause::diskFull}));
        videos.push_back(heldVideo(
            QStringLiteral("TH0006666666"),
            HeldVideoFolder{QStringLiteral("/mnt/locked"), HeldVideoCause::folderNotWritable}));
        // A video with no number in the same full folder joins the first one's line with the
        // unknown-number text.
        videos.push_back(heldVideo(
            QString(), HeldVideoFolder{QStringLiteral("/mnt/full"), HeldVideoCause::diskFull}));
        fixture->container->recordingController().holdRecordings(std::move(videos));
        QTRY_VERIFY(held->isVisible());
        // The folders stand in the line as paths: a break only after a "/".
        const QString shown = held->property("text").toString();
        // The folder is shown with a zero-width space after each slash, so a line break may fall
        // only there.
        QVERIFY2(shown.contains(QStringLiteral("/\u200Bmnt/\u200Bfull")), qPrintable(shown));
        QString plain = shown;
        // Removes zero-width spaces and word joiners and turns no-break spaces into plain ones, so
        // the text can be searched plainly.
        plain.remove(QChar(0x200B)).remove(QChar(0x2060)).replace(QChar(0xA0), u' ');
        const QStringList lines = plain.split(u'\n');
        // One line per folder and cause: the full folder's two videos share a line, and the locked
        // folder has its own.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).contains(QStringLiteral("TH0005555555, ไม่ทราบเลขพัสดุ")) &&
                     lines.at(0).contains(QStringLiteral("พื้นที่ดิสก์เต็ม (โฟลเดอร์ /mnt/full)")) &&
                     lines.at(0).contains(QStringLiteral("เพิ่มพื้นที่")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QStringLiteral("TH0006666666")) &&
                     lines.at(1).contains(QStringLiteral("/mnt/locked")) &&
                     lines.at(1).contains(QStringLiteral("เลือกโฟลเดอร์บันทึกวิดีโอใหม่")),
                 qPrintable(lines.at(1)));
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            fixture->view->grabWindow().save(
                QDir(shots).filePath(QStringLiteral("held-videos.png")));
        }
        // A cause without a folder (the database) is told as such.
        QVERIFY(heldVideosMessage({{QStringLiteral("TH1"), std::nullopt}})
                    .contains(QStringLiteral("แจ้งผู้ดูแลระบบ")));
        // A video filed whose row the database cannot take yet is told where it is filed.
        const QString filed = heldVideosMessage(
            {{QStringLiteral("TH2"), HeldVideoFolder{QStringLiteral("/mnt/videos/TH2.mp4"),
                                                     HeldVideoCause::databaseUnavailable}}});
        QVERIFY2(filed.contains(QStringLiteral("บันทึกไว้ที่ /mnt/videos/TH2.mp4 แล้ว")) &&
                     !filed.contains(QStringLiteral("เขียนไฟล์ลงโฟลเดอร์")),
                 qPrintable(filed));
        QCOMPARE(heldVideosMessage({}), QString());
        // Two parcels whose numbers were lost are two parcels; one number held twice is one.
        const QString unknown = shownTrackingNumber(QString());
        const QString twoLost =
            heldVideosMessage({{QString(), std::nullopt}, {QString(), std::nullopt}});
        // Two lost numbers give the unknown text twice; one number held twice is named once.
        QCOMPARE(twoLost.count(unknown), 2);
        const QString oneTwice = heldVideosMessage(
            {{QStringLiteral("TH3"), std::nullopt}, {QStringLiteral("TH3"), std::nullopt}});
        QCOMPARE(oneTwice.count(QStringLiteral("TH3")), 1);
    }

    // A notice (a scan refused while saving, a Thai keyboard, a second copy started) lies over
    // the camera picture, never over the fields and the main button; a screen too narrow for
    // the cards side by side still keeps it inside the window.
    void noticesLeaveTheControlsFree_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("recording");
        QTest::newRow("1366x768") << kLaptopWindow << true << false;
        QTest::newRow("1280x720") << kSmallWindow << true << false;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << true << false;
        QTest::newRow("1366x768, recording") << kLaptopWindow << true << true;
        QTest::newRow("1280x720, recording") << kSmallWindow << true << true;
        QTest::newRow("1920x1080, recording") << QSize(1920, 1080) << true << true;
        QTest::newRow("820x700, stacked") << QSize(820, 700) << false << false;
    }
    void noticesLeaveTheControlsFree() {
        QFETCH(QSize, size);
        QFETCH(bool, beside);
        QFETCH(bool, recording);
        auto fixture = shownProgram(Rights::both, AppThemeModePreference::light, size);
        QQuickView& view = *fixture->view;
        // While recording, the weight badge and the sidebar's weight are shown, and the notice
        // must stay off them too.
        if (recording) {
            await(fixture->container->recordingController().startRecording(
                {kTracking, QStringLiteral("ORD-1"), false}));
            QTRY_VERIFY(isVisible(fixture->find(QStringLiteral("record.weightBadge"))));
            QVERIFY(isVisible(fixture->find(QStringLiteral("record.sidebar.weight"))));
        }
        auto* bar = fixture->find(QStringLiteral("noticeBar"));
        auto* controls = fixture->find(QStringLiteral("record.controlCard"));
        auto* camera = fixture->find(QStringLiteral("record.cameraCard"));
        QVERIFY(bar && controls && camera);
        // A long notice, so it needs its full width and can reach the controls if placed wrongly.
        fixture->container->appNotices().show(
            QStringLiteral("ยังไม่ได้เริ่มบันทึกพัสดุนี้ วิดีโอก่อนหน้ายังบันทึกไม่เสร็จ "
                           "กรุณารอให้บันทึกเสร็จแล้วสแกนพัสดุนี้อีกครั้ง"));
        QTRY_VERIFY(bar->isVisible());
        QTest::qWait(100);
        const QRectF window(QPointF(0, 0), QSizeF(view.size()));
        const QRectF notice = sceneRectOf(*bar);
        const QString where = QStringLiteral("notice %1,%2 %3x%4")
                                  .arg(notice.x())
                                  .arg(notice.y())
                                  .arg(notice.width())
                                  .arg(notice.height());
        // In every row the notice lies inside the window.
        QVERIFY2(window.contains(notice), qPrintable(where));
        // When the cards are side by side the notice lies within the camera card and touches
        // neither the control card nor any shown control on the picture.
        if (beside) {
            QVERIFY2(!sceneRectOf(*controls).intersects(notice), qPrintable(where));
            QVERIFY2(sceneRectOf(*camera).contains(notice), qPrintable(where));
            // Nor over what moves on the picture: the sidebar's weight, the weight badge, the
            // badge and the clock.
            for (const ShownControl& shown : shownControls(view.contentItem())) {
                QVERIFY2(
                    !shown.rect.intersects(notice),
                    qPrintable(where + QStringLiteral(" over ") + shown.kind + u' ' + shown.name));
            }
        }
        // Stops the recording this row started, before the fixture goes.
        if (recording) {
            await(fixture->container->recordingController().stopRecording());
        }
    }

    void layoutByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        // 1000 pixels is the first width at which the cards stand side by side.
        QTest::newRow("999 stacked") << 999 << false;
        QTest::newRow("1000 side by side") << 1000 << true;
    }
    void layoutByWidth() {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        auto fixture = signedInFixture(Rights::both);
        fixture->show(QStringLiteral("RecordScreen.qml"), QSize(width, 800));
        auto* camera = fixture->find(QStringLiteral("record.cameraCard"));
        auto* control = fixture->find(QStringLiteral("record.controlCard"));
        QTRY_VERIFY(camera->width() > 0);
        // Side by side means the two cards share their top edge.
        QCOMPARE(qFuzzyCompare(camera->y(), control->y()), sideBySide);
        if (!sideBySide) {
            // Stacked at 800 high, the camera card is 340 pixels high and the control card 680.
            QCOMPARE(camera->height(), 340.0);
            QCOMPARE(control->height(), 680.0);
        }
    }

    // The live picture sits in a box of the chosen shape (the camera's own for "source") and
    // is cut to cover it.
    void pictureFollowsTheChosenShape_data() {
        QTest::addColumn<PreviewAspectRatio>("shape");
        QTest::addColumn<double>("ratio");
        QTest::newRow("square") << PreviewAspectRatio::square << 1.0;
        QTest::newRow("9:16") << PreviewAspectRatio::portrait9x16 << 9.0 / 16.0;
        QTest::newRow("16:9") << PreviewAspectRatio::landscape16x9 << 16.0 / 9.0;
        // For source the box takes the 4:3 shape the test expects of the fake camera's picture.
        QTest::newRow("the camera's own") << PreviewAspectRatio::source << 640.0 / 480.0;
    }
    void pictureFollowsTheChosenShape() {
        QFETCH(PreviewAspectRatio, shape);
        QFETCH(double, ratio);
        AppSettings settings;
        settings.previewAspectRatio = shape;
        auto fixture = std::make_unique<ScreenFixture>(settings);
        fixture->addUser(QStringLiteral("packer"), permissionsFor(Rights::both));
        fixture->signIn(QStringLiteral("packer"));
        fixture->show(QStringLiteral("RecordScreen.qml"));
        QTRY_VERIFY(!fixture->container->cameraSessionController().state().isLoading());
        // The picture box is checked while recording.
        await(fixture->container->recordingController().startRecording(
            {kTracking, QString(), false}));
        auto* box = fixture->find(QStringLiteral("record.pictureBox"));
        QTRY_VERIFY(isVisible(box));
        QTRY_VERIFY(box->height() > 0);
        // A tolerance of 0.01 on the width-to-height ratio allows for pixel rounding.
        QVERIFY2(qAbs(box->width() / box->height() - ratio) < 0.01,
                 qPrintable(QString::number(box->width() / box->height())));
        // The preview fills its box and crops the rest rather than letterboxing.
        QCOMPARE(fixture->valueOf(QStringLiteral("record.preview"), "fillMode").toInt(),
                 int(CameraPreviewItem::FillMode::PreserveAspectCrop));
    }

    void cameraErrorShowsItsButtons() {
        auto fixture = std::make_unique<ScreenFixture>();
        fixture->camera->discoverFailure =
            std::make_exception_ptr(CameraServiceError::cameraAccessDenied());
        fixture->addUser(QStringLiteral("packer"), permissionsFor(Rights::both));
        fixture->signIn(QStringLiteral("packer"));
        QQuickView& view = fixture->show(QStringLiteral("RecordScreen.qml"));
        QTRY_VERIFY(isVisible(fixture->find(QStringLiteral("record.cameraError"))));
        QCOMPARE(
            fixture->find(QStringLiteral("record.cameraErrorText"))->property("text").toString(),
            QStringLiteral("Vantoro ยังไม่ได้รับสิทธิ์ใช้งานกล้อง"));
        // Access denied also offers the button that opens the privacy settings.
        QVERIFY(isVisible(fixture->find(QStringLiteral("record.openPrivacy"))));
        // The failure is cleared before the retry, so the next discovery succeeds.
        fixture->camera->discoverFailure = nullptr;
        auto* retry = fixture->find(QStringLiteral("record.retryCamera"));
        // The click lands 10 pixels in from the retry button's top-left corner.
        QTest::mouseClick(&view, Qt::LeftButton, {}, retry->mapToScene({10, 10}).toPoint());
        // The retry discovers the cameras again and opens the chosen one.
        QTRY_VERIFY(isVisible(fixture->find(QStringLiteral("record.pictureBox"))));
        QVERIFY(!isVisible(fixture->find(QStringLiteral("record.cameraError"))));
    }
};

// QTEST_MAIN creates the application and runs every private slot in turn; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestRecordScreen)
#include "tst_record_screen.moc"
