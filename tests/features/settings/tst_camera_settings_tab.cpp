/*
 * Tests the camera settings tab at three levels: the pure rules (preview crop, error texts),
 * CameraSettingsTabModel against a real preference file and a scripted FakeCameraService, and the
 * QML tab itself inside a QQuickView. TabFixture ties these together: it saves the given
 * AppSettings to a JSON preference file and builds an AppContainer over that file. It also plugs
 * in the fake camera and a host whose folder chooser returns panelAnswer and records each call. A
 * test makes a model with model() or shows the tab with show()/showThemed(), acts on it, then
 * reads both the controller's state and stored(). It uses QTRY_* for the file, because the write
 * lands later, and gates on the fake camera to hold discovery or opening half-way.
 */
#include "support/fake_camera_service.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"

#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/preferences/json_file_preference_store.h"
#include "core/providers/app_container.h"
#include "core/storage/recording_directory.h"
#include "features/record/domain/camera_service_error.h"
#include "features/record/presentation/camera_preview_item.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/settings/data/shared_preferences_settings_repository.h"
#include "features/settings/presentation/camera_settings_tab_model.h"
#include "features/settings/presentation/camera_settings_tab_rules.h"
#include "features/settings/presentation/settings_controller.h"

#include <vantoro/host_services.h>

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using SettingsCheck = std::function<bool(const AppSettings&)>;
// Each type used as a QTest data column must be known to the meta-type system, so every type
// passed to addColumn here is declared first.
Q_DECLARE_METATYPE(SettingsCheck)
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(AppThemeModePreference)
Q_DECLARE_METATYPE(vantoro::DialogTheme)

namespace {

// QML for a ThemedPane with zero padding around the tab, so the tab's margins come only from the
// tab; showThemed writes it to a file and loads it.
const char* const kThemedTab = "import QtQuick\n"
                               "import Vantoro.App\n"
                               "ThemedPane {\n"
                               "    padding: 0\n"
                               "    CameraSettingsTab { anchors.fill: parent }\n"
                               "}\n";

// The tab's world: the settings in a real preference file, a scripted camera, and a host whose
// folder panel answers what the test says.
struct TabFixture {
    // The settings are saved to the file before the container is built, so initialSettings and
    // what the repository loads agree from the start.
    explicit TabFixture(AppSettings settings = {}) {
        logger = std::make_shared<AppLogger>(LogOutput::Silent);
        // Each fixture opens its own prefs.json inside its own temporary folder, so rows never see
        // each other's saves.
        store = await(JsonFilePreferenceStore::open(work.filePath(QStringLiteral("prefs.json"))));
        repository = std::make_shared<SharedPreferencesSettingsRepository>(store, logger);
        await(repository->save(settings));
        container = std::make_shared<AppContainer>(FixedEntries{
            .appLogger = logger,
            .settingsRepository = repository,
            .initialSettings = settings,
            .userRepository = std::make_shared<SharedPreferencesUserRepository>(store),
            .preferenceStore = store,
        });
        camera = std::make_shared<FakeCameraService>();
        container->setCameraService(camera);
        // The fake chooser records the title and theme it was given and returns panelAnswer. An
        // empty answer, the default, is what the "cancelled" row uses to mean nothing was chosen.
        host.chooseFolder = [this](const QString& confirmTitle, vantoro::DialogTheme theme) {
            panelTitles.append(confirmTitle);
            panelThemes.append(theme);
            return panelAnswer;
        };
        // The container gets the address of the member host. Because host is declared after
        // container, it would be destroyed first, which is why the destructor resets container by
        // hand.
        container->setHostServices(&host);
    }

    // Copying is deleted because the chooseFolder lambda captures this, so a copy would record
    // into the original's lists.
    TabFixture(const TabFixture&) = delete;
    TabFixture& operator=(const TabFixture&) = delete;
    // Saves started by the tab or the session end before the folder goes.
    ~TabFixture() {
        // Teardown order matters: the view goes first so QML lets go of the container, then the
        // container and repository give up their references to the store.
        view.reset();
        container.reset();
        repository.reset();
        // The store's writer finishes its writes when the last task that saves lets it go.
        [[maybe_unused]] const bool released =
            QTest::qWaitFor([this] { return store.use_count() == 1; });
        store.reset();
    }

    // What the preference file holds now.
    AppSettings stored() const { return await(repository->load()); }

    // Each call makes a fresh model attached to the shared container; the caller owns it, and
    // several can exist at once.
    std::unique_ptr<CameraSettingsTabModel> model() {
        auto made = std::make_unique<CameraSettingsTabModel>();
        made->attach(container);
        return made;
    }

    CameraSessionController& session() { return container->cameraSessionController(); }

    // Builds the tab alone in a window of this size, the way the settings screen hosts it.
    QQuickView& show(QSize size,
                     QUrl source = QUrl(QStringLiteral("qrc:/Vantoro/App/CameraSettingsTab.qml"))) {
        // Each call replaces any earlier view, so only one tab exists per fixture.
        view = std::make_unique<QQuickView>();
        // The engine gets the container and texture registry before setSource, so the QML can
        // reach them as soon as it loads.
        prepareQmlEngine(*view->engine());
        setAppContainer(*view->engine(), container);
        setPreviewTextureRegistry(*view->engine(), &textures);
        // The root item is sized to the window, so the size passed in is the room the layout tests
        // measure.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setSource(source);
        view->show();
        // QVERIFY returns from the function it sits in, which must return void. Wrapping it in a
        // lambda lets a failure be recorded while show still returns its reference.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(view.get())); }();
        return *view;
    }

    // The tab on a page themed as the application's root themes it.
    QQuickView& showThemed(QSize size) {
        // The themed page is written into the fixture's temporary folder and loaded from disk; it
        // imports Vantoro.App through the engine's own import paths.
        const QString path = work.filePath(QStringLiteral("ThemedTab.qml"));
        QFile file(path);
        // Same lambda wrapping as in show, since this function also returns a reference.
        [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
        file.write(kThemedTab);
        file.close();
        return show(size, QUrl::fromLocalFile(path));
    }

    // Returns nullptr before show has been called, so valueOf and click also work safely then.
    QQuickItem* find(const QString& name) const {
        return view ? ScreenFixture::findIn(view->contentItem(), name) : nullptr;
    }
    // A missing item gives an invalid QVariant, which converts to false, 0 or an empty string. A
    // check for "not visible" therefore also passes when the item does not exist.
    QVariant valueOf(const QString& name, const char* property) const {
        QQuickItem* item = find(name);
        return item ? item->property(property) : QVariant();
    }
    // Fails the test instead of clicking when the control is missing, hidden or disabled, so a
    // press can never land on whatever lies under its centre.
    void click(const QString& name) {
        QQuickItem* item = find(name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(item->isVisible() && item->isEnabled(), qPrintable(name));
        // The item's centre is mapped into scene coordinates, which for a QQuickView are the
        // window coordinates that mouseClick expects.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Declared first, so it is destroyed last, after the store that writes into it.
    QTemporaryDir work;
    std::shared_ptr<AppLogger> logger;
    std::shared_ptr<JsonFilePreferenceStore> store;
    std::shared_ptr<SharedPreferencesSettingsRepository> repository;
    std::shared_ptr<AppContainer> container;
    std::shared_ptr<FakeCameraService> camera;
    vantoro::HostServices host;
    // The fake camera's preview is texture 7.
    vantoro::TextureRegistry textures;
    // Empty until a test sets it; see the chooser lambda in the constructor.
    QString panelAnswer;
    // One entry per chooser call, so tests can check both how often the panel opened and with
    // which title.
    QStringList panelTitles;
    QList<vantoro::DialogTheme> panelThemes;
    std::unique_ptr<QQuickView> view;
};

// A still picture in place of the camera's: a 4:3 test card, so the crop shows.
void showTestCard(vantoro::TextureRegistry& textures) {
    // Adds fresh textures until the registry hands back an id of 7 or more. If ids are handed out
    // in rising order, the last texture added, the only one kept, is 7.
    std::shared_ptr<vantoro::PreviewTexture> texture;
    qint64 id = 0;
    while (id < 7) {
        texture = std::make_shared<vantoro::PreviewTexture>();
        id = textures.add(texture);
    }
    // 640x480 is 4:3, the same shape as the fake camera's preview size, so a 16:9 box cuts rows
    // off the top and bottom.
    QImage card(640, 480, QImage::Format_RGB32);
    QPainter painter(&card);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(0x37, 0x4D, 0x6B));
    sky.setColorAt(1, QColor(0x1B, 0x26, 0x36));
    painter.fillRect(card.rect(), sky);
    painter.fillRect(QRect(0, 330, 640, 150), QColor(0x8B, 0x6B, 0x4A));
    painter.fillRect(QRect(210, 200, 220, 160), QColor(0xC8, 0x9F, 0x6A));
    painter.fillRect(QRect(210, 260, 220, 18), QColor(0xA8, 0x7F, 0x4A));
    painter.fillRect(QRect(250, 215, 140, 36), Qt::white);
    painter.setPen(Qt::black);
    for (int x = 258; x < 382; x += 6) {
        painter.drawLine(x, 220, x, 246);
    }
    // A translucent border and centre cross show on the screenshot where the crop falls and
    // whether the picture stays centred.
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
    painter.drawRect(card.rect().adjusted(1, 1, -2, -2));
    painter.drawLine(320, 0, 320, 480);
    painter.drawLine(0, 240, 640, 240);
    // Painting is ended before the image is handed to the texture, so the frame is complete.
    painter.end();
    texture->setFrame(card);
}

// Wraps a CameraServiceError with the given code and a fixed description, in the exception_ptr
// form friendlyCameraError takes.
std::exception_ptr cameraError(const QString& code) {
    return std::make_exception_ptr(CameraServiceError(code, QStringLiteral("described")));
}

// Polls until the session has left its loading state; QTRY_VERIFY fails the test after its default
// five seconds.
void waitForSessionValue(CameraSessionController& session) {
    QTRY_VERIFY(!session.state().isLoading());
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot with a matching _data slot runs once
// per row.
class TestCameraSettingsTab : public QObject {
    Q_OBJECT

private slots:
    // The style is chosen through the environment before any QML engine is created, since the
    // controls read it when the style is first resolved.
    void initTestCase();

    void cropsThePreview_data();
    void cropsThePreview();
    void namesCameraErrors_data();
    void namesCameraErrors();
    void showsTheMaximumLength_data();
    void showsTheMaximumLength();
    void savesTheMaximumLength_data();
    void savesTheMaximumLength();

    void cameraChangesSaveThenReopen_data();
    void cameraChangesSaveThenReopen();
    void cameraChangesWaitForARecordingsCamera();
    void simpleChangesOnlySave_data();
    void simpleChangesOnlySave();
    void choosesTheFolder_data();
    void choosesTheFolder();
    void chooserTakesTheTheme_data();
    void chooserTakesTheTheme();
    void resetsTheFolder();
    void retriesWithoutSoundAfterSaving();
    void retryKeepsTheShownViewUntilTheSessionAnswers();
    void showsTheSessionsStates();

    void tabOpensTheCameraOnceAndFollowsTheSession();
    void tabDisablesOnlyTheCameraControlsWhileLoading();
    void tabShowsTheErrorPanel();
    void tabSavesFromItsControls();
    void tabLaysOutByWidth_data();
    void tabLaysOutByWidth();
    void tabKeepsItsMargins_data();
    void tabKeepsItsMargins();
    void longFolderBreaksAtSlashesAndShowsWholeOnHover();

    void screenshots();
};

void TestCameraSettingsTab::initTestCase() {
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
}

// box is the crop rectangle inside the area; picture is where the whole camera image is drawn,
// relative to the box.
void TestCameraSettingsTab::cropsThePreview_data() {
    QTest::addColumn<QSizeF>("previewSize");
    QTest::addColumn<double>("ratio"); // 0: the camera's own
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QRectF>("picture");

    QTest::newRow("source keeps the whole picture")
        << QSizeF(1920, 1080) << 0.0 << QSizeF(1600, 900) << QRectF(0, 0, 1600, 900)
        << QRectF(0, 0, 1600, 900);
    // Square in 1600x900: the box is 900x900 at x=(1600-900)/2=350. The 16:9 picture scaled to 900
    // high is 1600 wide, so it starts 350 left of the box.
    QTest::newRow("1:1 on 16:9 cuts left and right equally")
        << QSizeF(1920, 1080) << 1.0 << QSizeF(1600, 900) << QRectF(350, 0, 900, 900)
        << QRectF(-350, 0, 1600, 900);
    // The box is 900*9/16=506.25 wide at x=(1600-506.25)/2=546.875. The picture stays 1600x900 and
    // starts 546.875 left of the box.
    QTest::newRow("9:16 on 16:9") << QSizeF(1920, 1080) << 9.0 / 16.0 << QSizeF(1600, 900)
                                  << QRectF(546.875, 0, 506.25, 900)
                                  << QRectF(-546.875, 0, 1600, 900);
    // The box fills the 16:9 area. The 4:3 picture scaled to 1600 wide is 1200 high, so it starts
    // (1200-900)/2=150 above the box.
    QTest::newRow("16:9 on 4:3 cuts top and bottom")
        << QSizeF(640, 480) << 16.0 / 9.0 << QSizeF(1600, 900) << QRectF(0, 0, 1600, 900)
        << QRectF(0, -150, 1600, 1200);
    // A preview with no height cannot give a shape, so the picture is taken as 16:9 and the row
    // matches the 1:1 row above.
    QTest::newRow("height 0 counts as 16:9")
        << QSizeF(640, 0) << 1.0 << QSizeF(1600, 900) << QRectF(350, 0, 900, 900)
        << QRectF(-350, 0, 1600, 900);
    // With no target ratio and a 0x0 preview, the box is 16:9 in a 900x900 area: 900 wide and
    // 506.25 high at y=(900-506.25)/2=196.875. The picture equals the box.
    QTest::newRow("source with height 0 is 16:9")
        << QSizeF(0, 0) << 0.0 << QSizeF(900, 900) << QRectF(0, 196.875, 900, 506.25)
        << QRectF(0, 0, 900, 506.25);
    // A 4:3 box in 400x900 is 400x300 at y=300. The 16:9 picture scaled to 300 high is 1600/3
    // wide, so it starts (1600/3-400)/2=400/6 left of the box.
    QTest::newRow("area narrower than the box")
        << QSizeF(1920, 1080) << 4.0 / 3.0 << QSizeF(400, 900) << QRectF(0, 300, 400, 300)
        << QRectF(-400.0 / 6.0, 0, 1600.0 / 3.0, 300);
    // No room gives all-zero rectangles instead of a division by zero.
    QTest::newRow("empty area") << QSizeF(1920, 1080) << 1.0 << QSizeF(0, 0) << QRectF(0, 0, 0, 0)
                                << QRectF(0, 0, 0, 0);
}

void TestCameraSettingsTab::cropsThePreview() {
    QFETCH(QSizeF, previewSize);
    QFETCH(double, ratio);
    QFETCH(QSizeF, area);
    QFETCH(QRectF, box);
    QFETCH(QRectF, picture);
    // A ratio of 0 in the table becomes nullopt, which asks for the camera's own shape.
    const PreviewCrop crop =
        cropPreview(previewSize, ratio > 0 ? std::optional<double>(ratio) : std::nullopt, area);
    // A tolerance is needed because values such as 400/6 have no exact binary form.
    auto near = [](const QRectF& a, const QRectF& b) {
        return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6 &&
               qAbs(a.width() - b.width()) < 1e-6 && qAbs(a.height() - b.height()) < 1e-6;
    };
    // On a failure the message prints the rectangle actually produced, so the wrong coordinate can
    // be read straight from the log.
    QVERIFY2(near(crop.box, box), qPrintable(QStringLiteral("box %1,%2 %3x%4")
                                                 .arg(crop.box.x())
                                                 .arg(crop.box.y())
                                                 .arg(crop.box.width())
                                                 .arg(crop.box.height())));
    QVERIFY2(near(crop.picture, picture), qPrintable(QStringLiteral("picture %1,%2 %3x%4")
                                                         .arg(crop.picture.x())
                                                         .arg(crop.picture.y())
                                                         .arg(crop.picture.width())
                                                         .arg(crop.picture.height())));
}

void TestCameraSettingsTab::namesCameraErrors_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");
    const QString general = QStringLiteral("ไม่สามารถเปิดกล้องได้ กรุณาตรวจสอบการเชื่อมต่อ");
    QTest::newRow("camera denied")
        << cameraError(QStringLiteral("CameraAccessDenied"))
        << QStringLiteral("Vantoro ยังไม่ได้รับสิทธิ์ใช้งานกล้อง\nกรุณาอนุญาตให้ Vantoro ใช้งานกล้อง");
    QTest::newRow("microphone denied")
        << cameraError(QStringLiteral("AudioAccessDenied"))
        << QStringLiteral("Vantoro ยังไม่ได้รับสิทธิ์ใช้งานไมโครโฟน\nกรุณาอนุญาตให้ Vantoro "
                          "ใช้งานไมโครโฟน หรือปิดบันทึกเสียง");
    QTest::newRow("no camera") << cameraError(QStringLiteral("CameraNotFound"))
                               << QStringLiteral("ไม่พบกล้อง กรุณาเชื่อมต่อกล้อง USB แล้วลองอีกครั้ง");
    // Codes are matched by exact letter case: the lower-case spelling of a known code falls back
    // to the general text.
    QTest::newRow("code in other letter case")
        << cameraError(QStringLiteral("cameranotfound")) << general;
    QTest::newRow("other camera code")
        << cameraError(QStringLiteral("CameraInitializationFailed")) << general;
    // Only a CameraServiceError counts; a TimeoutError whose text is a known code still gets the
    // general text.
    QTest::newRow("not a camera error (time-out)")
        << std::make_exception_ptr(TimeoutError(QStringLiteral("CameraNotFound"))) << general;
    // An empty exception_ptr also gives the general text.
    QTest::newRow("no error") << std::exception_ptr() << general;
}

void TestCameraSettingsTab::namesCameraErrors() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, text);
    QCOMPARE(friendlyCameraError(error), text);
}

// The minutes index is stored/60 and the seconds index stored%60; for 150 that gives 2 and 30.
void TestCameraSettingsTab::showsTheMaximumLength_data() {
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("minutesIndex");
    QTest::addColumn<int>("secondsIndex");
    QTest::addColumn<QString>("note");
    const QString limited = QStringLiteral("หยุดและบันทึกอัตโนมัติเมื่อครบเวลา");
    const QString unlimited = QStringLiteral("ไม่จำกัดเวลา");
    QTest::newRow("no limit") << qint64(0) << 0 << 0 << unlimited;
    QTest::newRow("150 s") << qint64(150) << 2 << 30 << limited;
    QTest::newRow("59 s") << qint64(59) << 0 << 59 << limited;
    // 7259 = 120*60+59: the last entries of both lists.
    QTest::newRow("longest in the lists") << qint64(7259) << 120 << 59 << limited;
    // 7300 = 121*60+40: 121 is past the 0 to 120 minute list, so that index is -1, while 40
    // seconds is still shown.
    QTest::newRow("beyond the lists") << qint64(7300) << -1 << 40 << limited;
    QTest::newRow("negative counts as no limit") << qint64(-5) << 0 << 0 << unlimited;
}

void TestCameraSettingsTab::showsTheMaximumLength() {
    QFETCH(qint64, stored);
    QFETCH(int, minutesIndex);
    QFETCH(int, secondsIndex);
    QFETCH(QString, note);
    AppSettings settings;
    settings.maximumRecordingSeconds = stored;
    TabFixture fx(settings);
    auto model = fx.model();
    QCOMPARE(model->minutesIndex(), minutesIndex);
    QCOMPARE(model->secondsIndex(), secondsIndex);
    QCOMPARE(model->lengthNote(), note);
    // The minute list runs from 0 to 120 (121 entries) and the second list from 0 to 59 (60
    // entries).
    QCOMPARE(model->minuteItems().size(), 121);
    QCOMPARE(model->minuteItems().constLast(), QStringLiteral("120 นาที"));
    QCOMPARE(model->secondItems().size(), 60);
    QCOMPARE(model->secondItems().constFirst(), QStringLiteral("0 วินาที"));
}

// A choice replaces one part and keeps the other; the saved value is minutes*60+seconds.
void TestCameraSettingsTab::savesTheMaximumLength_data() {
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("choice");
    QTest::addColumn<qint64>("saved");
    // From 150 (2 min 30 s), 0 minutes leaves 30.
    QTest::newRow("0 minutes keeps the seconds") << qint64(150) << "minutes" << 0 << qint64(30);
    QTest::newRow("0 seconds keeps the minutes") << qint64(150) << "seconds" << 0 << qint64(120);
    QTest::newRow("0 and 0 is no limit") << qint64(30) << "seconds" << 0 << qint64(0);
    // From 5 seconds, 120 minutes gives 120*60+5=7205.
    QTest::newRow("120 minutes") << qint64(5) << "minutes" << 120 << qint64(7205);
    // From 7300 the 121 minutes are kept even though the list cannot show them: 121*60+1=7261.
    QTest::newRow("seconds beyond the lists")
        << qint64(7300) << "seconds" << 1 << qint64(121 * 60 + 1);
    // Index -1, which a combo box reports when nothing is selected, leaves the stored value alone.
    QTest::newRow("empty choice is ignored") << qint64(150) << "minutes" << -1 << qint64(150);
    // 60 is one past the last seconds entry and is ignored.
    QTest::newRow("seconds out of the list") << qint64(150) << "seconds" << 60 << qint64(150);
}

void TestCameraSettingsTab::savesTheMaximumLength() {
    QFETCH(qint64, stored);
    QFETCH(QString, part);
    QFETCH(int, choice);
    QFETCH(qint64, saved);
    AppSettings settings;
    settings.maximumRecordingSeconds = stored;
    TabFixture fx(settings);
    auto model = fx.model();
    if (part == QLatin1String("minutes")) {
        model->chooseMinutes(choice);
    } else {
        model->chooseSeconds(choice);
    }
    // The setter publishes at once and the file follows.
    QCOMPARE(fx.container->settingsController().state().maximumRecordingSeconds, saved);
    // The file is written after the state is published, so it is polled.
    QTRY_COMPARE(fx.stored().maximumRecordingSeconds, saved);
    QCOMPARE(model->lengthNote(), saved > 0 ? QStringLiteral("หยุดและบันทึกอัตโนมัติเมื่อครบเวลา")
                                            : QStringLiteral("ไม่จำกัดเวลา"));
}

// opening is the fake camera's log entry "initialize <device> <resolution> <audio|mute>"; frame
// rate is not part of it, so the fps row expects the defaults cam-a, veryHigh and audio.
void TestCameraSettingsTab::cameraChangesSaveThenReopen_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<SettingsCheck>("check");
    QTest::newRow("resolution") << "resolution"
                                << "initialize cam-a high audio"
                                << SettingsCheck([](const AppSettings& s) {
                                       return s.cameraResolution == CameraResolution::high;
                                   });
    QTest::newRow("frame rate") << "fps"
                                << "initialize cam-a veryHigh audio"
                                << SettingsCheck(
                                       [](const AppSettings& s) { return s.cameraFps == 60; });
    QTest::newRow("sound off") << "audio"
                               << "initialize cam-a veryHigh mute"
                               << SettingsCheck(
                                      [](const AppSettings& s) { return !s.recordAudio; });
}

// The session needs a value (a device list) before activate can open the camera, hence the wait
// first.
void TestCameraSettingsTab::cameraChangesSaveThenReopen() {
    QFETCH(QString, control);
    QFETCH(QString, opening);
    QFETCH(SettingsCheck, check);
    TabFixture fx;
    auto model = fx.model();
    waitForSessionValue(fx.session());
    await(fx.session().activate());
    QCOMPARE(fx.camera->count(QStringLiteral("initialize")), 1);
    if (control == QLatin1String("resolution")) {
        // Fields left as nullopt keep their stored values; the await returns only after the save,
        // so stored() can be read at once.
        await(model->applyCameraSettings(CameraResolution::high, std::nullopt, std::nullopt));
    } else if (control == QLatin1String("fps")) {
        await(model->applyCameraSettings(std::nullopt, 60, std::nullopt));
    } else {
        await(model->applyCameraSettings(std::nullopt, std::nullopt, false));
    }
    QVERIFY(check(fx.stored()));
    // The camera was opened again, with the values saved before it.
    QCOMPARE(fx.camera->count(QStringLiteral("initialize")), 2);
    QCOMPARE(fx.camera->calls.constLast(), opening);
    QVERIFY(fx.session().state().isActive());

    // A closed camera stays closed; the next opening reads the settings.
    await(fx.session().suspend());
    // While suspended, a change is saved but nothing is initialized; the camera reads it the next
    // time it opens.
    await(model->applyCameraSettings(CameraResolution::low, std::nullopt, std::nullopt));
    QCOMPARE(fx.camera->count(QStringLiteral("initialize")), 2);
    QCOMPARE(fx.stored().cameraResolution, CameraResolution::low);
}

// holdForRecording keeps the open camera for a recording, so setting changes made meanwhile must
// not re-open it.
void TestCameraSettingsTab::cameraChangesWaitForARecordingsCamera() {
    TabFixture fx;
    auto model = fx.model();
    waitForSessionValue(fx.session());
    await(fx.session().activate());
    CameraSessionHold hold = await(fx.session().holdForRecording());
    QVERIFY(hold.isHeld());

    // Saved at once, re-opened only when the recording lets go of its camera.
    model->chooseResolution(int(CameraResolution::high));
    model->setRecordAudio(false);
    QTRY_COMPARE(fx.stored().cameraResolution, CameraResolution::high);
    QTRY_VERIFY(!fx.stored().recordAudio);
    // A marker in the fake's log just before the release lets the test prove the re-opening came
    // after it.
    fx.camera->calls << QStringLiteral("recording released");
    hold.release();
    // Both changes arrive in one re-opening with high resolution and sound off.
    QTRY_VERIFY(fx.camera->calls.indexOf(QStringLiteral("initialize cam-a high mute")) >
                fx.camera->calls.indexOf(QStringLiteral("recording released")));
    // Exactly two entries precede the marker, the second being the first opening (checked next),
    // so nothing re-opened the camera while it was held.
    QCOMPARE(fx.camera->calls.indexOf(QStringLiteral("recording released")), 2);
    QCOMPARE(fx.camera->calls.at(1), QStringLiteral("initialize cam-a veryHigh audio"));
}

// An action is either "aspect <index>" with an optional "again", or "overlay <field> <0|1>".
void TestCameraSettingsTab::simpleChangesOnlySave_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<SettingsCheck>("check");
    QTest::newRow("aspect 1:1") << "aspect 1" << SettingsCheck([](const AppSettings& s) {
        return s.previewAspectRatio == PreviewAspectRatio::square;
    });
    // The chip already chosen pressed again keeps its choice: it is no switch back to the default.
    QTest::newRow("aspect again the same")
        << "aspect 1 again" << SettingsCheck([](const AppSettings& s) {
               return s.previewAspectRatio == PreviewAspectRatio::square;
           });
    // The check also keeps tracking on, so only the named overlay changes.
    QTest::newRow("evidence bar off")
        << "overlay showEvidenceBarOverlay 0" << SettingsCheck([](const AppSettings& s) {
               return !s.showEvidenceBarOverlay && s.showTrackingOverlay;
           });
    QTest::newRow("shop name on") << "overlay showShopNameOverlay 1"
                                  << SettingsCheck([](const AppSettings& s) {
                                         return s.showShopNameOverlay;
                                     });
    QTest::newRow("station on") << "overlay showStationOverlay 1"
                                << SettingsCheck(
                                       [](const AppSettings& s) { return s.showStationOverlay; });
    QTest::newRow("order off") << "overlay showOrderOverlay 0"
                               << SettingsCheck(
                                      [](const AppSettings& s) { return !s.showOrderOverlay; });
    QTest::newRow("tracking off") << "overlay showTrackingOverlay 0"
                                  << SettingsCheck([](const AppSettings& s) {
                                         return !s.showTrackingOverlay;
                                     });
    QTest::newRow("weight off") << "overlay showWeightOverlay 0"
                                << SettingsCheck(
                                       [](const AppSettings& s) { return !s.showWeightOverlay; });
    QTest::newRow("date and time off")
        << "overlay showDateTimeOverlay 0"
        << SettingsCheck([](const AppSettings& s) { return !s.showDateTimeOverlay; });
}

void TestCameraSettingsTab::simpleChangesOnlySave() {
    QFETCH(QString, action);
    QFETCH(SettingsCheck, check);
    const QStringList words = action.split(QLatin1Char(' '));
    AppSettings start;
    // For the "again" row the fixture starts with that ratio already chosen; the chip index is
    // cast straight to the enum, so index 1 is square.
    if (words.endsWith(QStringLiteral("again"))) {
        start.previewAspectRatio = static_cast<PreviewAspectRatio>(words.at(1).toInt());
    }
    TabFixture fx(start);
    auto model = fx.model();
    waitForSessionValue(fx.session());
    await(fx.session().activate());
    if (words.at(0) == QLatin1String("aspect")) {
        model->chooseAspectRatio(words.at(1).toInt());
    } else {
        model->setOverlay(words.at(1), words.at(2) == QLatin1String("1"));
    }
    // The controller's state is checked at once, the file by polling.
    QVERIFY(check(fx.container->settingsController().state()));
    QTRY_VERIFY(check(fx.stored()));
    // Nothing here re-opens the camera: the crop of the preview follows at once.
    QCOMPARE(fx.camera->count(QStringLiteral("initialize")), 1);
    QVERIFY(fx.session().state().isActive());
    if (words.at(0) == QLatin1String("aspect")) {
        // The label is a fixed prefix with two spaces, followed by the chosen chip's text.
        QCOMPARE(model->previewLabel(), QStringLiteral("ตัวอย่างกล้อง  ") +
                                            model->aspectRatioItems().at(words.at(1).toInt()));
    }
}

void TestCameraSettingsTab::choosesTheFolder_data() {
    // The placeholders are replaced in the test with paths inside the fixture's folder.
    QTest::addColumn<QString>("answer"); // "<dir>" is a writable folder, "<file>" a file
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancelled") << "" << false << "";
    QTest::newRow("writable folder") << "<dir>" << true << "";
    QTest::newRow("Thai and blanks in the name") << "<dir>/วิดีโอ แพ็ก" << true << "";
    QTest::newRow("a file") << "<file>" << false << QString::fromUtf8(kChosenFolderIsFileMessage);
    // "/proc" is expected to exist but refuse writes.
    QTest::newRow("not writable") << "/proc" << false << kFolderNotWritableMessage;
    // A folder that does not exist is not created and gets the same not-writable message.
    QTest::newRow("missing") << "<dir>/missing/deeper" << false << kFolderNotWritableMessage;
}

void TestCameraSettingsTab::choosesTheFolder() {
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    QFETCH(QString, message);
    TabFixture fx;
    const QString dir = fx.work.filePath(QStringLiteral("videos"));
    // mkpath creates both the videos folder and the Thai subfolder with a blank in its name.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/วิดีโอ แพ็ก")));
    const QString file = fx.work.filePath(QStringLiteral("a-file.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    answer.replace(QStringLiteral("<dir>"), dir).replace(QStringLiteral("<file>"), file);
    fx.panelAnswer = answer;
    auto model = fx.model();
    await(model->runChooseFolder());
    // Exactly one panel was shown, with the confirm title the model passes.
    QCOMPARE(fx.panelTitles, QStringList{QStringLiteral("เลือกโฟลเดอร์นี้")});
    QCOMPARE(fx.stored().storageFolder, saved ? answer : QString());
    QCOMPARE(model->folderMessage(), message);
    QCOMPARE(model->hasCustomFolder(), saved);
    // An unsaved choice leaves the default text, since the stored folder stays empty.
    QCOMPARE(model->folderText(), saved ? answer : QStringLiteral("ค่าเริ่มต้น: ~/Movies/Vantoro"));
    // The folder is only looked at: nothing is left in it.
    if (saved) {
        // The hidden .write_test* pattern matches any probe file a writability check could leave;
        // none may remain.
        QVERIFY(QDir(answer)
                    .entryList({QStringLiteral(".write_test*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    }
}

// The chooser is a window of the host: it is told the shop's theme, since it cannot read it.
void TestCameraSettingsTab::chooserTakesTheTheme_data() {
    QTest::addColumn<AppThemeModePreference>("mode");
    QTest::addColumn<vantoro::DialogTheme>("theme");
    QTest::newRow("light") << AppThemeModePreference::light << vantoro::DialogTheme::light;
    QTest::newRow("dark") << AppThemeModePreference::dark << vantoro::DialogTheme::dark;
}

// Only explicit light and dark modes are checked; each maps to the matching host dialog theme.
void TestCameraSettingsTab::chooserTakesTheTheme() {
    QFETCH(AppThemeModePreference, mode);
    QFETCH(vantoro::DialogTheme, theme);
    AppSettings settings;
    settings.themeMode = mode;
    TabFixture fx(settings);
    auto model = fx.model();
    await(model->runChooseFolder());
    QCOMPARE(fx.panelThemes, QList<vantoro::DialogTheme>{theme});
}

void TestCameraSettingsTab::resetsTheFolder() {
    AppSettings settings;
    // The blanks stay: the model shows the stored text as is, and any non-empty text counts as a
    // custom folder.
    settings.storageFolder = QStringLiteral(" /srv/videos ");
    TabFixture fx(settings);
    auto model = fx.model();
    QVERIFY(model->hasCustomFolder());
    QCOMPARE(model->folderText(), QStringLiteral(" /srv/videos "));
    // Reset stores an empty folder, which the model then shows as the default.
    model->resetFolder();
    QTRY_COMPARE(fx.stored().storageFolder, QString());
    QVERIFY(!model->hasCustomFolder());
    QCOMPARE(model->folderText(), QStringLiteral("ค่าเริ่มต้น: ~/Movies/Vantoro"));
}

void TestCameraSettingsTab::retriesWithoutSoundAfterSaving() {
    TabFixture fx;
    // All three fake devices fail to open, so activation ends in an error that the retry can
    // recover from.
    fx.camera->failingIds = {QStringLiteral("cam-a"), QStringLiteral("cam-b"),
                             QStringLiteral("cam-c")};
    auto model = fx.model();
    waitForSessionValue(fx.session());
    await(fx.session().activate());
    QVERIFY(fx.session().state().hasError());
    // Each save is written into the camera's log, so the order of save and retry shows.
    QObject::connect(&fx.container->settingsController(), &StateNotifierBase::stateChanged, [&fx] {
        fx.camera->calls << (fx.container->settingsController().state().recordAudio
                                 ? QStringLiteral("saved audio")
                                 : QStringLiteral("saved mute"));
    });
    // Only the entries added by the retry are compared.
    const int before = int(fx.camera->calls.size());
    fx.camera->failingIds.clear();
    await(model->runRetryWithoutSound());
    // value() returns an empty string past the end, so a short log fails the comparison instead of
    // reading out of range.
    const QStringList after = fx.camera->calls.mid(before);
    // The save with sound off comes first, then discovery restarts: the retry does not open the
    // camera before the new setting is stored.
    QCOMPARE(after.value(0), QStringLiteral("saved mute"));
    QCOMPARE(after.value(1), QStringLiteral("discover"));
    QVERIFY(after.contains(QStringLiteral("initialize cam-a veryHigh mute")));
    QVERIFY(!fx.stored().recordAudio);
    QVERIFY(!model->recordAudio());
    QCOMPARE(model->audioSubtitle(), QStringLiteral("วิดีโอจะไม่มีเสียง"));
    QCOMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Picture);
}

void TestCameraSettingsTab::retryKeepsTheShownViewUntilTheSessionAnswers() {
    TabFixture fx;
    // No devices makes the fake report that no camera was found.
    fx.camera->devices.clear();
    auto model = fx.model();
    waitForSessionValue(fx.session());
    QCOMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Failure);
    const QString shown = model->errorMessage();
    QCOMPARE(shown, QStringLiteral("ไม่พบกล้อง กรุณาเชื่อมต่อกล้อง USB แล้วลองอีกครั้ง"));

    fx.camera->discoverGate->close();
    // A fresh fake supplies the default three devices.
    fx.camera->devices = FakeCameraService().devices;
    model->retry();
    // One waiter at the gate means discovery has started and is parked.
    QTRY_COMPARE(fx.camera->discoverGate->waiting(), 1);
    // Rebuilding: the error panel stays, the camera controls take no input.
    QVERIFY(fx.session().state().isLoading());
    QCOMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Failure);
    QCOMPARE(model->errorMessage(), shown);
    QVERIFY(!model->cameraControlsEnabled());

    // Opening is held before discovery is released, so the step between "has devices" and "camera
    // open" can be seen.
    fx.camera->initializeGate->close();
    fx.camera->discoverGate->open();
    // The rebuilt session has a value; then it opens the camera: the spinner.
    QTRY_COMPARE(fx.camera->initializeGate->waiting(), 1);
    QCOMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Spinner);
    QCOMPARE(model->errorMessage(), QString());
    fx.camera->initializeGate->open();
    QTRY_COMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Picture);
    QCOMPARE(model->deviceNames(),
             (QStringList{QStringLiteral("Camera A"), QStringLiteral("Camera B"),
                          QStringLiteral("Camera C")}));
    // Index 0 is cam-a, the first device and the one stored by default.
    QCOMPARE(model->deviceIndex(), 0);
}

void TestCameraSettingsTab::showsTheSessionsStates() {
    TabFixture fx;
    fx.camera->discoverGate->close();
    auto model = fx.model();
    // First discovery: spinner, no devices, camera controls off.
    QCOMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Spinner);
    QVERIFY(!model->cameraControlsEnabled());
    QVERIFY(model->deviceNames().isEmpty());
    QCOMPARE(model->deviceIndex(), -1);
    fx.camera->discoverGate->open();
    waitForSessionValue(fx.session());
    // A value with the camera closed: still the spinner, but the controls work.
    QCOMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Spinner);
    QVERIFY(model->cameraControlsEnabled());
    // Texture id 0 means no preview while the camera is closed.
    QCOMPARE(model->previewTextureId(), 0);

    await(fx.session().activate());
    QCOMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Picture);
    // Once open, the preview is the fake's texture 7 at 640x480, boxed in the default 16:9.
    QCOMPARE(model->previewTextureId(), 7);
    QCOMPARE(model->previewSize(), QSizeF(640, 480));
    QCOMPARE(model->targetRatio(), 16.0 / 9.0);
    QCOMPARE(model->previewLabel(), QStringLiteral("ตัวอย่างกล้อง  16:9"));

    // Choosing another camera of an open session re-opens it: loading until it is open.
    fx.camera->initializeGate->close();
    model->selectDevice(1);
    QTRY_COMPARE(fx.camera->initializeGate->waiting(), 1);
    QCOMPARE(model->previewView(), CameraSettingsTabModel::PreviewView::Spinner);
    QVERIFY(!model->cameraControlsEnabled());
    fx.camera->initializeGate->open();
    QTRY_VERIFY(model->cameraControlsEnabled());
    QCOMPARE(model->deviceIndex(), 1);
    // The chosen device is saved by id, so index 1 becomes cam-b in the file.
    QCOMPARE(fx.stored().cameraDeviceId, QStringLiteral("cam-b"));
    // The one already chosen changes nothing; an index off the list is ignored.
    const int openings = fx.camera->count(QStringLiteral("initialize"));
    // Selecting the id that is already chosen through the session, and the indices -1 and 3
    // through the model, must all leave the opening count unchanged.
    await(fx.session().selectDevice(QStringLiteral("cam-b")));
    model->selectDevice(-1);
    model->selectDevice(3);
    QCOMPARE(fx.camera->count(QStringLiteral("initialize")), openings);
    QVERIFY(model->cameraControlsEnabled());

    // The fixed lists.
    QCOMPARE(model->resolutionItems().size(), 6);
    QCOMPARE(model->resolutionItems().at(3), QStringLiteral("1920×1080  •  Full HD"));
    QCOMPARE(model->aspectRatioItems(),
             (QStringList{QStringLiteral("ตามกล้อง"), QStringLiteral("1:1"), QStringLiteral("16:9"),
                          QStringLiteral("9:16"), QStringLiteral("4:3"), QStringLiteral("3:4"),
                          QStringLiteral("9:6"), QStringLiteral("6:9")}));
    // Seven overlay switches; the first is the evidence-bar background.
    QCOMPARE(model->overlays().size(), 7);
    QCOMPARE(model->overlays().at(0).toMap().value(QStringLiteral("title")).toString(),
             QStringLiteral("แสดงพื้นหลังแถบข้อมูล"));
}

void TestCameraSettingsTab::tabOpensTheCameraOnceAndFollowsTheSession() {
    failOnQmlWarnings();
    TabFixture fx;
    // Markup plus 120 extra letters: the name must show literally and be too long to fit.
    const QString longName = QStringLiteral("<b>USB Video Class Camera</b> ") + QString(120, u'x');
    fx.camera->devices[0].name = longName;
    // 1280 wide is past the 980 breakpoint, and 1500 high leaves the preview unhindered.
    fx.show(QSize(1280, 1500));
    QTRY_COMPARE(fx.valueOf(QStringLiteral("cameraTab.picture"), "visible").toBool(), true);
    QCOMPARE(fx.camera->count(QStringLiteral("initialize")), 1);
    // The name as it is, never as markup, cut at the end.
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.deviceName"), "text").toString(), longName);
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.deviceName"), "textFormat").toInt(),
             int(Qt::PlainText));
    QVERIFY(fx.valueOf(QStringLiteral("cameraTab.deviceName"), "truncated").toBool());
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.previewLabel"), "text").toString(),
             QStringLiteral("ตัวอย่างกล้อง  16:9"));
    // 640x480 in a 16:9 box: the picture is taller than the box and cut at top and bottom.
    QQuickItem* box = fx.find(QStringLiteral("cameraTab.pictureBox"));
    QQuickItem* picture = fx.find(QStringLiteral("cameraTab.picture"));
    QVERIFY(box && picture);
    // 2y + height = box height means the cut is equal at top and bottom; for a 900-high box and a
    // 1200-high picture, y = -150.
    QVERIFY(qAbs(box->width() / box->height() - 16.0 / 9.0) < 0.01);
    QVERIFY(qAbs(picture->width() - box->width()) < 0.5);
    QVERIFY(picture->y() < 0);
    QVERIFY(qAbs(picture->y() * 2 + picture->height() - box->height()) < 0.5);

    // The chip of "ตามกล้อง": the box takes the camera's own shape at once, nothing re-opens.
    fx.click(QStringLiteral("cameraTab.aspect.0"));
    QTRY_VERIFY(qAbs(box->width() / box->height() - 4.0 / 3.0) < 0.01);
    // With the camera's own 4:3 shape the picture fits the box exactly, so it starts at 0.
    QCOMPARE(picture->y(), 0.0);
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.previewLabel"), "text").toString(),
             QStringLiteral("ตัวอย่างกล้อง  ตามกล้อง"));
    QCOMPARE(fx.camera->count(QStringLiteral("initialize")), 1);
    QTRY_COMPARE(fx.stored().previewAspectRatio, PreviewAspectRatio::source);
}

void TestCameraSettingsTab::tabDisablesOnlyTheCameraControlsWhileLoading() {
    failOnQmlWarnings();
    TabFixture fx;
    fx.camera->initializeGate->close();
    fx.show(QSize(1280, 1500));
    // The tab's opening of the camera is under way.
    QTRY_COMPARE(fx.camera->initializeGate->waiting(), 1);
    QVERIFY(fx.valueOf(QStringLiteral("cameraTab.spinner"), "visible").toBool());
    // Every control that would re-open the camera takes no input while the camera is opening.
    for (const char* name : {"cameraTab.device", "cameraTab.resolution", "cameraTab.fps.24",
                             "cameraTab.fps.30", "cameraTab.fps.60", "cameraTab.audio"}) {
        QVERIFY2(!fx.valueOf(QString::fromLatin1(name), "enabled").toBool(), name);
    }
    // Controls that only save stay usable.
    for (const char* name :
         {"cameraTab.aspect.0", "cameraTab.aspect.7", "cameraTab.overlay.showEvidenceBarOverlay",
          "cameraTab.overlay.showDateTimeOverlay", "cameraTab.chooseFolder", "cameraTab.minutes",
          "cameraTab.seconds"}) {
        QVERIFY2(fx.valueOf(QString::fromLatin1(name), "enabled").toBool(), name);
    }
    // The working controls do work while the camera opens.
    fx.click(QStringLiteral("cameraTab.overlay.showWeightOverlay"));
    QTRY_VERIFY(!fx.stored().showWeightOverlay);
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.overlay.showWeightOverlay"), "checked").toBool(),
             false);
    fx.camera->initializeGate->open();
    QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.audio"), "enabled").toBool());
    QVERIFY(fx.valueOf(QStringLiteral("cameraTab.device"), "enabled").toBool());
    // After opening, the combo boxes show the stored device and resolution.
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.device"), "currentText").toString(),
             QStringLiteral("Camera A"));
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.resolution"), "currentText").toString(),
             QStringLiteral("1920×1080  •  Full HD"));
}

void TestCameraSettingsTab::tabShowsTheErrorPanel() {
    failOnQmlWarnings();
    TabFixture fx;
    fx.camera->devices.clear();
    fx.show(QSize(1280, 1500));
    QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.errorPanel"), "visible").toBool());
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.errorText"), "text").toString(),
             QStringLiteral("ไม่พบกล้อง กรุณาเชื่อมต่อกล้อง USB แล้วลองอีกครั้ง"));
    // All four actions of the error panel are shown for a camera-not-found error.
    for (const char* name : {"cameraTab.openCameraPermission", "cameraTab.openMicrophonePermission",
                             "cameraTab.retryWithoutSound", "cameraTab.retry"}) {
        QVERIFY2(fx.valueOf(QString::fromLatin1(name), "visible").toBool(), name);
    }
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.device"), "count").toInt(), 0);
    // The error panel replaces the spinner.
    QVERIFY(!fx.valueOf(QStringLiteral("cameraTab.spinner"), "visible").toBool());

    // "ลองแบบไม่บันทึกเสียง": sound off from now on, then the camera is found and opened.
    fx.camera->devices = FakeCameraService().devices;
    fx.click(QStringLiteral("cameraTab.retryWithoutSound"));
    QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.picture"), "visible").toBool());
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.audio"), "checked").toBool(), false);
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.audioSubtitle"), "text").toString(),
             QStringLiteral("วิดีโอจะไม่มีเสียง"));
    QVERIFY(fx.valueOf(QStringLiteral("cameraTab.audioCrossed"), "visible").toBool());
    QVERIFY(fx.camera->calls.contains(QStringLiteral("initialize cam-a veryHigh mute")));
    // The device list refills with the three restored devices.
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.device"), "count").toInt(), 3);
}

void TestCameraSettingsTab::tabSavesFromItsControls() {
    failOnQmlWarnings();
    AppSettings settings;
    // 150 seconds is checked below as 2 minutes and 30 seconds.
    settings.maximumRecordingSeconds = 150;
    TabFixture fx(settings);
    fx.show(QSize(1280, 1500));
    QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.picture"), "visible").toBool());

    // Frame rate: one segment selected, a press saves and re-opens.
    fx.click(QStringLiteral("cameraTab.fps.60"));
    QTRY_COMPARE(fx.stored().cameraFps, qint64(60));
    // A second initialize shows the frame-rate change re-opened the camera.
    QTRY_COMPARE(fx.camera->count(QStringLiteral("initialize")), 2);
    QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.fps.60"), "selected").toBool());
    QVERIFY(!fx.valueOf(QStringLiteral("cameraTab.fps.30"), "selected").toBool());

    // The sound switch follows the stored value after the press.
    QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.audio"), "enabled").toBool());
    fx.click(QStringLiteral("cameraTab.audio"));
    QTRY_VERIFY(!fx.stored().recordAudio);
    QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.audio"), "enabled").toBool());
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.audio"), "checked").toBool(), false);

    // Length: 2 minutes 30 seconds shown.
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.minutes"), "currentText").toString(),
             QStringLiteral("2 นาที"));
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.seconds"), "currentText").toString(),
             QStringLiteral("30 วินาที"));
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.lengthNote"), "text").toString(),
             QStringLiteral("หยุดและบันทึกอัตโนมัติเมื่อครบเวลา"));

    // The folder: default text and no reset; a chosen folder shows with its reset.
    QVERIFY(!fx.valueOf(QStringLiteral("cameraTab.resetFolder"), "visible").toBool());
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.folder"), "path").toString(),
             QStringLiteral("ค่าเริ่มต้น: ~/Movies/Vantoro"));
    // The folder name contains markup; the label's path must still equal it exactly.
    const QString folder = fx.work.filePath(QStringLiteral("<b>videos</b>"));
    QVERIFY(QDir().mkpath(folder));
    fx.panelAnswer = folder;
    fx.click(QStringLiteral("cameraTab.chooseFolder"));
    QTRY_COMPARE(fx.stored().storageFolder, folder);
    QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.resetFolder"), "visible").toBool());
    QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.folder"), "path").toString(), folder);
    fx.click(QStringLiteral("cameraTab.resetFolder"));
    QTRY_COMPARE(fx.stored().storageFolder, QString());
    QTRY_VERIFY(!fx.valueOf(QStringLiteral("cameraTab.resetFolder"), "visible").toBool());

    // A file is refused with a message in the tab.
    const QString file = fx.work.filePath(QStringLiteral("file.bin"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    fx.panelAnswer = file;
    fx.click(QStringLiteral("cameraTab.chooseFolder"));
    QTRY_COMPARE(fx.valueOf(QStringLiteral("cameraTab.folderMessage"), "text").toString(),
                 QString::fromUtf8(kChosenFolderIsFileMessage));
    QVERIFY(fx.valueOf(QStringLiteral("cameraTab.folderMessage"), "visible").toBool());
    // The refusal leaves the earlier reset in place.
    QCOMPARE(fx.stored().storageFolder, QString());
}

// 980 is the width at which the tab switches from stacked to side by side.
void TestCameraSettingsTab::tabLaysOutByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    QTest::newRow("979 stacks") << 979 << false;
    QTest::newRow("980 side by side") << 980 << true;
}

void TestCameraSettingsTab::tabLaysOutByWidth() {
    failOnQmlWarnings();
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    TabFixture fx;
    fx.show(QSize(width, 760));
    QQuickItem* preview = fx.find(QStringLiteral("cameraTab.preview"));
    QQuickItem* controls = fx.find(QStringLiteral("cameraTab.controls"));
    QVERIFY(preview && controls);
    QTRY_VERIFY(preview->width() > 0);
    if (sideBySide) {
        QCOMPARE(preview->y(), controls->y());
        // Side by side, the controls start 20 after the preview's width, and the widths stand at 5
        // to 4.
        QVERIFY(qAbs(controls->x() - preview->width() - 20) < 1);
        QVERIFY(qAbs(preview->width() / controls->width() - 5.0 / 4.0) < 0.01);
        // The preview fills the height minus 24 at top and bottom: 760-48=712.
        QCOMPARE(preview->height(), 760.0 - 2 * 24);
    } else {
        QCOMPARE(preview->height(), 360.0);
        QCOMPARE(preview->width(), controls->width());
        // Stacked, the preview is 360 high and the controls start at 376, 16 past that height; the
        // scroller must scroll because the content is taller than 760.
        QCOMPARE(controls->y(), 376.0);
        QCOMPARE(fx.valueOf(QStringLiteral("cameraTab.scroller"), "interactive").toBool(), true);
    }
}

// A recordings folder too long for two lines is cut, each line ending at a "/" (never inside a
// name such as "Vantoro-2025" or ".mp4"), and shown whole while the pointer rests on it.
void TestCameraSettingsTab::longFolderBreaksAtSlashesAndShowsWholeOnHover() {
    AppSettings settings;
    // Twelve segments, each with a hyphen, a blank and a dot, make a path of 13 slashes, far too
    // long for two lines.
    QString folder = QStringLiteral("/srv");
    for (int i = 0; i < 12; ++i) {
        folder += QStringLiteral("/station-%1 videos.mp4").arg(i);
    }
    settings.storageFolder = folder;
    TabFixture fx(settings);
    fx.show(QSize(1280, 1500));
    QQuickItem* label = fx.find(QStringLiteral("cameraTab.folder"));
    QVERIFY(label);
    QTRY_VERIFY(label->width() > 0);
    QTRY_VERIFY(label->property("truncated").toBool());
    QCOMPARE(label->property("lineCount").toInt(), 2);
    // Every line but the cut last one ends right after a "/": the text only lets a line end
    // there (a zero-width space follows each "/"; hyphens and blanks join their neighbours).
    const QString shown = label->property("text").toString();
    // One zero-width space per slash: 13 here.
    QCOMPARE(shown.count(QChar(0x200B)), folder.count(u'/'));
    // No ordinary blank remains that a line could break at.
    QVERIFY(!shown.contains(u' '));
    QVERIFY(shown.contains(QStringLiteral("-\u2060")));
    // station-1, -10 and -11 would all show "-1" unless a word joiner followed every hyphen.
    QVERIFY(!shown.contains(QStringLiteral("-1")));
    // The pointer rests on the label's left side, inside the text.
    QTest::mouseMove(fx.view.get(), label->mapToScene(QPointF(20, label->height() / 2)).toPoint());
    // Searches the whole item tree for another visible item holding the full path; std::function
    // lets the lambda call itself.
    std::function<bool(QQuickItem*)> showsWhole = [&](QQuickItem* item) {
        if (item != label && item->isVisible() && item->property("text").toString() == folder) {
            return true;
        }
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.begin(), children.end(), showsWhole);
    };
    QTRY_VERIFY(showsWhole(fx.view->contentItem()));
}

// Eight rows: four window sizes, each in light and in dark.
void TestCameraSettingsTab::tabKeepsItsMargins_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("dark");
    // The room the settings screen gives the tab in windows of 1366x768, 1280x720 and
    // 1920x1080 beside the navigation rail, and a narrow one.
    for (const bool dark : {false, true}) {
        const char* theme = dark ? "dark" : "light";
        QTest::addRow("1366x768 %s", theme) << QSize(1253, 650) << dark;
        QTest::addRow("1280x720 %s", theme) << QSize(1167, 602) << dark;
        QTest::addRow("1920x1080 %s", theme) << QSize(1807, 962) << dark;
        QTest::addRow("narrow %s", theme) << QSize(900, 700) << dark;
    }
}

// The preview and the controls card keep the same space from the rail, the header's line and
// the window's edges as the other tabs; nothing runs past the window.
void TestCameraSettingsTab::tabKeepsItsMargins() {
    failOnQmlWarnings();
    QFETCH(QSize, size);
    QFETCH(bool, dark);
    AppSettings settings;
    settings.themeMode = dark ? AppThemeModePreference::dark : AppThemeModePreference::light;
    TabFixture fx(settings);
    // The themed page, so the margins are measured inside the same kind of pane the settings
    // screen uses.
    fx.showThemed(size);
    QQuickItem* preview = fx.find(QStringLiteral("cameraTab.preview"));
    QQuickItem* controls = fx.find(QStringLiteral("cameraTab.controls"));
    QVERIFY(preview && controls);
    QTRY_VERIFY(preview->width() > 0);
    // Rectangles are mapped into window coordinates so they can be compared with the window's
    // edges.
    const QRectF previewArea =
        preview->mapRectToScene(QRectF(0, 0, preview->width(), preview->height()));
    const QRectF controlsArea =
        controls->mapRectToScene(QRectF(0, 0, controls->width(), controls->height()));
    const QString figures = QStringLiteral("preview %1,%2 %3x%4, controls %5,%6 %7x%8")
                                .arg(previewArea.x())
                                .arg(previewArea.y())
                                .arg(previewArea.width())
                                .arg(previewArea.height())
                                .arg(controlsArea.x())
                                .arg(controlsArea.y())
                                .arg(controlsArea.width())
                                .arg(controlsArea.height());
    // The layout puts its cells on whole pixels.
    const auto near = [](qreal value, qreal wanted) { return qAbs(value - wanted) < 1; };
    // In both layouts the preview starts 24 from the left and top, and the controls end 24 from
    // the right.
    QVERIFY2(near(previewArea.left(), 24) && near(previewArea.top(), 24), qPrintable(figures));
    QVERIFY2(near(controlsArea.right(), size.width() - 24), qPrintable(figures));
    // The same 980 breakpoint as tabLaysOutByWidth: side by side, both cards also keep 24 at top
    // and bottom.
    if (size.width() >= 980) {
        QVERIFY2(near(controlsArea.top(), 24), qPrintable(figures));
        QVERIFY2(near(previewArea.bottom(), size.height() - 24), qPrintable(figures));
        QVERIFY2(near(controlsArea.bottom(), size.height() - 24), qPrintable(figures));
    } else {
        // Stacked, the preview spans the full width, so its right edge is also 24 from the
        // window's edge.
        QVERIFY2(near(previewArea.right(), size.width() - 24), qPrintable(figures));
    }
}

void TestCameraSettingsTab::screenshots() {
    // Runs only when a folder for the images is given; otherwise the test is skipped.
    const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        QSKIP("VANTORO_SCREENSHOT_DIR is not set");
    }
    // The Material theme from the environment picks both the stored theme and the file suffix.
    const QString theme = qEnvironmentVariable("QT_QUICK_CONTROLS_MATERIAL_THEME").toLower();
    const bool dark = theme == QStringLiteral("dark");
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    AppSettings settings;
    settings.themeMode = dark ? AppThemeModePreference::dark : AppThemeModePreference::light;
    settings.maximumRecordingSeconds = 600;
    settings.storageFolder = QStringLiteral("/srv/packing/videos");
    {
        TabFixture fx(settings);
        // The test card goes into the registry before the tab is shown, so the preview has a frame
        // to draw.
        showTestCard(fx.textures);
        QQuickView& view = fx.showThemed(QSize(1280, 1080));
        QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.picture"), "visible").toBool());
        QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.picture"), "hasFrame").toBool());
        // Let the controls' own animations settle before the picture is taken.
        QTest::qWait(800);
        view.grabWindow().save(QDir(folder).filePath(QStringLiteral("camera-tab") + suffix));
    }
    {
        TabFixture fx(settings);
        // No devices makes the second picture show the error panel.
        fx.camera->devices.clear();
        QQuickView& view = fx.showThemed(QSize(900, 860));
        QTRY_VERIFY(fx.valueOf(QStringLiteral("cameraTab.errorPanel"), "visible").toBool());
        QTest::qWait(800);
        view.grabWindow().save(QDir(folder).filePath(QStringLiteral("camera-tab-error") + suffix));
    }
}

// Builds the application object the QML views need, then runs every slot; the .moc include follows
// because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestCameraSettingsTab)
#include "tst_camera_settings_tab.moc"
