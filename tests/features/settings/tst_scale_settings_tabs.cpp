/*
 * Drives the scale, compression and automatic-deletion settings tab models against real
 * collaborators: a settings controller saving to a JSON preference file in a temporary folder, and
 * a scale controller over the serial scale service on a pseudo-terminal driver. Each model call is
 * checked in up to three places: the controller's in-memory state, the preference file read back
 * from disk, and, for the scale, the connects and disconnects that a counting wrapper saw. Static
 * helpers of the models, such as the placeholder weight, status line, weight parsing and summary,
 * are checked directly from data tables. The on-screen tests load the QML tabs through a screen
 * fixture, drive drop-downs by emitting their activated signal and click items at their scene
 * centres, then check the same state. The screenshot test runs only when the environment names a
 * folder.
 */
#include "core/async/launch.h"
#include "core/logging/app_logger.h"
#include "core/preferences/json_file_preference_store.h"
#include "features/recordings/data/recording_auto_delete_service.h"
#include "features/scale/data/serial_scale_service.h"
#include "features/scale/domain/scale_state.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/data/shared_preferences_settings_repository.h"
#include "features/settings/presentation/auto_delete_settings_tab_model.h"
#include "features/settings/presentation/compression_settings_tab_model.h"
#include "features/settings/presentation/scale_settings_tab_model.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/pty_serial_port_driver.h"
#include "support/recordings_library_fixture.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Polling and simulator ticks every 5 ms keep the QTRY waits on readings and connects short; the
// fixture and the on-screen scale both use them.
constexpr ScaleTimings kFastTimings{.pollInterval = 5ms, .simulatorInterval = 5ms};

// Flattens scale settings into one comparable line. For example, storedScale(true, serial) with
// the remaining defaults is expected to read "on serial '/dev/ttyUSB0' 9600 7/2 kg 3 1.0". The
// connection type's name comes from a name table indexed by the enum's numeric value. The weight
// goes through the model's own shortestDecimal, so 1.0 prints as "1.0".
QString describe(const ScaleSettings& s) {
    return QStringLiteral("%1 %2 '%3' %4 %5/%6 %7 %8 %9")
        .arg(s.enabled ? QStringLiteral("on") : QStringLiteral("off"),
             QString::fromLatin1(kScaleConnectionTypeNames[std::size_t(s.connectionType)]),
             s.portName, QString::number(s.baudRate), QString::number(s.dataBits),
             QString::number(s.stopBits), scaleWeightUnitName(s.unit),
             QString::number(s.decimalPlaces),
             ScaleSettingsTabModel::shortestDecimal(s.simulatedWeight));
}

// Works the same way for compression: the size with MB, then the resolution, preset and encoder
// names from their tables, the bit rate with kbps, and " mute" only when the sound is removed. The
// defaults read "25MB auto medium software 96kbps".
QString describe(const CompressionSettings& s) {
    return QStringLiteral("%1MB %2 %3 %4 %5kbps%6")
        .arg(QString::number(s.targetSizeMb),
             QString::fromLatin1(kCompressionResolutionNames[std::size_t(s.resolution)]),
             QString::fromLatin1(kCompressionPresetNames[std::size_t(s.preset)]),
             QString::fromLatin1(kCompressionHardwareNames[std::size_t(s.hardware)]),
             QString::number(s.audioBitrateKbps),
             s.removeAudio ? QStringLiteral(" mute") : QString());
}

// Passes everything to the real service and keeps what it was asked.
class CountingScaleService : public ScaleService {
public:
    // Takes shared ownership of the service that every call is forwarded to.
    explicit CountingScaleService(std::shared_ptr<ScaleService> inner)
        : inner_(std::move(inner)) {}
    // Records the settings before forwarding, so the list shows what each connect was asked for
    // even when the inner connect fails.
    ScaleReadingStream* connect(ScaleSettings settings) override {
        connects.append(settings);
        return inner_->connect(std::move(settings));
    }
    // The count rises as soon as a disconnect is asked for, before the inner task is awaited.
    QCoro::Task<> disconnect() override {
        ++disconnects;
        return inner_->disconnect();
    }
    // Holds one entry per connect, in call order; scaleSaveRules compares the last entry with the
    // stored settings.
    QList<ScaleSettings> connects;
    int disconnects = 0;

private:
    std::shared_ptr<ScaleService> inner_;
};

// The real settings over a preference file in a temporary folder, and a scale controller over the
// real serial service on a pseudo-terminal.
struct TabFixture {
    // The order of construction matters. The store needs the temporary folder, and the settings
    // controller is built with the scale switched off. The wanted scale settings are stored
    // through the controller only after the scale controller exists. The counting service
    // therefore starts at zero connects and disconnects, which the rows expecting none with an
    // enabled scale rely on. The models attach last, once everything they read exists.
    explicit TabFixture(AppSettings initial = {}, SettingsController::HandOver handOver = {}) {
        // Blocks on the opening task until prefs.json in the fresh temporary folder is open.
        store = await(JsonFilePreferenceStore::open(dir.filePath(QStringLiteral("prefs.json"))));
        repository = std::make_shared<SharedPreferencesSettingsRepository>(
            store, std::make_shared<AppLogger>(LogOutput::Silent));
        // The scale starts disabled, so that it does not connect when its controller is made.
        ScaleSettings wanted = initial.scaleSettings;
        initial.scaleSettings.enabled = false;
        settings = std::make_unique<SettingsController>(initial, repository, std::move(handOver));
        service = std::make_shared<CountingScaleService>(
            std::make_shared<SerialScaleService>(driver, kFastTimings));
        // Both lambdas capture this and are read lazily. The scale controller therefore always
        // sees the controller's current scale settings and the current ports list, which lets
        // portsAndStoredValuesOutsideTheLists append a port and then refresh. For the same reason,
        // a TabFixture must stay where it was built.
        scale = std::make_unique<ScaleController>(
            service, [this] { return settings->state().scaleSettings; }, [this] { return ports; });
        await(settings->setScaleSettings(wanted));
        // The scale model gets both controllers; the compression and deletion models only need the
        // settings controller.
        scaleModel.attach(settings.get(), scale.get());
        compressionModel.attach(settings.get());
        autoDeleteModel.attach(settings.get());
    }

    // What the preference file holds now, read from the file itself (a second store opened on it
    // would tidy away the first one's file while it is being written).
    AppSettings stored() const {
        // Reads the same file the store writes, so QTRY comparisons on it wait until the write has
        // landed.
        QFile file(dir.filePath(QStringLiteral("prefs.json")));
        // A file that cannot be opened yields default settings; these fail the comparison until a
        // QTRY retry sees the written file.
        if (!file.open(QIODevice::ReadOnly)) {
            return AppSettings{};
        }
        // The file holds a JSON object whose settings entry is itself JSON text inside a string.
        // It is therefore parsed twice: once for the document and once for the string under
        // kAppSettingsKey.
        const Json document = parseJson(QString::fromUtf8(file.readAll()));
        const auto text = document.at(kAppSettingsKey).get<std::string>();
        return AppSettings::fromJson(parseJson(QString::fromStdString(text)));
    }

    // Declared first, so it is created before the store opens a file inside it and destroyed after
    // everything that uses it.
    QTemporaryDir dir;
    // The scale controller reads this list on each call, so a test may change it and then refresh
    // the ports.
    QStringList ports{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")};
    // The pseudo-terminal port driver under the real serial service; its counters report polls and
    // open ports.
    std::shared_ptr<PtySerialPortDriver> driver = std::make_shared<PtySerialPortDriver>();
    std::shared_ptr<JsonFilePreferenceStore> store;
    std::shared_ptr<SharedPreferencesSettingsRepository> repository;
    std::unique_ptr<SettingsController> settings;
    std::shared_ptr<CountingScaleService> service;
    std::unique_ptr<ScaleController> scale;
    // The models are declared after the controllers, so they are destroyed before the controllers
    // they are attached to.
    ScaleSettingsTabModel scaleModel;
    CompressionSettingsTabModel compressionModel;
    AutoDeleteSettingsTabModel autoDeleteModel;
};

// Uses 7 data bits and 2 stop bits, which differ from the 8 data bits compressionChoices expects
// on a fresh fixture. A save that rebuilt the scale settings from defaults would therefore change
// the "7/2" in describe and fail the dataBits and stopBits checks.
ScaleSettings storedScale(bool enabled, ScaleConnectionType type) {
    ScaleSettings s;
    s.enabled = enabled;
    s.connectionType = type;
    s.portName = QStringLiteral("/dev/ttyUSB0");
    s.dataBits = 7;
    s.stopBits = 2;
    return s;
}

// Parses local ISO time with milliseconds, such as "2025-03-10T14:03:09.640"; malformed text gives
// an invalid QDateTime.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Emits the combo box's activated signal with the index, as a user's choice would, so the QML
// handler runs without opening the popup. A failed QVERIFY here returns from this helper only.
void activate(QQuickItem* comboBox, int index) {
    QVERIFY(comboBox);
    QVERIFY(QMetaObject::invokeMethod(comboBox, "activated", Q_ARG(int, index)));
}

// Clicks the item's centre in scene coordinates, so whatever is drawn on top at that point
// receives the click, as with a real pointer.
void clickItem(QQuickView& view, QQuickItem* item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

} // namespace

// Registers the enum with the meta-type system so that QTest::addColumn and QFETCH can carry it in
// the data tables.
Q_DECLARE_METATYPE(ScaleConnectionType)

class TestScaleSettingsTabs : public QObject {
    Q_OBJECT

private slots:
    // Sets XDG_RUNTIME_DIR to the isolated home's path once, before any test function runs.
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8()); }

    void scaleSaveRules_data();
    void scaleSaveRules();
    void simulatedWeightEditsReconnect();
    void testButtonConnectsADisabledScale();
    void portsAndStoredValuesOutsideTheLists();
    void placeholderWeight_data();
    void placeholderWeight();
    void statusLine_data();
    void statusLine();
    void parseSimulatedWeight_data();
    void parseSimulatedWeight();
    void liveDisplayFollowsThePseudoTerminalScale();

    void compressionChoices_data();
    void compressionChoices();
    void removingSoundKeepsTheBitRate();
    void autoDeleteChoices_data();
    void autoDeleteChoices();
    void summary_data();
    void summary();
    void autoDeleteHandOver_data();
    void autoDeleteHandOver();

    void scaleTabScreen();
    void scaleTabLayout_data();
    void scaleTabLayout();
    void compressionTabScreen();
    void autoDeleteTabScreen();
    void screenshots();

private:
    // Its path serves as the runtime directory, and it lives as long as the test object.
    IsolatedHome home_;
};

// ---- scale tab rules ----

void TestScaleSettingsTabs::scaleSaveRules_data() {
    // Each row holds the scale's starting switch and type, one model action with its text
    // argument, and the expected describe line afterwards. It also holds how many connects and
    // disconnects the counting service saw, and the refusal text, which is empty when nothing is
    // refused.
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<ScaleConnectionType>("typeBefore");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("connects");
    QTest::addColumn<int>("disconnects");
    QTest::addColumn<QString>("refusal");

    const auto serial = ScaleConnectionType::serial;
    const auto sim = ScaleConnectionType::simulator;
    // The part of the describe line that a row leaves alone unless it is the action's target:
    // port, baud rate, data and stop bits, unit, decimals and weight.
    const QString before = QStringLiteral("'/dev/ttyUSB0' 9600 7/2 kg 3 1.0");
    // Switching on a disabled serial scale stores first and then connects once; that single
    // connect is checked to carry the stored settings.
    QTest::newRow("switch on: stores, then connects") << false << serial << "enabled"
                                                      << "1"
                                                      << "on serial " + before << 1 << 0 << "";
    QTest::newRow("switch off: stores, then disconnects") << true << serial << "enabled"
                                                          << "0"
                                                          << "off serial " + before << 0 << 1 << "";
    // A change of connection type reconnects only while the scale is enabled; when the scale is
    // off, the next row shows the change is only stored.
    QTest::newRow("simulator while enabled reconnects") << true << serial << "type"
                                                        << "simulator"
                                                        << "on simulator " + before << 1 << 0 << "";
    QTest::newRow("simulator while disabled only stores")
        << false << serial << "type"
        << "simulator"
        << "off simulator " + before << 0 << 0 << "";
    QTest::newRow("serial while enabled reconnects") << true << sim << "type"
                                                     << "serial"
                                                     << "on serial " + before << 1 << 0 << "";
    // Port, baud rate, unit and decimals are stored without reconnecting, even while the scale is
    // enabled.
    QTest::newRow("port only stores")
        << true << serial << "port"
        << "/dev/ttyUSB1"
        << "on serial '/dev/ttyUSB1' 9600 7/2 kg 3 1.0" << 0 << 0 << "";
    QTest::newRow("baud rate only stores")
        << true << serial << "baud"
        << "115200"
        << "on serial '/dev/ttyUSB0' 115200 7/2 kg 3 1.0" << 0 << 0 << "";
    QTest::newRow("unit only stores")
        << true << serial << "unit"
        << "lb"
        << "on serial '/dev/ttyUSB0' 9600 7/2 lb 3 1.0" << 0 << 0 << "";
    QTest::newRow("decimals only store")
        << true << serial << "decimals"
        << "0"
        << "on serial '/dev/ttyUSB0' 9600 7/2 kg 0 1.0" << 0 << 0 << "";
    // A weight edit on an enabled simulator reconnects once, and a negative weight is accepted as
    // it is.
    QTest::newRow("negative simulated weight is stored")
        << true << sim << "weight"
        << "-1"
        << "on simulator '/dev/ttyUSB0' 9600 7/2 kg 3 -1.0" << 1 << 0 << "";

    // Refused: a clear message, nothing stored, nothing connected.
    const QString unchanged = QStringLiteral("on serial ") + before;
    // 14400 is not among the eight rates in the message, so it is refused just like zero; refused
    // rows keep the describe line at its starting value.
    QTest::newRow("baud rate outside the eight")
        << true << serial << "baud"
        << "14400" << unchanged << 0 << 0
        << "Baud rate ต้องเป็น 1200, 2400, 4800, 9600, 19200, 38400, 57600 หรือ 115200 bps";
    QTest::newRow("baud rate zero") << true << serial << "baud"
                                    << "0" << unchanged << 0 << 0
                                    << "Baud rate ต้องเป็น 1200, 2400, 4800, 9600, 19200, 38400, "
                                       "57600 หรือ 115200 bps";
    // Decimal places are refused outside 0 to 3, on either side.
    QTest::newRow("decimals above 3")
        << true << serial << "decimals"
        << "4" << unchanged << 0 << 0 << "ตำแหน่งทศนิยมต้องอยู่ระหว่าง 0 ถึง 3 ตำแหน่ง";
    QTest::newRow("negative decimals")
        << true << serial << "decimals"
        << "-1" << unchanged << 0 << 0 << "ตำแหน่งทศนิยมต้องอยู่ระหว่าง 0 ถึง 3 ตำแหน่ง";
    QTest::newRow("unknown unit") << true << serial << "unit"
                                  << "oz" << unchanged << 0 << 0 << "หน่วยน้ำหนักต้องเป็น kg, g หรือ lb";
    // Connection types and units are chosen by name, so an unknown name is refused with its own
    // message.
    QTest::newRow("unknown connection type")
        << true << serial << "type"
        << "bluetooth" << unchanged << 0 << 0 << "รูปแบบการเชื่อมต่อต้องเป็น Bluetooth / USB หรือ จำลอง";
    // A port missing from the current list is refused, whereas an empty port name, at the end of
    // the table, is ignored without a message.
    QTest::newRow("port not listed")
        << true << serial << "port"
        << "/dev/ttyS9" << unchanged << 0 << 0 << "ไม่พบพอร์ตนี้ในรายการ กรุณากดค้นหาพอร์ตอีกครั้ง";

    // Ignored: no message, nothing stored.
    const QString unchangedSim = QStringLiteral("on simulator ") + before;
    // Texts that are empty, not a number, not finite or beyond a double are ignored without a
    // message, and so is a lone ".".
    for (const char* text : {"", "2a", "nan", "inf", "-inf", "1e999", "."}) {
        QTest::addRow("weight '%s' ignored", text)
            << true << sim << "weight" << QString::fromLatin1(text) << unchangedSim << 0 << 0 << "";
    }
    QTest::newRow("empty port ignored") << true << serial << "port"
                                        << "" << unchanged << 0 << 0 << "";
}

void TestScaleSettingsTabs::scaleSaveRules() {
    QFETCH(bool, enabledBefore);
    QFETCH(ScaleConnectionType, typeBefore);
    QFETCH(QString, action);
    QFETCH(QString, argument);
    QFETCH(QString, stored);
    QFETCH(int, connects);
    QFETCH(int, disconnects);
    QFETCH(QString, refusal);

    // The starting scale comes in through the fixture, so the counting service has seen no connect
    // or disconnect before the action.
    AppSettings initial;
    initial.scaleSettings = storedScale(enabledBefore, typeBefore);
    TabFixture fx(initial);
    ScaleSettingsTabModel& model = fx.scaleModel;
    // Taken before the action, so a row whose expected line equals it is known to change nothing.
    const QString storedBefore = describe(fx.settings->state().scaleSettings);
    QSignalSpy applied(&model, &ScaleSettingsTabModel::changeApplied);

    // Dispatches the row's action. Baud rate and decimals take the argument as a 64-bit integer,
    // so "0" and "-1" reach the model as they are.
    if (action == QStringLiteral("enabled")) {
        model.setScaleEnabled(argument == QStringLiteral("1"));
    } else if (action == QStringLiteral("type")) {
        model.chooseConnectionType(argument);
    } else if (action == QStringLiteral("port")) {
        model.choosePort(argument);
    } else if (action == QStringLiteral("baud")) {
        model.chooseBaudRate(argument.toLongLong());
    } else if (action == QStringLiteral("unit")) {
        model.chooseUnit(argument);
    } else if (action == QStringLiteral("decimals")) {
        model.chooseDecimalPlaces(argument.toLongLong());
    } else if (action == QStringLiteral("weight")) {
        model.editSimulatedWeight(argument);
    }

    // For example, "port only stores" expects '/dev/ttyUSB1' where storedBefore has
    // '/dev/ttyUSB0', so exactly one changeApplied must arrive. A refused baud rate of 14400
    // expects the starting line, so none may arrive.
    const bool changes = stored != storedBefore;
    if (changes) {
        // Uses QTRY because the change is applied asynchronously, after the model call returns.
        QTRY_COMPARE(applied.size(), 1);
    } else {
        // Refused and ignored changes start nothing: they are decided before anything is stored.
        QCOMPARE(applied.size(), 0);
    }
    QCOMPARE(describe(fx.settings->state().scaleSettings), stored);
    // The file must agree with the controller, so a change kept only in memory fails here.
    QCOMPARE(describe(fx.stored().scaleSettings), stored);
    QCOMPARE(fx.service->connects.size(), connects);
    QCOMPARE(fx.service->disconnects, disconnects);
    // Every row checks the refusal text, so an accepted change must leave it empty.
    QCOMPARE(model.refusalText(), refusal);
    if (connects > 0) {
        // The connection reads the settings just stored.
        QCOMPARE(describe(fx.service->connects.last()), stored);
    }
}

void TestScaleSettingsTabs::simulatedWeightEditsReconnect() {
    AppSettings initial;
    initial.scaleSettings = storedScale(true, ScaleConnectionType::simulator);
    TabFixture fx(initial);
    QSignalSpy applied(&fx.scaleModel, &ScaleSettingsTabModel::changeApplied);
    // Typing "2", ".", "5" after clearing the field, each key after the last one took effect.
    for (const char* text : {"", "2", "2.", "2.5"}) {
        const auto before = applied.size();
        fx.scaleModel.editSimulatedWeight(QString::fromLatin1(text));
        // Empty text is ignored, so no changeApplied is awaited for it; every other text must be
        // applied before the next one is typed.
        if (*text) {
            QTRY_COMPARE(applied.size(), before + 1);
        } else {
            QCOMPARE(applied.size(), before);
        }
    }
    // Three applied edits give three connects. "2" and "2." both parse to 2.0 and each still
    // reconnects, and then "2.5" gives 2.5.
    QList<double> weights;
    for (const ScaleSettings& s : fx.service->connects) {
        weights.append(s.simulatedWeight);
    }
    QCOMPARE(weights, (QList<double>{2.0, 2.0, 2.5}));
    QCOMPARE(fx.stored().scaleSettings.simulatedWeight, 2.5);
    // Editing the weight rebuilds nothing else: the 7 data bits and 2 stop bits from storedScale
    // survive.
    QCOMPARE(fx.stored().scaleSettings.dataBits, 7);
    QCOMPARE(fx.stored().scaleSettings.stopBits, 2);
    // The simulator reads the new weight.
    QTRY_COMPARE(fx.scaleModel.weightText().left(2), QStringLiteral("2."));
}

void TestScaleSettingsTabs::testButtonConnectsADisabledScale() {
    AppSettings initial;
    initial.scaleSettings = storedScale(false, ScaleConnectionType::simulator);
    initial.scaleSettings.simulatedWeight = 4.0;
    TabFixture fx(initial);
    // The test button connects even though the stored switch is off. The connect is issued at
    // once, so the count is already 1 without waiting.
    fx.scaleModel.testConnection();
    QCOMPARE(fx.service->connects.size(), 1);
    // The model reports connecting straight after the call and stops once the controller reports
    // connected, with the simulator at 4.0 kg supplying readings.
    QVERIFY(fx.scaleModel.connecting());
    QTRY_VERIFY(fx.scale->state().connected);
    QVERIFY(!fx.scaleModel.connecting());
    QVERIFY(fx.scaleModel.weightText().endsWith(QStringLiteral(" kg")));

    // Changing the baud rate of a connected scale does not reconnect.
    QSignalSpy applied(&fx.scaleModel, &ScaleSettingsTabModel::changeApplied);
    fx.scaleModel.chooseBaudRate(2400);
    QTRY_COMPARE(applied.size(), 1);
    QCOMPARE(fx.service->connects.size(), 1);
    QVERIFY(fx.scale->state().connected);
}

void TestScaleSettingsTabs::portsAndStoredValuesOutsideTheLists() {
    AppSettings initial;
    initial.scaleSettings = storedScale(false, ScaleConnectionType::serial);
    initial.scaleSettings.portName = QStringLiteral("/dev/ttyACM7");
    initial.scaleSettings.baudRate = 14400;
    initial.scaleSettings.decimalPlaces = 5;
    initial.scaleSettings.unit = ScaleWeightUnit::g;
    TabFixture fx(initial);
    ScaleSettingsTabModel& model = fx.scaleModel;
    // None of the stored values is in its list, so each index is -1, yet the values are kept. The
    // port appears in the unlisted-port text. The placeholder uses all 5 stored decimals with the
    // g unit, which is index 1 of kg, g, lb.
    QCOMPARE(model.portIndex(), -1);
    QCOMPARE(model.unlistedPortText(), QStringLiteral("/dev/ttyACM7 (ไม่พบพอร์ตนี้ในเครื่อง)"));
    QCOMPARE(model.baudRateIndex(), -1);
    QCOMPARE(model.decimalPlacesIndex(), -1);
    QCOMPARE(model.unitIndex(), 1);
    QCOMPARE(model.weightText(), QStringLiteral("--.00000 g"));

    // The port turns up after a refresh: now it is shown, and the stored name never changed.
    fx.ports.append(QStringLiteral("/dev/ttyACM7"));
    // The refresh emits changed exactly once, after which the appended port sits at index 2 of the
    // three-entry list.
    QSignalSpy changed(&model, &ScaleSettingsTabModel::changed);
    model.refreshPorts();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.availablePorts(), fx.ports);
    QCOMPARE(model.portIndex(), 2);
    QCOMPARE(model.unlistedPortText(), QString());
    QCOMPARE(fx.stored().scaleSettings.portName, QStringLiteral("/dev/ttyACM7"));
    // The eight fixed baud rates start at 1200, and the decimals list offers only 0 to 3 even
    // though 5 is stored.
    QCOMPARE(model.baudRateTexts().size(), 8);
    QCOMPARE(model.baudRateTexts().first(), QStringLiteral("1200 bps"));
    QCOMPARE(model.decimalPlacesTexts(),
             (QStringList{QStringLiteral("0 ตำแหน่ง"), QStringLiteral("1 ตำแหน่ง"),
                          QStringLiteral("2 ตำแหน่ง"), QStringLiteral("3 ตำแหน่ง")}));
    QCOMPARE(model.unitTexts(), (QStringList{"kg", "g", "lb"}));
}

void TestScaleSettingsTabs::placeholderWeight_data() {
    // The placeholder is "--." followed by one zero per decimal, then the unit. Decimals are
    // clamped to 0..20, so -4 behaves as 0 ("--. g") and 1,000,000 gives 20 zeros.
    QTest::addColumn<qint64>("decimals");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("3 kg") << qint64(3) << int(ScaleWeightUnit::kg) << "--.000 kg";
    QTest::newRow("0 kg") << qint64(0) << int(ScaleWeightUnit::kg) << "--. kg";
    QTest::newRow("1 lb") << qint64(1) << int(ScaleWeightUnit::lb) << "--.0 lb";
    QTest::newRow("negative held to 0") << qint64(-4) << int(ScaleWeightUnit::g) << "--. g";
    QTest::newRow("1 g") << qint64(1) << int(ScaleWeightUnit::g) << "--.0 g";
    QTest::newRow("beyond 20") << qint64(1'000'000) << int(ScaleWeightUnit::kg)
                               << "--." + QString(20, QLatin1Char('0')) + " kg";
}

void TestScaleSettingsTabs::placeholderWeight() {
    QFETCH(qint64, decimals);
    QFETCH(int, unit);
    QFETCH(QString, text);
    QCOMPARE(ScaleSettingsTabModel::placeholderWeight(decimals, static_cast<ScaleWeightUnit>(unit)),
             text);
}

void TestScaleSettingsTabs::statusLine_data() {
    // A disconnected state shows the not-connected text even when it has a reading. When connected
    // without a reading, the reading text shows alone. With a reading, a bullet between double
    // spaces is followed by the measured time to the second, 14:03:09 from 14:03:09.640. The
    // stable flag chooses between the stable text and the reading text.
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("hasReading");
    QTest::addColumn<bool>("stable");
    QTest::addColumn<QString>("line");
    QTest::newRow("not connected") << false << false << false << "ยังไม่ได้เชื่อมต่อ";
    QTest::newRow("disconnected after a reading") << false << true << true << "ยังไม่ได้เชื่อมต่อ";
    QTest::newRow("connected, no reading") << true << false << false << "กำลังอ่านค่า";
    QTest::newRow("unstable") << true << true << false << "กำลังอ่านค่า  •  14:03:09";
    QTest::newRow("stable") << true << true << true << "น้ำหนักคงที่  •  14:03:09";
}

void TestScaleSettingsTabs::statusLine() {
    QFETCH(bool, connected);
    QFETCH(bool, hasReading);
    QFETCH(bool, stable);
    QFETCH(QString, line);
    ScaleState state;
    state.connected = connected;
    if (hasReading) {
        // Built only when the row has a reading, so the state's reading stays empty otherwise.
        state.reading = ScaleReading{.value = 1.25,
                                     .unit = ScaleWeightUnit::kg,
                                     .measuredAt = at("2025-03-10T14:03:09.640"),
                                     .isStable = stable};
    }
    QCOMPARE(ScaleSettingsTabModel::statusLine(state), line);
}

void TestScaleSettingsTabs::parseSimulatedWeight_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<double>("value");
    // Blanks around the number are trimmed and exponents are accepted. A comma decimal, NaN or
    // infinity in any spelling, and overflow past a double are all rejected.
    QTest::newRow("integer") << "2" << true << 2.0;
    QTest::newRow("trailing point") << "2." << true << 2.0;
    QTest::newRow("decimal") << "2.5" << true << 2.5;
    QTest::newRow("negative") << "-1" << true << -1.0;
    QTest::newRow("blanks around") << " 3.25 " << true << 3.25;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letter") << "2a" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("NaN") << "NaN" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("Infinity") << "Infinity" << false << 0.0;
    QTest::newRow("beyond a double") << "1e999" << false << 0.0;
}

void TestScaleSettingsTabs::parseSimulatedWeight() {
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(double, value);
    // The result is optional, and its value is compared only when the row says it parses.
    const auto parsed = ScaleSettingsTabModel::parseSimulatedWeight(text);
    QCOMPARE(parsed.has_value(), parses);
    if (parses) {
        QCOMPARE(*parsed, value);
    }
    // The field's first text: at least one decimal.
    QCOMPARE(ScaleSettingsTabModel::shortestDecimal(1.0), QStringLiteral("1.0"));
    QCOMPARE(ScaleSettingsTabModel::shortestDecimal(0.1), QStringLiteral("0.1"));
    QCOMPARE(ScaleSettingsTabModel::shortestDecimal(-2.0), QStringLiteral("-2.0"));
}

void TestScaleSettingsTabs::liveDisplayFollowsThePseudoTerminalScale() {
    // A real pseudo-terminal: its slave path serves as the scale's port, and whatever the test
    // writes to it arrives as a scale line.
    PseudoTerminal pty;
    AppSettings initial;
    initial.scaleSettings = storedScale(true, ScaleConnectionType::serial);
    initial.scaleSettings.portName = pty.slavePath();
    // Uses 8 data bits and 1 stop bit here, instead of storedScale's 7 and 2.
    initial.scaleSettings.dataBits = 8;
    initial.scaleSettings.stopBits = 1;
    TabFixture fx(initial);
    ScaleSettingsTabModel& model = fx.scaleModel;
    // The settings say enabled but nothing has connected yet, so the 3-decimal placeholder and the
    // not-connected status show.
    QCOMPARE(model.weightText(), QStringLiteral("--.000 kg"));
    QCOMPARE(model.statusText(), QStringLiteral("ยังไม่ได้เชื่อมต่อ"));

    // A port that opens but sends nothing leaves the state connecting.
    const auto counters = fx.driver->counters();
    model.testConnection();
    QVERIFY(model.connecting());
    // The counters were fetched before the test connection, so the polls seen here prove this
    // connection opened and read the port. Without a line, the model stays connecting and the
    // status still reads not connected.
    QTRY_VERIFY(counters->polls > 0);
    QVERIFY(model.connecting());
    QCOMPARE(model.statusText(), QStringLiteral("ยังไม่ได้เชื่อมต่อ"));

    // A line starting with US yields the reading status. Its value of 1.250 shows with the stored
    // 3 decimals, and this first reading ends the connecting state.
    QVERIFY(pty.write("US,GS,+0001.250kg\r\n"));
    QTRY_COMPARE(model.weightText(), QStringLiteral("1.250 kg"));
    QVERIFY(!model.connecting());
    QCOMPARE(model.statusText(),
             QStringLiteral("กำลังอ่านค่า  •  ") + fx.scale->state().reading->measuredTime());

    // A line starting with ST switches the status to the stable text, and +0002.5 is padded to
    // three decimals as 2.500.
    QVERIFY(pty.write("ST,GS,+0002.5kg\r\n"));
    QTRY_COMPARE(model.weightText(), QStringLiteral("2.500 kg"));
    QCOMPARE(model.statusText(),
             QStringLiteral("น้ำหนักคงที่  •  ") + fx.scale->state().reading->measuredTime());

    // Fewer decimals show at once on the live weight.
    QSignalSpy applied(&model, &ScaleSettingsTabModel::changeApplied);
    // 2.500 becomes 2.5 before changeApplied arrives, hence a plain QCOMPARE followed by a QTRY on
    // the spy.
    model.chooseDecimalPlaces(1);
    QCOMPARE(model.weightText(), QStringLiteral("2.5 kg"));
    QTRY_COMPARE(applied.size(), 1);

    // Switched off: the last weight stays, the status says not connected.
    model.setScaleEnabled(false);
    QTRY_COMPARE(applied.size(), 2);
    QCOMPARE(model.weightText(), QStringLiteral("2.5 kg"));
    QCOMPARE(model.statusText(), QStringLiteral("ยังไม่ได้เชื่อมต่อ"));
    // openNow at 0 shows that switching off closed the pseudo-terminal port.
    QCOMPARE(counters->openNow, 0);
}

// ---- compression and automatic-deletion tab rules ----

void TestScaleSettingsTabs::compressionChoices_data() {
    // Each row picks one field and a list index. The expected line differs from the default "25MB
    // auto medium software 96kbps" only in that field. Index -1 and the index one past each list's
    // end are ignored, so those rows expect the default line.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("stored");
    using F = CompressionSettingsTabModel::Field;
    // Target sizes run from 10 MB at index 0 to 200 MB at index 4, so index 5 is past the end.
    QTest::newRow("target 10") << int(F::TargetSize) << 0 << "10MB auto medium software 96kbps";
    QTest::newRow("target 200") << int(F::TargetSize) << 4 << "200MB auto medium software 96kbps";
    // Resolution index 1 is 1080p and index 3 is 480p; index 4 is past the four resolutions.
    QTest::newRow("1080p") << int(F::Resolution) << 1 << "25MB p1080 medium software 96kbps";
    QTest::newRow("480p") << int(F::Resolution) << 3 << "25MB p480 medium software 96kbps";
    QTest::newRow("ultrafast") << int(F::Preset) << 0 << "25MB auto ultrafast software 96kbps";
    QTest::newRow("veryslow") << int(F::Preset) << 3 << "25MB auto veryslow software 96kbps";
    QTest::newRow("NVENC") << int(F::Hardware) << 1 << "25MB auto medium nvidia 96kbps";
    QTest::newRow("VideoToolbox") << int(F::Hardware) << 3
                                  << "25MB auto medium videoToolbox 96kbps";
    // 64 kbps is at index 0 and 128 kbps at index 2; index 3 is past the three rates.
    QTest::newRow("64 kbps") << int(F::AudioBitrate) << 0 << "25MB auto medium software 64kbps";
    QTest::newRow("128 kbps") << int(F::AudioBitrate) << 2 << "25MB auto medium software 128kbps";
    const QString unchanged = QStringLiteral("25MB auto medium software 96kbps");
    QTest::newRow("no item") << int(F::TargetSize) << -1 << unchanged;
    QTest::newRow("past the target sizes") << int(F::TargetSize) << 5 << unchanged;
    QTest::newRow("past the resolutions") << int(F::Resolution) << 4 << unchanged;
    QTest::newRow("past the presets") << int(F::Preset) << 4 << unchanged;
    QTest::newRow("past the encoders") << int(F::Hardware) << 4 << unchanged;
    QTest::newRow("past the bit rates") << int(F::AudioBitrate) << 3 << unchanged;
}

void TestScaleSettingsTabs::compressionChoices() {
    QFETCH(int, field);
    QFETCH(int, index);
    QFETCH(QString, stored);
    TabFixture fx;
    CompressionSettingsTabModel& model = fx.compressionModel;
    // The field arrives as an int from the table and is cast back to the enum.
    model.choose(static_cast<CompressionSettingsTabModel::Field>(field), index);
    // Handed over at once: the next batch reads the controller's settings.
    QCOMPARE(describe(fx.settings->state().compressionSettings), stored);
    QTRY_COMPARE(describe(fx.stored().compressionSettings), stored);
    // A compression choice leaves the scale settings alone; a fresh fixture keeps the default 8
    // data bits.
    QCOMPARE(fx.settings->state().scaleSettings.dataBits, 8);
}

void TestScaleSettingsTabs::removingSoundKeepsTheBitRate() {
    AppSettings initial;
    initial.compressionSettings.audioBitrateKbps = 128;
    initial.compressionSettings.targetSizeMb = 75;
    TabFixture fx(initial);
    CompressionSettingsTabModel& model = fx.compressionModel;
    // 75 MB is not one of the target sizes, so nothing is selected, while 128 kbps sits at index
    // 2.
    QCOMPARE(model.targetSizeIndex(), -1);
    QCOMPARE(model.audioBitrateIndex(), 2);
    model.setRemoveAudio(true);
    QVERIFY(model.removeAudio());
    QTRY_COMPARE(describe(fx.stored().compressionSettings),
                 QStringLiteral("75MB auto medium software 128kbps mute"));
    // Bringing the sound back shows the same bit rate, because removing it stored only the mute
    // flag and kept 128 kbps.
    model.setRemoveAudio(false);
    QCOMPARE(model.audioBitrateIndex(), 2);
    QTRY_COMPARE(describe(fx.stored().compressionSettings),
                 QStringLiteral("75MB auto medium software 128kbps"));
    QCOMPARE(model.resolutionTexts().first(), QStringLiteral("Auto (แนะนำ)"));
    QCOMPARE(model.targetSizeTexts().last(), QStringLiteral("200 MB"));
    QCOMPARE(model.audioBitrateTexts().first(), QStringLiteral("64 kbps"));
}

void TestScaleSettingsTabs::autoDeleteChoices_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("stored");
    // Stored as: on/off, days, hour, minute.
    QTest::newRow("on") << "enabled" << 1 << "on 30 3:0";
    // Retention index 0 is 7 days and index 8 is 365 days; index 9 is past the list.
    QTest::newRow("7 days") << "retention" << 0 << "off 7 3:0";
    QTest::newRow("365 days") << "retention" << 8 << "off 365 3:0";
    // Hours 0..23 and minutes 0..59 are accepted, while 24 and 60 are ignored and leave the
    // default of 03:00.
    QTest::newRow("hour 23") << "hour" << 23 << "off 30 23:0";
    QTest::newRow("minute 59") << "minute" << 59 << "off 30 3:59";
    QTest::newRow("hour 0") << "hour" << 0 << "off 30 0:0";
    QTest::newRow("no retention item") << "retention" << -1 << "off 30 3:0";
    QTest::newRow("past the retentions") << "retention" << 9 << "off 30 3:0";
    QTest::newRow("hour 24") << "hour" << 24 << "off 30 3:0";
    QTest::newRow("minute 60") << "minute" << 60 << "off 30 3:0";
}

void TestScaleSettingsTabs::autoDeleteChoices() {
    QFETCH(QString, action);
    QFETCH(int, index);
    QFETCH(QString, stored);
    TabFixture fx;
    AutoDeleteSettingsTabModel& model = fx.autoDeleteModel;
    // For the enabled row, index doubles as the switch value, and 1 means on.
    if (action == QStringLiteral("enabled")) {
        model.setDeletionEnabled(index == 1);
    } else if (action == QStringLiteral("retention")) {
        model.chooseRetention(index);
    } else if (action == QStringLiteral("hour")) {
        model.chooseHour(index);
    } else {
        model.chooseMinute(index);
    }
    // Hour and minute print without padding, so 03:00 reads as "3:0".
    const auto text = [](const AppSettings& s) {
        return QStringLiteral("%1 %2 %3:%4")
            .arg(s.videoAutoDeleteEnabled ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(s.videoAutoDeleteRetentionDays)
            .arg(s.videoAutoDeleteHour)
            .arg(s.videoAutoDeleteMinute);
    };
    // The controller updates at once; the file follows later, hence the QTRY.
    QCOMPARE(text(fx.settings->state()), stored);
    QTRY_COMPARE(text(fx.stored()), stored);
    // The hour and minute lists hold zero-padded two-digit texts.
    QCOMPARE(model.hourTexts().first(), QStringLiteral("00"));
    QCOMPARE(model.minuteTexts().last(), QStringLiteral("59"));
    QCOMPARE(model.retentionTexts().first(), QStringLiteral("7 วัน"));
}

void TestScaleSettingsTabs::summary_data() {
    // Hour and minute are zero-padded to two digits, so 9 and 5 give 09:05. Any day count is
    // printed, even 10, which is not in the retention list. When deletion is off, the same text
    // shows whatever the other values are.
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("text");
    QTest::newRow("on, 30 days at 03:00")
        << true << 30 << 3 << 0 << "ระบบจะตรวจลบทุกวันเวลา 03:00 และลบวิดีโอที่เก่ากว่า 30 วัน";
    QTest::newRow("09:05") << true << 7 << 9 << 5
                           << "ระบบจะตรวจลบทุกวันเวลา 09:05 และลบวิดีโอที่เก่ากว่า 7 วัน";
    QTest::newRow("23:59, a retention outside the list")
        << true << 10 << 23 << 59 << "ระบบจะตรวจลบทุกวันเวลา 23:59 และลบวิดีโอที่เก่ากว่า 10 วัน";
    QTest::newRow("off") << false << 30 << 3 << 0 << "ขณะนี้ยังปิดการลบวิดีโออัตโนมัติอยู่";
    QTest::newRow("off whatever the values")
        << false << 365 << 23 << 59 << "ขณะนี้ยังปิดการลบวิดีโออัตโนมัติอยู่";
}

void TestScaleSettingsTabs::summary() {
    QFETCH(bool, enabled);
    QFETCH(int, days);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QString, text);
    AppSettings settings;
    settings.videoAutoDeleteEnabled = enabled;
    settings.videoAutoDeleteRetentionDays = days;
    settings.videoAutoDeleteHour = hour;
    settings.videoAutoDeleteMinute = minute;
    QCOMPARE(AutoDeleteSettingsTabModel::summary(settings), text);
}

void TestScaleSettingsTabs::autoDeleteHandOver_data() {
    // For example, enabling at 10:00 with the run at 03:00 finds today's time passed, so the old
    // recording is deleted at once and the next run is 03:00 the next day. At 02:00 the run is
    // only scheduled for 03:00 today. Moving the hour to 05:00 at 10:00 while on also deletes at
    // once and schedules 05:00 tomorrow. When off, no next run is kept.
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<int>("deletedAtOnce");
    QTest::addColumn<QString>("nextRun");
    QTest::newRow("on at 10:00 past 03:00: deletes at once, next run tomorrow")
        << "2025-03-10T10:00:00.000"
        << "enable" << false << 1 << "2025-03-11T03:00:00.000";
    QTest::newRow("on at 02:00: only armed for today")
        << "2025-03-10T02:00:00.000"
        << "enable" << false << 0 << "2025-03-10T03:00:00.000";
    QTest::newRow("hour changed while off: nothing runs") << "2025-03-10T10:00:00.000"
                                                          << "hour 5" << false << 0 << "";
    QTest::newRow("hour moved to one passed while on: deletes at once")
        << "2025-03-10T10:00:00.000"
        << "hour 5" << true << 1 << "2025-03-11T05:00:00.000";
    QTest::newRow("switched off: disarmed") << "2025-03-10T02:00:00.000"
                                            << "disable" << true << 0 << "";
}

void TestScaleSettingsTabs::autoDeleteHandOver() {
    QFETCH(QString, now);
    QFETCH(QString, action);
    QFETCH(bool, enabledBefore);
    QFETCH(int, deletedAtOnce);
    QFETCH(QString, nextRun);

    // One recording dated 40 days before the fixed clock is older than the default 30-day
    // retention, so any cleanup deletes exactly one recording.
    RecordingsLibraryFixture library;
    const QDateTime clock = QDateTime::fromString(now, Qt::ISODateWithMs);
    library.addRecording(QStringLiteral("old"), QStringLiteral("TH0000000001"), clock.addDays(-40));
    // The service's clock always returns the row's time, so whether 03:00 or 05:00 has passed
    // today is fixed for each row.
    RecordingAutoDeleteService service(library.repository(), nullptr, [clock] { return clock; });
    QSignalSpy cleanups(&service, &RecordingAutoDeleteService::cleanupFinished);

    AppSettings initial;
    initial.videoAutoDeleteEnabled = enabledBefore;
    initial.videoAutoDeleteHour = 3;
    initial.videoAutoDeleteMinute = 0;
    initial.storageFolder = library.root();
    // With hour 23, today's run is still ahead at 10:00, so priming the service below deletes
    // nothing. Rows at 02:00 keep 03:00, which is also still ahead.
    if (enabledBefore && clock.time().hour() >= 3) {
        // Already on: today's run has been done.
        initial.videoAutoDeleteHour = 23;
    }
    // The hand-over passes each settings change the controller makes on to the service, which is
    // how model actions reach it.
    TabFixture fx(initial, [&service](AppSettings settings) {
        return service.applySettings(std::move(settings));
    });
    // Primes the service directly with the starting settings, so only the action below can start a
    // cleanup.
    await(service.applySettings(fx.settings->state()));
    QCOMPARE(cleanups.size(), 0);
    QVERIFY(!service.isRunning());

    AutoDeleteSettingsTabModel& model = fx.autoDeleteModel;
    if (action == QStringLiteral("enable")) {
        model.setDeletionEnabled(true);
    } else if (action == QStringLiteral("disable")) {
        model.setDeletionEnabled(false);
    } else {
        model.chooseHour(5);
    }
    // The hand-over runs after the file is written; its settings show it has come.
    QTRY_COMPARE(service.settings().videoAutoDeleteEnabled,
                 fx.settings->state().videoAutoDeleteEnabled);
    QTRY_COMPARE(service.settings().videoAutoDeleteHour, fx.settings->state().videoAutoDeleteHour);
    if (deletedAtOnce > 0) {
        QTRY_COMPARE(cleanups.size(), 1);
        // The first argument of the first cleanupFinished emission is the number deleted, which is
        // 1 for the single old recording.
        QCOMPARE(cleanups.first().first().toInt(), deletedAtOnce);
    } else {
        // A cleanup starts inside the hand-over, before it returns; none was started.
        QVERIFY(!service.isRunning());
        QCOMPARE(cleanups.size(), 0);
    }
    // An empty nextRun in the row means the service must hold no scheduled run.
    QCOMPARE(service.nextRunAt().has_value(), !nextRun.isEmpty());
    if (!nextRun.isEmpty()) {
        QCOMPARE(*service.nextRunAt(), QDateTime::fromString(nextRun, Qt::ISODateWithMs));
    }
}

// ---- the tabs on screen ----

void TestScaleSettingsTabs::scaleTabScreen() {
    // Any QML warning while the tab is shown fails the test.
    failOnQmlWarnings();
    PseudoTerminal pty;
    AppSettings settings;
    settings.scaleSettings = storedScale(true, ScaleConnectionType::serial);
    // The port name is not in the list given below, and the switch is off, so showing the tab
    // connects nothing.
    settings.scaleSettings.portName = QStringLiteral("/dev/ttyGONE");
    settings.scaleSettings.enabled = false;
    ScreenFixture screen(settings);
    QQuickView& view = screen.show(QStringLiteral("ScaleSettingsTab.qml"), QSize(1100, 800));
    auto* model = view.rootObject()->findChild<ScaleSettingsTabModel*>();
    QVERIFY(model);

    // The tab's controller swapped for one whose ports and line the test holds.
    auto driver = std::make_shared<PtySerialPortDriver>();
    auto service = std::make_shared<SerialScaleService>(driver, kFastTimings);
    SettingsController& settingsController = screen.container->settingsController();
    QStringList ports{QStringLiteral("/dev/ttyUSB0"), pty.slavePath()};
    // Reads the container's settings controller on every call, so choices made on the tab are seen
    // at the next connect. ports is a local two-entry list whose second entry is the
    // pseudo-terminal.
    ScaleController scale(
        service, [&] { return settingsController.state().scaleSettings; }, [&] { return ports; });
    // After the re-attach, the tab's drop-downs show this controller's two ports.
    model->attach(&settingsController, &scale);

    // A stored port that is not listed selects nothing, yet the field names it as not found;
    // the stored name stays.
    QTRY_COMPARE(screen.valueOf(QStringLiteral("scaleTab.port.box"), "count").toInt(), 2);
    QTRY_COMPARE(screen.valueOf(QStringLiteral("scaleTab.port.box"), "currentIndex").toInt(), -1);
    QCOMPARE(screen.valueOf(QStringLiteral("scaleTab.port.box"), "displayText").toString(),
             QStringLiteral("/dev/ttyGONE (ไม่พบพอร์ตนี้ในเครื่อง)"));
    // 9600 is index 3 of 1200, 2400, 4800, 9600.
    QCOMPARE(screen.valueOf(QStringLiteral("scaleTab.baudRate.box"), "currentIndex").toInt(), 3);
    QCOMPARE(screen.textOf(QStringLiteral("scaleTab.weight")), QStringLiteral("--.000 kg"));
    QCOMPARE(screen.textOf(QStringLiteral("scaleTab.status")), QStringLiteral("ยังไม่ได้เชื่อมต่อ"));
    // The weight field is hidden for a serial connection.
    QVERIFY(!screen.find(QStringLiteral("scaleTab.simulatedWeight"))->isVisible());

    // Choosing the pseudo-terminal's port through the drop-down.
    QSignalSpy applied(model, &ScaleSettingsTabModel::changeApplied);
    // Index 1 is the pseudo-terminal's path; one changeApplied shows it was stored.
    activate(screen.find(QStringLiteral("scaleTab.port.box")), 1);
    QTRY_COMPARE(applied.size(), 1);
    QCOMPARE(settingsController.state().scaleSettings.portName, pty.slavePath());
    QCOMPARE(screen.valueOf(QStringLiteral("scaleTab.port.box"), "currentIndex").toInt(), 1);

    // The test button: spinner and no input while connecting, for as long as no line comes.
    QQuickItem* testButton = screen.find(QStringLiteral("scaleTab.testButton"));
    // The button is checked as disabled at once and again after more than two polls, which shows
    // the state lasts while the port is being read.
    clickItem(view, testButton);
    QVERIFY(!testButton->isEnabled());
    QVERIFY(screen.find(QStringLiteral("scaleTab.testSpinner"))->isVisible());
    QTRY_VERIFY(driver->counters()->polls > 2);
    QVERIFY(!testButton->isEnabled());
    // The first stable line ends the connecting state: the button is enabled again, the spinner
    // hides, and the weight and stable status show.
    QVERIFY(pty.write("ST,GS,+0001.250kg\r\n"));
    QTRY_COMPARE(screen.textOf(QStringLiteral("scaleTab.weight")), QStringLiteral("1.250 kg"));
    QVERIFY(testButton->isEnabled());
    QVERIFY(!screen.find(QStringLiteral("scaleTab.testSpinner"))->isVisible());
    QVERIFY(screen.textOf(QStringLiteral("scaleTab.status"))
                .startsWith(QStringLiteral("น้ำหนักคงที่  •  ")));

    // A connect that fails shows its text under the button.
    activate(screen.find(QStringLiteral("scaleTab.port.box")), 0);
    QTRY_COMPARE(applied.size(), 2);
    clickItem(view, testButton);
    QTRY_VERIFY(!screen.textOf(QStringLiteral("scaleTab.error")).isEmpty());
    QVERIFY(screen.find(QStringLiteral("scaleTab.error"))->isVisible());
    // It names the port that failed.
    QVERIFY2(screen.textOf(QStringLiteral("scaleTab.error"))
                 .startsWith(QStringLiteral("เปิดพอร์ตเครื่องชั่ง /dev/ttyUSB0 ไม่สำเร็จ")),
             qPrintable(screen.textOf(QStringLiteral("scaleTab.error"))));
    // A failed connect leaves the status at not connected.
    QCOMPARE(screen.textOf(QStringLiteral("scaleTab.status")), QStringLiteral("ยังไม่ได้เชื่อมต่อ"));
    // Refreshing the ports hides the error text.
    clickItem(view, screen.find(QStringLiteral("scaleTab.refreshPorts")));
    QVERIFY(!screen.find(QStringLiteral("scaleTab.error"))->isVisible());

    // The switch, then the simulator: port and baud rate give way to the weight field.
    QQuickItem* enabledSwitch = screen.find(QStringLiteral("scaleTab.enabled"));
    // applied counts on from 2: the switch makes it 3 and the simulator segment makes it 4.
    clickItem(view, enabledSwitch);
    QTRY_COMPARE(applied.size(), 3);
    QVERIFY(settingsController.state().scaleSettings.enabled);
    QVERIFY(enabledSwitch->property("checked").toBool());
    clickItem(view, screen.find(QStringLiteral("scaleTab.simulatorSegment")));
    QTRY_COMPARE(applied.size(), 4);
    // With the simulator chosen, port and baud rate hide and the weight field shows the stored
    // 1.0.
    QVERIFY(screen.find(QStringLiteral("scaleTab.simulatedWeight"))->isVisible());
    QVERIFY(!screen.find(QStringLiteral("scaleTab.port"))->isVisible());
    QVERIFY(!screen.find(QStringLiteral("scaleTab.baudRate"))->isVisible());
    QCOMPARE(screen.textOf(QStringLiteral("scaleTab.simulatedWeight")), QStringLiteral("1.0"));
    // The chosen segment again changes nothing (a change would be published at once).
    QSignalSpy settingsChanges(&settingsController, &SettingsController::stateChanged);
    clickItem(view, screen.find(QStringLiteral("scaleTab.simulatorSegment")));
    QCOMPARE(settingsChanges.size(), 0);

    // Typing a new weight: the field keeps its own text, a bad one stores nothing.
    QQuickItem* field = screen.find(QStringLiteral("scaleTab.simulatedWeight"));
    // Focus and select-all come first, so the typed text replaces the field's content; each key
    // reaches the model as an edit.
    field->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    typeText(&view, QStringLiteral("3.5"));
    QTRY_COMPARE(settingsController.state().scaleSettings.simulatedWeight, 3.5);
    // The simulator's live weight follows the new value.
    QTRY_VERIFY(screen.textOf(QStringLiteral("scaleTab.weight")).startsWith(QStringLiteral("3.")));
    // "3.5x" does not parse, so the field keeps its text while the stored weight stays 3.5.
    typeText(&view, QStringLiteral("x"));
    QCOMPARE(screen.textOf(QStringLiteral("scaleTab.simulatedWeight")), QStringLiteral("3.5x"));
    QCOMPARE(settingsController.state().scaleSettings.simulatedWeight, 3.5);

    // Unit and decimals through their drop-downs.
    activate(screen.find(QStringLiteral("scaleTab.unit.box")), 1);
    activate(screen.find(QStringLiteral("scaleTab.decimalPlaces.box")), 0);
    QCOMPARE(settingsController.state().scaleSettings.unit, ScaleWeightUnit::g);
    QCOMPARE(settingsController.state().scaleSettings.decimalPlaces, 0);
    QCOMPARE(screen.valueOf(QStringLiteral("scaleTab.decimalPlaces.box"), "currentIndex").toInt(),
             0);
    // These drop-downs rebuild nothing else: the 7 and 2 from storedScale remain.
    QCOMPARE(settingsController.state().scaleSettings.dataBits, 7);
    QCOMPARE(settingsController.state().scaleSettings.stopBits, 2);
    // The local scale controller is disconnected and awaited before it and the pseudo-terminal go
    // out of scope.
    await(scale.disconnect());
}

void TestScaleSettingsTabs::scaleTabLayout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    // 899 and 900 sit on either side of the width at which the preview and the connection card go
    // side by side.
    QTest::newRow("899: stacked") << 899 << false;
    QTest::newRow("900: side by side") << 900 << true;
}

void TestScaleSettingsTabs::scaleTabLayout() {
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    failOnQmlWarnings();
    ScreenFixture screen;
    screen.show(QStringLiteral("ScaleSettingsTab.qml"), QSize(width, 700));
    QQuickItem* preview = screen.find(QStringLiteral("scaleTab.preview"));
    QQuickItem* card = screen.find(QStringLiteral("scaleTab.connectionCard"));
    QVERIFY(preview && card);
    if (sideBySide) {
        // Side by side means the same top edge, a 20-pixel gap between the preview's right edge
        // and the card, and equal widths.
        QCOMPARE(preview->y(), card->y());
        QCOMPARE(card->x() - (preview->x() + preview->width()), 20.0);
        QCOMPARE(preview->width(), card->width());
    } else {
        // Stacked means the same left edge and a 16-pixel gap below the preview.
        QCOMPARE(preview->x(), card->x());
        QCOMPARE(card->y() - (preview->y() + preview->height()), 16.0);
    }
}

void TestScaleSettingsTabs::compressionTabScreen() {
    failOnQmlWarnings();
    ScreenFixture screen;
    screen.show(QStringLiteral("CompressionSettingsTab.qml"), QSize(1000, 700));
    SettingsController& settings = screen.container->settingsController();
    // A fresh fixture selects index 1 of the target sizes, the default 25 MB.
    QCOMPARE(
        screen.valueOf(QStringLiteral("compressionTab.targetSize.box"), "currentIndex").toInt(), 1);
    // These three fields share a fixed width of 220.
    for (const char* name :
         {"compressionTab.targetSize", "compressionTab.hardware", "compressionTab.audioBitrate"}) {
        QCOMPARE(screen.valueOf(QString::fromLatin1(name), "width").toDouble(), 220.0);
    }

    // Index 3 of the sizes is 100 MB, index 2 of the resolutions is 720p, index 0 of the presets
    // is ultrafast, index 2 of the encoders is intel, and index 0 of the bit rates is 64 kbps. The
    // describe line below confirms all five.
    activate(screen.find(QStringLiteral("compressionTab.targetSize.box")), 3);
    activate(screen.find(QStringLiteral("compressionTab.resolution.box")), 2);
    activate(screen.find(QStringLiteral("compressionTab.preset.box")), 0);
    activate(screen.find(QStringLiteral("compressionTab.hardware.box")), 2);
    activate(screen.find(QStringLiteral("compressionTab.audioBitrate.box")), 0);
    // Compared at once, because each choice updates the controller's state synchronously.
    QCOMPARE(describe(settings.state().compressionSettings),
             QStringLiteral("100MB p720 ultrafast intel 64kbps"));
    QCOMPARE(screen.valueOf(QStringLiteral("compressionTab.hardware.box"), "currentIndex").toInt(),
             2);
    QCOMPARE(
        screen.valueOf(QStringLiteral("compressionTab.resolution.box"), "displayText").toString(),
        QStringLiteral("720p"));

    // Removing the sound hides the bit rate; bringing it back shows the earlier one.
    QQuickView& view = *screen.view;
    // The same checkbox is clicked twice. Removing the sound hides the bit rate field, and
    // bringing it back shows the field again with the 64 kbps chosen earlier.
    clickItem(view, screen.find(QStringLiteral("compressionTab.removeAudio")));
    QVERIFY(settings.state().compressionSettings.removeAudio);
    QVERIFY(!screen.find(QStringLiteral("compressionTab.audioBitrate"))->isVisible());
    clickItem(view, screen.find(QStringLiteral("compressionTab.removeAudio")));
    QVERIFY(!settings.state().compressionSettings.removeAudio);
    QVERIFY(screen.find(QStringLiteral("compressionTab.audioBitrate"))->isVisible());
    QCOMPARE(
        screen.valueOf(QStringLiteral("compressionTab.audioBitrate.box"), "displayText").toString(),
        QStringLiteral("64 kbps"));
    // The repository's stored copy catches up later, hence the QTRY.
    QTRY_COMPARE(describe(screen.settingsRepository->stored().compressionSettings),
                 QStringLiteral("100MB p720 ultrafast intel 64kbps"));
}

void TestScaleSettingsTabs::autoDeleteTabScreen() {
    failOnQmlWarnings();
    ScreenFixture screen;
    QQuickView& view =
        screen.show(QStringLiteral("VideoAutoDeleteSettingsTab.qml"), QSize(1000, 700));
    SettingsController& settings = screen.container->settingsController();
    // A fresh container starts with deletion off.
    QCOMPARE(screen.textOf(QStringLiteral("autoDeleteTab.summary")),
             QStringLiteral("ขณะนี้ยังปิดการลบวิดีโออัตโนมัติอยู่"));

    // The drop-downs work while the deletion is off.
    activate(screen.find(QStringLiteral("autoDeleteTab.hour.box")), 9);
    activate(screen.find(QStringLiteral("autoDeleteTab.minute.box")), 5);
    activate(screen.find(QStringLiteral("autoDeleteTab.retention.box")), 2);
    QCOMPARE(settings.state().videoAutoDeleteHour, 9);
    QCOMPARE(settings.state().videoAutoDeleteMinute, 5);
    QCOMPARE(screen.textOf(QStringLiteral("autoDeleteTab.summary")),
             QStringLiteral("ขณะนี้ยังปิดการลบวิดีโออัตโนมัติอยู่"));

    // Switching on shows the schedule using the values chosen while deletion was off.
    clickItem(view, screen.find(QStringLiteral("autoDeleteTab.enabled")));
    QVERIFY(settings.state().videoAutoDeleteEnabled);
    QCOMPARE(screen.textOf(QStringLiteral("autoDeleteTab.summary")),
             QStringLiteral("ระบบจะตรวจลบทุกวันเวลา 09:05 และลบวิดีโอที่เก่ากว่า 30 วัน"));
    QCOMPARE(screen.valueOf(QStringLiteral("autoDeleteTab.hour.box"), "displayText").toString(),
             QStringLiteral("09"));
    // Handed to the daily deletion of the container.
    QTRY_VERIFY(screen.container->recordingAutoDeleteService().nextRunAt().has_value());
    // The next run takes the chosen time of day, 09:05.
    QCOMPARE(screen.container->recordingAutoDeleteService().nextRunAt()->time(), QTime(9, 5));
}

// Pictures for the documentation, only when VANTORO_SCREENSHOT_DIR names a folder; the theme
// comes from QT_QUICK_CONTROLS_MATERIAL_THEME (one run per theme).
void TestScaleSettingsTabs::screenshots() {
    // The folder comes from the environment; when it is unset, the test is skipped rather than
    // failed.
    const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        QSKIP("VANTORO_SCREENSHOT_DIR is not set");
    }
    // The comparison is case-insensitive: any spelling of dark selects the dark theme and the
    // -dark.png suffix, and anything else counts as light.
    const bool dark = qEnvironmentVariable("QT_QUICK_CONTROLS_MATERIAL_THEME").toLower() ==
                      QStringLiteral("dark");
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");

    AppSettings settings;
    // The stored theme preference matches the theme chosen from the environment.
    settings.themeMode = dark ? AppThemeModePreference::dark : AppThemeModePreference::light;
    // An enabled simulator at 1.25 gives the scale picture a live weight, and deletion is switched
    // on so its tab shows the schedule text.
    settings.scaleSettings.enabled = true;
    settings.scaleSettings.connectionType = ScaleConnectionType::simulator;
    settings.scaleSettings.simulatedWeight = 1.25;
    settings.videoAutoDeleteEnabled = true;
    {
        // Each tab gets its own fixture inside its own block, so one fixture is destroyed before
        // the next is built.
        ScreenFixture screen(settings);
        QQuickView& view =
            screen.showThemed(QStringLiteral("ScaleSettingsTab.qml"), QSize(1100, 720));
        // Waits until the scale is connected and the status shows the stable text, so the picture
        // holds a settled reading.
        QTRY_VERIFY(screen.container->scaleController().state().connected);
        QTRY_VERIFY(screen.textOf(QStringLiteral("scaleTab.status"))
                        .startsWith(QStringLiteral("น้ำหนักคงที่")));
        view.grabWindow().save(QDir(folder).filePath(QStringLiteral("settings-scale") + suffix));
        // The disconnect is awaited before the block ends and the fixture is destroyed.
        await(screen.container->scaleController().disconnect());
    }
    {
        ScreenFixture screen(settings);
        QQuickView& view =
            screen.showThemed(QStringLiteral("CompressionSettingsTab.qml"), QSize(1100, 480));
        view.grabWindow().save(
            QDir(folder).filePath(QStringLiteral("settings-compression") + suffix));
    }
    {
        ScreenFixture screen(settings);
        QQuickView& view =
            screen.showThemed(QStringLiteral("VideoAutoDeleteSettingsTab.qml"), QSize(1100, 620));
        view.grabWindow().save(
            QDir(folder).filePath(QStringLiteral("settings-auto-delete") + suffix));
    }
}

// Creates the application and runs every private slot of the test object; the .moc include
// supplies the meta-object for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestScaleSettingsTabs)
#include "tst_scale_settings_tabs.moc"
