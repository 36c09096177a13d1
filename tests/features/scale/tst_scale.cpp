/*
 * Tests the scale feature end to end. It covers parsing and formatting single readings, cutting a
 * byte stream into lines, a serial service fed by a pseudo-terminal, libserialport or a simulator,
 * and the controller that publishes the service's state. Helpers build settings and record a
 * service's output stream. Each controller test gets a fixture whose settings and port list the
 * test may change between calls. Connecting, opening a port and reporting failures happen in later
 * turns of the event loop, so timed cases wait with QTRY macros on driver counters or recorded
 * readings instead of sleeping.
 */
#include "core/async/launch.h"
#include "core/providers/app_container.h"
#include "features/scale/data/libserialport_driver.h"
#include "features/scale/data/scale_line_buffer.h"
#include "features/scale/data/serial_scale_service.h"
#include "features/scale/domain/scale_protocol_parser.h"
#include "features/scale/domain/scale_state.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/data/settings_repository.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/memory_settings_repository.h"
#include "support/pty_serial_port_driver.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Short intervals keep the timer-driven tests quick; the rules do not depend on them.
constexpr ScaleTimings kFastTimings{.pollInterval = 5ms, .simulatorInterval = 5ms};

// Renders a reading the way the expectations are written: three decimals, then " ST" only when the
// reading is marked stable, so a stable 1.25 kg gives "1.250 kg ST".
QString describe(const ScaleReading& reading) {
    return reading.format(3) + (reading.isStable ? QStringLiteral(" ST") : QString());
}

// Everything that comes out of a scale service's output.
class StreamRecorder {
public:
    // Each connection uses context_ as its context object, so the lambdas that capture this are
    // disconnected once the recorder is destroyed and never append to a freed list.
    explicit StreamRecorder(ScaleReadingStream* stream) {
        QObject::connect(stream, &ScaleReadingStream::readingReceived, &context_,
                         [this](const ScaleReading& r) { readings.append(describe(r)); });
        QObject::connect(stream, &ScaleReadingStream::errorOccurred, &context_,
                         [this](const QString& e) { errors.append(e); });
    }
    // Readings in describe form, in the order the stream emitted them.
    QStringList readings;
    QStringList errors;

private:
    // Declared after the lists, so it is destroyed before them and the connections end while the
    // lists still exist.
    QObject context_;
};

// An enabled serial connection to the named port; every other field keeps its default.
ScaleSettings serialSettings(const QString& portName) {
    ScaleSettings settings;
    settings.enabled = true;
    settings.connectionType = ScaleConnectionType::serial;
    settings.portName = portName;
    return settings;
}

// An enabled simulator that settles on the given weight.
ScaleSettings simulatorSettings(double weight) {
    ScaleSettings settings;
    settings.enabled = true;
    settings.connectionType = ScaleConnectionType::simulator;
    settings.simulatedWeight = weight;
    return settings;
}

// Lets several simulator intervals pass, counted by the ticks of another simulator at the same
// pace instead of by the wall clock: a timer left running would have fired meanwhile, however
// slow the machine.
void letSimulatorIntervalsPass() {
    // A separate service on its own driver; only its tick count matters here.
    SerialScaleService pace(std::make_shared<PtySerialPortDriver>(), kFastTimings);
    StreamRecorder ticks(pace.connect(simulatorSettings(1.0)));
    // Three ticks at the same 5 ms interval that the measured service uses.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.readings.size() >= 3, 2000);
    // Stopping it keeps its timer from ticking into later tests.
    await(pace.disconnect());
}

// A controller over a real service; the test changes `settings` and `ports` as it goes.
struct ControllerFixture {
    // Members are initialized in declaration order, so settings and ports exist before the
    // controller is built. Its two callbacks capture this and read the current fields on each
    // call, which is why a test may change them later.
    explicit ControllerFixture(std::shared_ptr<SerialPortDriver> driver, ScaleSettings initial)
        : settings(std::move(initial))
        , service(std::make_shared<SerialScaleService>(std::move(driver), kFastTimings))
        , controller(
              service, [this] { return settings; }, [this] { return ports; }) {}

    ScaleSettings settings;
    QStringList ports{QStringLiteral("/dev/ttyUSB0")};
    // Held by shared pointer so a test can also connect to the service directly while the
    // controller uses it.
    std::shared_ptr<SerialScaleService> service;
    // Declared last, so it is destroyed first, before the service it uses.
    ScaleController controller;
};

} // namespace

// QtTest runs the private slots in declaration order: parsing and formatting, then the
// pseudo-terminal and libserialport drivers, the simulator, and finally the controller and the
// container.
class TestScale : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void measuredTime();
    void cutLines_data();
    void cutLines();
    void decodeAscii();
    void stateCopyWith();

    void ptyBytesBecomeReadings_data();
    void ptyBytesBecomeReadings();
    void ptyRunPublishesState();
    void portVanishingMidReadReportsEveryPoll();
    void reconnectKeepsOnePortOpen();
    void badLineSettingsCloseThePort();
    void libserialportErrors_data();
    void libserialportErrors();

    void simulatorSequence();
    void simulatorRestartsOnConnect();
    void simulatorRefusesNonFiniteWeight_data();
    void simulatorRefusesNonFiniteWeight();

    void controllerConnectsAtOnceOnlyWhenEnabled();
    void disconnectKeepsReadingAndError();
    void refreshPortsClearsError();
    void containerEntries();
};

// Each row gives a raw line, the unit used when the line names none, and the expected reading;
// rows added through none expect no reading at all.
void TestScale::parse_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<ScaleWeightUnit>("configuredUnit");
    QTest::addColumn<bool>("hasReading");
    QTest::addColumn<double>("value");
    QTest::addColumn<ScaleWeightUnit>("unit");
    QTest::addColumn<bool>("stable");

    const auto kg = ScaleWeightUnit::kg;
    const auto g = ScaleWeightUnit::g;
    const auto lb = ScaleWeightUnit::lb;
    // Adds a row that expects no reading; parse returns before fetching the value, unit and
    // stability columns, so those entries are never compared.
    const auto none = [](const char* name, const QString& line) {
        QTest::newRow(name) << line << ScaleWeightUnit::kg << false << 0.0 << ScaleWeightUnit::kg
                            << false;
    };
    none("empty", QString());
    none("blanks", QStringLiteral("   \t "));
    none("OK", QStringLiteral("OK"));
    none("ST,GS without weight", QStringLiteral("ST,GS"));
    // A blank between sign and digits is accepted but a tab is not; compare the "blank after sign"
    // row below.
    none("tab between sign and digits", QStringLiteral("+\t12.5 g"));
    none("garbage", QStringLiteral("#@!?*&^%$"));
    none("control bytes", QString::fromLatin1("\x01\x02\x1b[H\x7f"));
    none("replacement characters only", QString(5, QChar(QChar::ReplacementCharacter)));
    none("Thai digits are not digits", QStringLiteral("๑๒.๕ kg"));
    none("full-width digits are not digits", QStringLiteral("１２ kg"));
    // A one followed by 400 zeros overflows a double, so the line gives no reading; the "too
    // small" row shows that underflow instead reads as zero.
    none("too large for a number", QStringLiteral("1") + QString(400, QLatin1Char('0')));

    QTest::newRow("stable kg") << "ST,GS,+0001.250kg" << kg << true << 1.25 << kg << true;
    QTest::newRow("unit in any case") << "US,GS,-0.5KG" << kg << true << -0.5 << kg << false;
    // No unit in the line, so the configured lb is used, and the comma is a decimal point: 2,5
    // becomes 2.5.
    QTest::newRow("comma decimal, configured unit") << "2,5" << lb << true << 2.5 << lb << false;
    QTest::newRow("blank after sign") << "+ 12.5 g" << kg << true << 12.5 << g << false;
    // Two numbers: 34 comes last and names no unit, so the configured g applies rather than the kg
    // after 1.2.
    QTest::newRow("last number wins") << "1.2 kg 34" << g << true << 34.0 << g << false;
    // The expected value is 5.0 kg, not 1234.5, so the comma is never taken as a thousands
    // separator.
    QTest::newRow("comma is never grouping") << "1,234.5 kg" << lb << true << 5.0 << kg << false;
    QTest::newRow("lbs") << "12.5 lbs" << kg << true << 12.5 << lb << false;
    QTest::newRow("kgs") << "3 kgs" << lb << true << 3.0 << kg << false;
    QTest::newRow("LB upper case") << "WT 7 LB" << kg << true << 7.0 << lb << false;
    // Stability is expected whenever ST appears anywhere in the line, so UNSTABLE counts as
    // stable.
    QTest::newRow("ST anywhere, even UNSTABLE") << "UNSTABLE 1.0" << g << true << 1.0 << g << true;
    QTest::newRow("replacement characters around")
        << QStringLiteral("\uFFFD\uFFFDST 12.5kg\uFFFD") << kg << true << 12.5 << kg << true;
    QTest::newRow("white space before the digits")
        << QStringLiteral("N:\t42") << kg << true << 42.0 << kg << false;
    // The e is not an exponent: the last number, 3, is taken, giving 3.0 kg rather than 1500.
    QTest::newRow("exponent is not read as one") << "1.5e3 kg" << kg << true << 3.0 << kg << false;
    QTest::newRow("too small reads as zero")
        << QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QStringLiteral("1 g") << kg
        << true << 0.0 << g << false;
}

// Brackets the call with two clock readings; the reading's time stamp must fall between them, so
// it is taken during parse.
void TestScale::parse() {
    QFETCH(QString, line);
    QFETCH(ScaleWeightUnit, configuredUnit);
    QFETCH(bool, hasReading);

    const QDateTime before = QDateTime::currentDateTime();
    const auto reading = ScaleProtocolParser().parse(line, configuredUnit);
    QCOMPARE(reading.has_value(), hasReading);
    if (!hasReading) {
        return;
    }
    QFETCH(double, value);
    QFETCH(ScaleWeightUnit, unit);
    QFETCH(bool, stable);
    // Exact comparison of doubles; every expected value in the rows is exactly representable in
    // binary.
    QCOMPARE(reading->value, value);
    QCOMPARE(reading->unit, unit);
    QCOMPARE(reading->isStable, stable);
    QVERIFY(reading->measuredAt >= before);
    QVERIFY(reading->measuredAt <= QDateTime::currentDateTime());
}

// Rows give a value, a unit, the requested decimals and the expected text: the number, a blank,
// then the unit name.
void TestScale::format_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<ScaleWeightUnit>("unit");
    QTest::addColumn<qint64>("decimals");
    QTest::addColumn<QString>("expected");

    const auto kg = ScaleWeightUnit::kg;
    // Exact ties, which printf would round to even.
    QTest::newRow("12.5 to 0") << 12.5 << kg << qint64(0) << "13 kg";
    // Ties go away from zero on both sides: -12.5 becomes -13, not -12.
    QTest::newRow("-12.5 to 0") << -12.5 << kg << qint64(0) << "-13 kg";
    QTest::newRow("0.5 to 0") << 0.5 << kg << qint64(0) << "1 kg";
    // 0.125 is exact in binary, so it is a true tie and rounds up to 0.13.
    QTest::newRow("0.125 to 2") << 0.125 << kg << qint64(2) << "0.13 kg";
    QTest::newRow("-0.375 to 2") << -0.375 << kg << qint64(2) << "-0.38 kg";
    // Not ties: the exact binary value decides.
    QTest::newRow("0.005 g to 2") << 0.005 << ScaleWeightUnit::g << qint64(2) << "0.01 g";
    // The double nearest 2.675 lies slightly below it, so it rounds down to 2.67.
    QTest::newRow("2.675 lies below") << 2.675 << ScaleWeightUnit::lb << qint64(2) << "2.67 lb";
    QTest::newRow("1.25 to 3") << 1.25 << kg << qint64(3) << "1.250 kg";
    // -0.0004 rounds to zero at three decimals, but the minus sign is kept.
    QTest::newRow("small negative keeps its sign") << -0.0004 << kg << qint64(3) << "-0.000 kg";
    // Rounding 999.9996 to three decimals carries through every digit, giving 1000.000.
    QTest::newRow("carry into a new digit") << 999.9996 << kg << qint64(3) << "1000.000 kg";
    // At 20 decimals the exact binary value of 0.1 shows through.
    QTest::newRow("0.1 to 20") << 0.1 << kg << qint64(20) << "0.10000000000000000555 kg";
    // 1e21 is printed in full digits, never in exponent form.
    QTest::newRow("large stays fixed") << 1e21 << kg << qint64(0) << "1000000000000000000000 kg";
    // Stored settings outside 0..20 are held to it rather than failing a recording.
    QTest::newRow("above 20") << 0.1 << kg << qint64(99) << "0.10000000000000000555 kg";
    // -3 is held to 0 decimals, and 2.5 is then a tie that rounds to 3; the 99 in the row above is
    // held to 20.
    QTest::newRow("below 0") << 2.5 << kg << qint64(-3) << "3 kg";
}

// Only value and unit are set; the other reading fields keep their defaults.
void TestScale::format() {
    QFETCH(double, value);
    QFETCH(ScaleWeightUnit, unit);
    QFETCH(qint64, decimals);
    QFETCH(QString, expected);
    const ScaleReading reading{.value = value, .unit = unit};
    QCOMPARE(reading.format(decimals), expected);
}

// measuredTime prints hours, minutes and seconds as two digits each on a 24-hour clock: 7:08:09
// prints as 07:08:09, and 23:00 as 23:00:00.
void TestScale::measuredTime() {
    const ScaleReading reading{.measuredAt = QDateTime(QDate(2026, 1, 2), QTime(7, 8, 9))};
    QCOMPARE(reading.measuredTime(), QStringLiteral("07:08:09"));
    const ScaleReading evening{.measuredAt = QDateTime(QDate(2026, 1, 2), QTime(23, 0, 0))};
    QCOMPARE(evening.measuredTime(), QStringLiteral("23:00:00"));
}

// Each row feeds its chunks in order and expects the lines cut out and the text still pending.
void TestScale::cutLines_data() {
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("pending");

    QTest::newRow("two lines and the start of a third")
        << QStringList{"ST,GS,+0001.250kg\r\nUS,GS,-0.5KG\r\n12.5"}
        << QStringList{"ST,GS,+0001.250kg", "US,GS,-0.5KG"} << "12.5";
    QTest::newRow("line split across reads")
        << QStringList{"ST,GS,+00", "01.2", "50kg\n"} << QStringList{"ST,GS,+0001.250kg"} << "";
    // The CR ends the first line, and the LF arriving in the next read is not joined to it, so an
    // empty line is cut between them.
    QTest::newRow("CR and LF in separate reads give an empty line")
        << QStringList{"1.0 kg\r", "\n2.0 kg\r"} << QStringList{"1.0 kg", "", "2.0 kg"} << "";
    // Within one chunk, consecutive CR and LF characters in any order end only one line.
    QTest::newRow("a run of line ends is one cut")
        << QStringList{"a\r\n\r\n\n\rb\n"} << QStringList{"a", "b"} << "";
    // A line end at the very start yields one empty line.
    QTest::newRow("starts with a line end") << QStringList{"\r\nx"} << QStringList{""} << "x";
    // 128 characters without a line end still wait in pending.
    QTest::newRow("128 characters wait") << QStringList{QString(100, 'x'), QString(28, 'y')}
                                         << QStringList{} << QString(100, 'x') + QString(28, 'y');
    // The 129th character pushes past the limit, and everything pending is cut as one line.
    QTest::newRow("129 characters are one line")
        << QStringList{QString(128, 'x'), "7"} << QStringList{QString(128, 'x') + "7"} << "";
    // Past the limit the whole pending text is cut, however long, not split into 128-character
    // pieces.
    QTest::newRow("a long chunk without line end is cut at once")
        << QStringList{QString(4096, '5')} << QStringList{QString(4096, '5')} << "";
    // Only the 128 z after the last line end count towards the limit, so they still wait.
    QTest::newRow("the guard counts only what follows the last line end")
        << QStringList{"1 kg\n" + QString(128, 'z')} << QStringList{"1 kg"} << QString(128, 'z');
}

// Checks the bound after every chunk, not only at the end, so pending never exceeds
// kMaxPendingChars in between.
void TestScale::cutLines() {
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, lines);
    QFETCH(QString, pending);
    ScaleLineBuffer buffer;
    QStringList got;
    for (const QString& chunk : chunks) {
        got += buffer.consume(chunk);
        QVERIFY(buffer.pending().size() <= ScaleLineBuffer::kMaxPendingChars);
    }
    QCOMPARE(got, lines);
    QCOMPARE(buffer.pending(), pending);
}

// Bytes 0 to 0x7f map to the same code point, control characters included. Every byte above 0x7f
// becomes one replacement character, so the length stays six.
void TestScale::decodeAscii() {
    const QByteArray bytes("\x00\x41\x7f\x80\xb0\xff", 6);
    const QString text = ScaleLineBuffer::decodeAscii(bytes);
    QCOMPARE(text.size(), 6);
    QCOMPARE(text[0], QChar(0));
    QCOMPARE(text[1], QLatin1Char('A'));
    QCOMPARE(text[2], QChar(0x7f));
    for (int i = 3; i < 6; ++i) {
        QCOMPARE(text[i], QChar(QChar::ReplacementCharacter));
    }
}

// copyWith takes a patch whose set fields replace the state's fields and whose empty fields keep
// them.
void TestScale::stateCopyWith() {
    const ScaleReading reading{.value = 1.0};
    const ScaleState state{.connected = true,
                           .reading = reading,
                           .error = QStringLiteral("old"),
                           .availablePorts = {QStringLiteral("/dev/ttyS0")}};

    const ScaleState kept = state.copyWith({});
    QVERIFY(kept.connected);
    QVERIFY(kept.reading.has_value());
    QCOMPARE(kept.error, std::optional<QString>(QStringLiteral("old")));
    QCOMPARE(kept.availablePorts, state.availablePorts);

    // clearError wins over an error given in the same patch.
    const ScaleState cleared = state.copyWith({.error = QStringLiteral("new"), .clearError = true});
    QVERIFY(!cleared.error.has_value());
    QVERIFY(cleared.reading.has_value());

    // Fields left out of the patch, such as reading and availablePorts, are kept.
    const ScaleState replaced =
        state.copyWith({.connected = false, .error = QStringLiteral("new")});
    QVERIFY(!replaced.connected);
    QCOMPARE(replaced.error, std::optional<QString>(QStringLiteral("new")));
}

// Rows give the raw byte chunks written to the pseudo-terminal and the readings, in describe form,
// that the service must emit in order.
void TestScale::ptyBytesBecomeReadings_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("readings");

    QTest::newRow("two lines and the start of a third")
        << QList<QByteArray>{"ST,GS,+0001.250kg\r\nUS,GS,-0.5KG\r\n12.5", " lb\r\n"}
        << QStringList{"1.250 kg ST", "-0.500 kg", "12.500 lb"};
    // +0002.500kg arrives in three reads and still makes exactly one reading.
    QTest::newRow("line split across reads")
        << QList<QByteArray>{"ST,GS,+00", "02.5", "00kg\r\n"} << QStringList{"2.500 kg ST"};
    QTest::newRow("CR then LF in separate reads")
        << QList<QByteArray>{"1.5 kg\r", "\n", "2.5 kg\r", "\n"}
        << QStringList{"1.500 kg", "2.500 kg"};
    // Lines of control bytes, or text without digits, make neither a reading nor an error.
    QTest::newRow("garbage and binary lines are dropped")
        << QList<QByteArray>{QByteArray("\x00\x01\x02\x03\r\n", 6), "#### OK ####\n",
                             "\x1b[H\x7f\r\n", "3 g\n"}
        << QStringList{"3.000 g"};
    // Bytes above 127 decode to replacement characters, which the parser reads around, as in the
    // parse rows; the comma decimal and lbs still apply.
    QTest::newRow("bytes above 127 are read with the line")
        << QList<QByteArray>{"\xb0\xff ST 4,25 lbs \xfe\r\n"} << QStringList{"4.250 lb ST"};
    // The 100 and 28 x wait; the third chunk pushes past 128, so all 131 characters are cut as one
    // line whose only number is 5, in kg.
    QTest::newRow("no line end: cut at 129 characters")
        << QList<QByteArray>{QByteArray(100, 'x'), QByteArray(28, 'x'), "5kg"}
        << QStringList{"5.000 kg"};
    // Each 3000-byte chunk without a line end is cut at once as a line with no digits and dropped,
    // so pending stays bounded and the lines that follow still read.
    QTest::newRow("an endless stream without digits stays bounded")
        << QList<QByteArray>{QByteArray(3000, 'x'), QByteArray(3000, '\xff'), "\r\n6 kg\r\n"}
        << QStringList{"6.000 kg"};
}

// A pseudo-terminal plays the serial device, and the driver's counters report polls and bytes read
// from the poll thread.
void TestScale::ptyBytesBecomeReadings() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, readings);

    PseudoTerminal pty;
    auto driver = std::make_shared<PtySerialPortDriver>();
    const auto counters = driver->counters();
    SerialScaleService service(driver, kFastTimings);
    // Connecting returns the output stream, and the recorder attaches to it at once, before any
    // poll can emit.
    StreamRecorder recorder(service.connect(serialSettings(pty.slavePath())));
    // The port is opened in a later turn of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(counters->polls > 0, 2000);
    // Running total of bytes written, compared with the driver's count of bytes read.
    qsizetype written = 0;
    for (const QByteArray& chunk : chunks) {
        QVERIFY(pty.write(chunk));
        written += chunk.size();
        // Taken before the next chunk is written, so that each chunk is its own read.
        QTRY_COMPARE_WITH_TIMEOUT(counters->bytesRead, written, 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(recorder.readings.size(), readings.size(), 2000);
    // Everything was read, and later polls found nothing more to make a reading of.
    const int polls = counters->polls;
    // Two more polls after the last reading, so any extra reading would already have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(counters->polls >= polls + 2, 2000);
    QCOMPARE(recorder.readings, readings);
    // No chunk, not even a binary one, may raise an error.
    QCOMPARE(recorder.errors, QStringList{});
}

void TestScale::ptyRunPublishesState() {
    PseudoTerminal pty;
    auto driver = std::make_shared<PtySerialPortDriver>();
    const auto counters = driver->counters();
    ControllerFixture fixture(driver, serialSettings(pty.slavePath()));
    ScaleController& controller = fixture.controller;
    // The controller starts with the ports its callback returns, before any connect.
    QCOMPARE(controller.state().availablePorts, fixture.ports);

    // Enabled: it connects right after it was made.
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().connecting, 1000);
    QVERIFY(!controller.state().connected);
    QTRY_VERIFY_WITH_TIMEOUT(counters->polls > 0, 2000);
    // The controller is expected to report connected once this line is read.
    QVERIFY(pty.write("ST,GS,+0001.250kg\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().connected, 2000);
    QVERIFY(!controller.state().connecting);
    QVERIFY(!controller.state().error.has_value());
    QCOMPARE(describe(*controller.state().reading), QStringLiteral("1.250 kg ST"));

    // A later line replaces the published reading.
    QVERIFY(pty.write("US,GS,-0.5KG\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(describe(*controller.state().reading), QStringLiteral("-0.500 kg"),
                              2000);
}

void TestScale::portVanishingMidReadReportsEveryPoll() {
    PseudoTerminal pty;
    auto driver = std::make_shared<PtySerialPortDriver>();
    const auto counters = driver->counters();
    ControllerFixture fixture(driver, serialSettings(pty.slavePath()));
    ScaleController& controller = fixture.controller;
    // Records the service's output stream directly, alongside the state the controller publishes.
    StreamRecorder recorder(fixture.service->connect(fixture.settings));
    QTRY_VERIFY_WITH_TIMEOUT(counters->polls > 0, 2000);
    // The trailing "2." has no line end, so it is still pending when the port goes away.
    QVERIFY(pty.write("1.5 kg\r\n2."));
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().connected, 2000);
    QCOMPARE(describe(controller.state().liveReading().value_or(ScaleReading{})),
             QStringLiteral("1.500 kg"));

    // Closing the master side makes reads fail with the input/output error that the expected text
    // names.
    pty.closeMaster();
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().error.has_value(), 2000);
    QVERIFY(!controller.state().connected);
    QVERIFY(!controller.state().connecting);
    // An unplugged scale: the port is named, and the system's words come after their Thai name.
    QCOMPARE(*controller.state().error,
             QStringLiteral("อ่านค่าจากพอร์ตเครื่องชั่ง %1 ไม่สำเร็จ: "
                            "รับส่งข้อมูลกับอุปกรณ์ไม่ได้ อุปกรณ์อาจถูกถอดออก (Input/output error)")
                 .arg(pty.slavePath()));
    // The screens keep showing the last reading; it weighs nothing on an unplugged scale.
    QCOMPARE(describe(*controller.state().reading), QStringLiteral("1.500 kg"));
    // liveReading is empty once the connection has failed, while reading keeps the last value.
    QVERIFY(!controller.state().liveReading());

    // Every poll reports it again: once a poll, not once in all, not in a loop of its own.
    QTRY_VERIFY_WITH_TIMEOUT(counters->failedPolls >= 3, 2000);
    // The poll thread counts before its report crosses to this thread: wait for it to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), qsizetype(counters->failedPolls), 2000);
}

void TestScale::reconnectKeepsOnePortOpen() {
    PseudoTerminal pty;
    auto driver = std::make_shared<PtySerialPortDriver>();
    const auto counters = driver->counters();
    ScaleSettings settings = serialSettings(pty.slavePath());
    // Disabled, so the controller does not connect by itself; only the explicit connects below
    // open the port.
    settings.enabled = false;
    ControllerFixture fixture(driver, settings);
    ScaleController& controller = fixture.controller;

    // Two connects launched back to back. The counters must show the first port closed before the
    // second opened, never two open at once.
    launch(controller.connect());
    launch(controller.connect());
    QTRY_COMPARE_WITH_TIMEOUT(counters->opened, 2, 2000);
    QCOMPARE(counters->closed, 1);
    QCOMPARE(counters->mostOpenAtOnce, 1);

    QVERIFY(pty.write("7 kg\n"));
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().connected, 2000);

    // A connect and a disconnect in quick succession run in the order called.
    launch(controller.connect());
    await(controller.disconnect());
    // The third connect opened its port, and the disconnect, run after it, closed it again.
    QCOMPARE(counters->opened, 3);
    QCOMPARE(counters->openNow, 0);
    QCOMPARE(counters->mostOpenAtOnce, 1);
    QVERIFY(!controller.state().connected);
    QVERIFY(!controller.state().connecting);
}

void TestScale::badLineSettingsCloseThePort() {
    PseudoTerminal pty;
    auto driver = std::make_shared<PtySerialPortDriver>();
    ScaleSettings settings = serialSettings(pty.slavePath());
    // Nine data bits are refused when the line settings are applied, after the port has already
    // opened.
    settings.dataBits = 9;
    ControllerFixture fixture(driver, settings);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.controller.state().error.has_value(), 2000);
    QCOMPARE(*fixture.controller.state().error,
             QStringLiteral("ตั้งค่าพอร์ตเครื่องชั่ง %1 ไม่สำเร็จ: ค่าที่ส่งให้ระบบไม่ถูกต้อง (Invalid argument)")
                 .arg(pty.slavePath()));
    QVERIFY(!fixture.controller.state().connecting);
    // Opened once and closed again, so the failed setup leaves no port open.
    QCOMPARE(driver->counters()->opened, 1);
    QCOMPARE(driver->counters()->openNow, 0);
}

// Rows pair a port name with the exact error that the real libserialport driver must publish.
void TestScale::libserialportErrors_data() {
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("error");

    // Static, so the pseudo-terminal and the temporary directory outlive this data function and
    // their paths still exist when the test function runs each row.
    static PseudoTerminal pty;
    static QTemporaryDir dir;
    const QString regularFile = dir.filePath(QStringLiteral("not-a-port"));
    // Creates an empty regular file; the file stays in the directory after the QFile closes it at
    // the end of this function.
    QFile file(regularFile);
    QVERIFY(file.open(QIODevice::WriteOnly));

    // The port that failed is named, in Thai, with the system's words after it when it gave any.
    const QString missing = QStringLiteral("เปิดพอร์ตเครื่องชั่ง %1 ไม่สำเร็จ: "
                                           "ไม่พบไฟล์ โฟลเดอร์ หรืออุปกรณ์ (No such file or directory)");
    // An empty name gets a message of its own, with no port name and no system words.
    QTest::newRow("empty name") << QString() << QStringLiteral("กรุณาเลือกพอร์ตเครื่องชั่ง");
    QTest::newRow("unplugged or stale name")
        << QStringLiteral("/dev/ttyUSB-vantoro-gone")
        << missing.arg(QStringLiteral("/dev/ttyUSB-vantoro-gone"));
    // The pseudo-terminal's path is expected to fail with the same no-such-file text as a missing
    // device.
    QTest::newRow("pseudo-terminal") << pty.slavePath() << missing.arg(pty.slavePath());
    // Here the expected text ends after the port name, with no system words.
    QTest::newRow("a file that is not a serial port")
        << regularFile << QStringLiteral("เปิดพอร์ตเครื่องชั่ง %1 ไม่สำเร็จ").arg(regularFile);
}

void TestScale::libserialportErrors() {
    QFETCH(QString, portName);
    QFETCH(QString, error);

    ScaleSettings settings = serialSettings(portName);
    // Disabled, so the controller waits for the explicit connect below.
    settings.enabled = false;
    ControllerFixture fixture(std::make_shared<LibSerialPortDriver>(), settings);
    ScaleController& controller = fixture.controller;
    // The awaited connect returns with connecting still true; the open and its failure come later.
    await(controller.connect());
    QVERIFY(controller.state().connecting);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.state().connecting, 2000);
    QVERIFY(!controller.state().connected);
    QCOMPARE(controller.state().error, std::optional<QString>(error));
    // A failed open publishes no reading.
    QVERIFY(!controller.state().reading.has_value());
}

// Expected sequence: the simulator starts 0.091 above the set weight and falls 0.013 per tick. It
// reaches 1.000 on the eighth reading, which is marked stable, as are the readings after it.
void TestScale::simulatorSequence() {
    SerialScaleService service(std::make_shared<PtySerialPortDriver>(), kFastTimings);
    StreamRecorder recorder(service.connect(simulatorSettings(1.0)));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.readings.size() >= 10, 2000);
    // Disconnected before comparing, so the list stops growing.
    await(service.disconnect());
    const QStringList expected{"1.091 kg", "1.078 kg", "1.065 kg",    "1.052 kg",    "1.039 kg",
                               "1.026 kg", "1.013 kg", "1.000 kg ST", "1.000 kg ST", "1.000 kg ST"};
    QCOMPARE(recorder.readings.mid(0, 10), expected);

    // Once disconnected it stays quiet.
    const qsizetype count = recorder.readings.size();
    // Waits for three ticks of another simulator; had this one kept running, it would have added
    // readings meanwhile.
    letSimulatorIntervalsPass();
    QCOMPARE(recorder.readings.size(), count);
}

void TestScale::simulatorRestartsOnConnect() {
    ScaleSettings settings = simulatorSettings(2.5);
    // Grams, to show the unit comes from the settings.
    settings.unit = ScaleWeightUnit::g;
    SerialScaleService service(std::make_shared<PtySerialPortDriver>(), kFastTimings);
    StreamRecorder recorder(service.connect(settings));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.readings.size() >= 9, 2000);
    // By the ninth reading the sequence has settled and is stable.
    QVERIFY(recorder.readings.last().endsWith(QStringLiteral(" ST")));

    // Every call gives the same output, so this listener hears the new sequence from its start.
    QCOMPARE(service.connect(settings), service.connect(settings));
    recorder.readings.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.readings.isEmpty(), 2000);
    // The new sequence starts over at 2.5 + 0.091 = 2.591 g, not at the settled 2.500.
    QCOMPARE(recorder.readings.first(), QStringLiteral("2.591 g"));
    await(service.disconnect());
}

void TestScale::simulatorRefusesNonFiniteWeight_data() {
    QTest::addColumn<double>("weight");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
}

void TestScale::simulatorRefusesNonFiniteWeight() {
    QFETCH(double, weight);
    // A non-finite simulated weight must end in an error with no reading, even after several
    // intervals.
    ControllerFixture fixture(std::make_shared<PtySerialPortDriver>(), simulatorSettings(weight));
    ScaleController& controller = fixture.controller;
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().error.has_value(), 2000);
    QCOMPARE(*controller.state().error, QStringLiteral("น้ำหนักจำลองไม่ถูกต้อง"));
    letSimulatorIntervalsPass();
    QVERIFY(!controller.state().reading.has_value());
    QVERIFY(!controller.state().connected);
    QVERIFY(!controller.state().connecting);
}

void TestScale::controllerConnectsAtOnceOnlyWhenEnabled() {
    ScaleSettings disabled = simulatorSettings(1.0);
    disabled.enabled = false;
    ControllerFixture idle(std::make_shared<PtySerialPortDriver>(), disabled);
    // Two fixtures side by side: the disabled one must stay idle while the enabled one connects by
    // itself.
    ControllerFixture enabled(std::make_shared<PtySerialPortDriver>(), simulatorSettings(3.0));
    // Right after construction the enabled controller is not yet connecting; that starts in a
    // later turn of the event loop.
    QVERIFY(!enabled.controller.state().connecting);
    QTRY_VERIFY_WITH_TIMEOUT(enabled.controller.state().connected, 2000);
    QVERIFY(!idle.controller.state().connecting);
    QVERIFY(!idle.controller.state().connected);
    QVERIFY(!idle.controller.state().reading.has_value());
}

void TestScale::disconnectKeepsReadingAndError() {
    // Starts from a running simulator, so there is a live reading to keep.
    ControllerFixture fixture(std::make_shared<PtySerialPortDriver>(), simulatorSettings(1.0));
    ScaleController& controller = fixture.controller;
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().connected, 2000);

    // A new connect starts over but keeps the last reading; its failure keeps it too.
    QVERIFY(controller.state().liveReading().has_value());
    // An empty port name makes the next connect fail, as in the "empty name" row.
    fixture.settings = serialSettings(QString());
    await(controller.connect());
    // Right after the awaited connect the controller is connecting again and has dropped connected
    // and the live reading, yet still holds the last reading.
    QVERIFY(controller.state().connecting);
    QVERIFY(!controller.state().connected);
    QVERIFY(controller.state().reading.has_value());
    QVERIFY(!controller.state().liveReading());
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().error.has_value(), 2000);
    QCOMPARE(*controller.state().error, QStringLiteral("กรุณาเลือกพอร์ตเครื่องชั่ง"));

    // The disconnect clears connected and connecting but leaves both the error and the reading.
    await(controller.disconnect());
    QVERIFY(!controller.state().connected);
    QVERIFY(!controller.state().connecting);
    QCOMPARE(*controller.state().error, QStringLiteral("กรุณาเลือกพอร์ตเครื่องชั่ง"));
    QVERIFY(controller.state().reading.has_value());

    // After the disconnect nothing more arrives.
    const auto lastReading = controller.state().reading->measuredAt;
    // An unchanged time stamp after several intervals shows that no newer reading arrived.
    letSimulatorIntervalsPass();
    QCOMPARE(controller.state().reading->measuredAt, lastReading);
}

void TestScale::refreshPortsClearsError() {
    ScaleSettings settings = serialSettings(QString());
    // Enabled with an empty port name, so the automatic connect fails and sets an error first.
    ControllerFixture fixture(std::make_shared<PtySerialPortDriver>(), settings);
    ScaleController& controller = fixture.controller;
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().error.has_value(), 2000);

    fixture.ports = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")};
    QSignalSpy changes(&controller, &ScaleController::stateChanged);
    // A refresh emits stateChanged exactly once, clears the error and takes the new list from the
    // ports callback.
    controller.refreshPorts();
    QCOMPARE(changes.size(), 1);
    QVERIFY(!controller.state().error.has_value());
    QCOMPARE(controller.state().availablePorts, fixture.ports);
}

void TestScale::containerEntries() {
    IsolatedHome home;
    AppSettings settings;
    settings.scaleSettings = simulatorSettings(4.0);
    // The container is built from fixed entries: a memory settings repository and initial settings
    // that select the simulator.
    auto container = std::make_unique<AppContainer>(FixedEntries{
        .settingsRepository = std::make_shared<MemorySettingsRepository>(),
        .initialSettings = settings,
    });
    ScaleController& controller = container->scaleController();
    // Each accessor returns the same object on every call.
    QCOMPARE(&container->scaleController(), &controller);
    QCOMPARE(&container->scaleService(), &container->scaleService());
    // The program's simulator ticks every 350 ms.
    QTRY_VERIFY_WITH_TIMEOUT(controller.state().connected, 3000);
    // The container's own simulator also starts at the set weight plus 0.091.
    QCOMPARE(controller.state().reading->format(3), QStringLiteral("4.091 kg"));
    // Disposal stops the connection and frees the controller and the service; the disconnects it
    // started hear of the closed port in a later turn, so whatever they would do to the freed
    // objects happens within this test (and under the sanitizers, fails it).
    const QPointer<QObject> service = dynamic_cast<QObject*>(&container->scaleService());
    // A QPointer becomes null when its object is destroyed, which shows whether the reset freed
    // both.
    const QPointer<QObject> controllerObject = &controller;
    QVERIFY(service);
    container.reset();
    QVERIFY(!controllerObject);
    QVERIFY(!service);
    // Posted after what the disposal posted, so it runs after all of it.
    bool drained = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&drained] { drained = true; }, Qt::QueuedConnection);
    // QTRY_VERIFY keeps the event loop turning until the queued lambda has run.
    QTRY_VERIFY(drained);
}

// QTEST_MAIN creates the application object that the event loop and the QTRY macros need, then
// runs every slot.
QTEST_MAIN(TestScale)
#include "tst_scale.moc"
