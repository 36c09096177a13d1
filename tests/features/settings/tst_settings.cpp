/*
 * Tests the settings record's JSON reading and writing, the repository that keeps it under one key
 * of a JSON preference file, and the controller that applies changes and saves them. Fixtures
 * build either the real file-backed store in a temporary folder or a store whose file path lies
 * under a regular file, so every write to it fails. The controller's hand-over callback is
 * recorded, so tests can count how often it ran. Coroutine tasks are run to completion with
 * await(). Each *_data table feeds the slot of the same name one row at a time.
 */
#include "support/test_support.h"

#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/preferences/json_file_preference_store.h"
#include "features/settings/data/shared_preferences_settings_repository.h"
#include "features/settings/presentation/settings_controller.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "settings_fixtures.h"

#include <functional>

namespace {

// Repository stub whose load gives default settings and whose save ends in a FileSystemError with
// the text "disk full". The unreachable co_return makes save a coroutine, so the error is
// delivered through the returned task.
class FailingRepository : public SettingsRepository {
public:
    QCoro::Task<AppSettings> load() override { co_return AppSettings{}; }
    QCoro::Task<AppSettings> save(AppSettings) override {
        throw FileSystemError(QStringLiteral("disk full"));
        co_return AppSettings{};
    }
};

// The real file-backed store in a temporary folder, and a settings controller on it.
struct StoreFixture {
    // Declared first, so it exists before the store opens a file in it and is destroyed after
    // every member below it.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store;
    std::shared_ptr<AppLogger> logger;
    std::shared_ptr<SharedPreferencesSettingsRepository> repository;
    // Each settings value the controller's hand-over callback received, in call order.
    QList<AppSettings> handedOver;
    // Counts only Error-level log entries; entries at other levels are ignored.
    int errorEntries = 0;

    StoreFixture() {
        // The same prefs.json path that filePath() returns, so tests can read the file's raw
        // bytes.
        store = await(JsonFilePreferenceStore::open(dir.filePath(QStringLiteral("prefs.json"))));
        logger =
            std::make_shared<AppLogger>(LogOutput::Console, [this](LogLevel level, const QString&) {
                errorEntries += level == LogLevel::Error ? 1 : 0;
            });
        repository = std::make_shared<SharedPreferencesSettingsRepository>(store, logger);
    }

    // The callback captures this, so the fixture must outlive the controller. Each test declares
    // the controller after its fixture, so the controller is destroyed first.
    std::unique_ptr<SettingsController> controller(AppSettings initial = {}) {
        return std::make_unique<SettingsController>(
            std::move(initial), repository, [this](AppSettings settings) -> QCoro::Task<> {
                // The outer lambda is not itself a coroutine, so the append happens during the
                // call. The returned task comes from an immediately invoked coroutine lambda and
                // is already finished.
                handedOver.append(settings);
                return []() -> QCoro::Task<> { co_return; }();
            });
    }

    QString storedText() const {
        // An absent key gives a null QString, which is why the tests compare against QString()
        // when nothing was stored.
        return store->readText(QString::fromLatin1(kAppSettingsKey)).value_or(QString());
    }

    QString filePath() const { return dir.filePath(QStringLiteral("prefs.json")); }
    // The dated copies kept beside the file.
    QStringList keptCopies() const {
        // Matches the name pattern only, so any other files in the folder are not counted.
        return QDir(dir.path()).entryList({QStringLiteral("prefs.unreadable-*.json")}, QDir::Files);
    }
};

// A store whose file cannot be written, also for root: its folder is a file.
struct UnwritableStore {
    QTemporaryDir dir;
    QString filePath;
    std::shared_ptr<JsonFilePreferenceStore> store;
    std::shared_ptr<SharedPreferencesSettingsRepository> repository;

    UnwritableStore() {
        // A regular file stands where the store's folder should be. Creating or writing prefs.json
        // under it fails whatever the permission bits, so the failure also happens when running as
        // root.
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("x");
        }
        filePath = blocker + QStringLiteral("/prefs.json");
        // Opening does not fail here; the failure appears only when something is written, which is
        // what the tests below rely on.
        store = await(JsonFilePreferenceStore::open(filePath));
        // Silent logger, because these tests read failures from the controller's signals, not from
        // log entries.
        repository = std::make_shared<SharedPreferencesSettingsRepository>(
            store, std::make_shared<AppLogger>(LogOutput::Silent));
    }
};

// An unopenable or missing file reads as an empty byte array.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 0777 mask keeps only the permission bits, dropping the file-type bits. A failed stat gives
// 0, so a missing file never matches 0600.
unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// The member at a dotted path ("scaleSettings.baudRate").
Json& memberAt(Json& record, const QString& path) {
    // For "scaleSettings.baudRate" the loop indexes record["scaleSettings"], then ["baudRate"].
    // The returned reference lets callers overwrite that member in place.
    Json* member = &record;
    for (const QString& key : path.split(u'.')) {
        member = &(*member)[key.toStdString()];
    }
    return *member;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void defaultsAreWrittenInDeclarationOrder() {
        // A compact string comparison is sensitive to member order, so both writing the defaults
        // and reading an empty object must produce the members in the fixture's order.
        QCOMPARE(dumpCompact(AppSettings{}.toJson()), kDefaultSettingsJson);
        QCOMPARE(dumpCompact(AppSettings::fromJson(Json::object()).toJson()), kDefaultSettingsJson);
    }

    void everyFieldSurvivesARoundTrip() {
        const AppSettings changed = everyFieldChanged();
        const QString written = dumpCompact(changed.toJson());
        QCOMPARE(dumpCompact(AppSettings::fromJson(parseJson(written)).toJson()), written);
        // Guards against a round trip that passes only because every field fell back to its
        // default.
        QVERIFY(written != kDefaultSettingsJson);
        QCOMPARE(changed.scaleSettings.simulatedWeight, 2.5);
        QCOMPARE(changed.compressionSettings.hardware, CompressionHardware::videoToolbox);
    }

    // Check is a predicate on the read settings. Failing rows carry an empty Check that reading()
    // never calls.
    void reading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<Check>("check");
        QTest::newRow("empty object: defaults") << "{}" << false << Check([](const AppSettings& s) {
            return s.applicationName == "Vantoro" && s.stationName == "Packing-01" &&
                   s.cameraFps == 30 && s.scaleSettings.baudRate == 9600;
        });
        // Only the exact-case name is replaced by the current default; the next row shows that a
        // differently cased name is kept as it is.
        QTest::newRow("earlier program name")
            << R"({"applicationName":"Kelmora"})" << false
            << Check([](const AppSettings& s) { return s.applicationName == "Vantoro"; });
        QTest::newRow("earlier name in other case stays")
            << R"({"applicationName":"kelmora"})" << false
            << Check([](const AppSettings& s) { return s.applicationName == "kelmora"; });
        QTest::newRow("null name")
            << R"({"applicationName":null})" << false
            << Check([](const AppSettings& s) { return s.applicationName == "Vantoro"; });
        // "Dark" matches no enumerator, so reading falls back to system. The repository's load
        // resets and reports the same value in the table further down.
        QTest::newRow("enumeration name in other case")
            << R"({"themeMode":"Dark"})" << false << Check([](const AppSettings& s) {
                   return s.themeMode == AppThemeModePreference::system;
               });
        // AppSettings::fromJson accepts 3 as veryHigh here, while the repository's load resets it
        // and names the field (the "enumeration given its index" row below).
        QTest::newRow("enumeration as its index")
            << R"({"cameraResolution":3})" << false << Check([](const AppSettings& s) {
                   return s.cameraResolution == CameraResolution::veryHigh;
               });
        // Values this build does not know fall back to the field's default, both at the top level
        // and inside the nested compression record.
        QTest::newRow("enumeration from a newer version")
            << R"({"previewAspectRatio":"cinema21x9","compressionSettings":{"preset":"placebo"}})"
            << false << Check([](const AppSettings& s) {
                   return s.previewAspectRatio == PreviewAspectRatio::landscape16x9 &&
                          s.compressionSettings.preset == CompressionPreset::medium;
               });
        QTest::newRow("unknown member ignored")
            << R"({"futureSwitch":true,"cameraFps":25})" << false
            << Check([](const AppSettings& s) { return s.cameraFps == 25; });
        // A whole number is accepted for a real field: 2 reads as 2.0.
        QTest::newRow("whole simulated weight")
            << R"({"scaleSettings":{"simulatedWeight":2}})" << false
            << Check([](const AppSettings& s) { return s.scaleSettings.simulatedWeight == 2.0; });
        // A null nested record takes every nested default, not a read failure.
        QTest::newRow("scale record missing: its defaults")
            << R"({"scaleSettings":null})" << false << Check([](const AppSettings& s) {
                   const ScaleSettings& k = s.scaleSettings;
                   return !k.enabled && k.connectionType == ScaleConnectionType::serial &&
                          k.portName.isEmpty() && k.baudRate == 9600 && k.dataBits == 8 &&
                          k.stopBits == 1 && k.unit == ScaleWeightUnit::kg &&
                          k.decimalPlaces == 3 && k.simulatedWeight == 1.0;
               });
        // Rows from here on must throw FormatError. Integers accept no real or digit text, text
        // fields accept no number, and switches accept no text.
        QTest::newRow("real for an integer") << R"({"cameraFps":30.0})" << true << Check();
        QTest::newRow("digits as text for an integer")
            << R"({"cameraFps":"30"})" << true << Check();
        QTest::newRow("number for a text") << R"({"shopName":5})" << true << Check();
        QTest::newRow("text for a switch") << R"({"recordAudio":"yes"})" << true << Check();
        QTest::newRow("scale record as a list") << R"({"scaleSettings":[]})" << true << Check();
        QTest::newRow("huge number") << R"({"maximumRecordingSeconds":1e300})" << true << Check();
        // 18446744073709551615 is 2^64−1, one more than fits in a signed 64-bit integer.
        QTest::newRow("beyond 64 bits")
            << R"({"videoAutoDeleteRetentionDays":18446744073709551615})" << true << Check();
        QTest::newRow("not an object") << R"([1,2])" << true << Check();
    }

    void reading() {
        QFETCH(QString, json);
        QFETCH(bool, fails);
        QFETCH(Check, check);
        if (fails) {
            // A failing row must throw specifically FormatError; any other exception fails the
            // test.
            QVERIFY_THROWS_EXCEPTION(FormatError, AppSettings::fromJson(parseJson(json)));
        } else {
            QVERIFY(check(AppSettings::fromJson(parseJson(json))));
        }
    }

    void copyWithKeepsWhatItMayNotChange() {
        const AppSettings stored = everyFieldChanged();
        // Only shopName and themeMode are given. applicationName, languageCode and
        // googleOAuthClientId must come through from the stored record unchanged.
        const AppSettings copy = stored.copyWith(
            {.shopName = QStringLiteral("B"), .themeMode = AppThemeModePreference::light});
        QCOMPARE(copy.applicationName, QStringLiteral("ร้าน A"));
        QCOMPARE(copy.languageCode, QStringLiteral("en"));
        QCOMPARE(copy.googleOAuthClientId, QStringLiteral("client-1"));
        QCOMPARE(copy.shopName, QStringLiteral("B"));
        QCOMPARE(copy.stationName, stored.stationName);

        // dataBits and stopBits are left out of the initializer, so they must keep the stored
        // values, 7 and 2, from everyFieldChanged.
        const ScaleSettings scale = stored.scaleSettings.copyWith({
            .enabled = false,
            .connectionType = ScaleConnectionType::serial,
            .portName = QStringLiteral("/dev/ttyS1"),
            .baudRate = 4800,
            .unit = ScaleWeightUnit::g,
            .decimalPlaces = 0,
            .simulatedWeight = 9.0,
        });
        QCOMPARE(scale.dataBits, qint64(7));
        QCOMPARE(scale.stopBits, qint64(2));
        QCOMPARE(scale.baudRate, qint64(4800));
    }

    void labelsOfTheCameraChoices() {
        QCOMPARE(cameraResolutionInfo(CameraResolution::veryHigh).label,
                 QStringLiteral("1920×1080"));
        QCOMPARE(cameraResolutionInfo(CameraResolution::low).description,
                 QStringLiteral("ประหยัดพื้นที่"));
        // The max choice carries no fixed width.
        QVERIFY(!cameraResolutionInfo(CameraResolution::max).width);
        // 9 / 16 = 0.5625. The source ratio has no numeric value and uses a label instead.
        QCOMPARE(*previewAspectRatioValue(PreviewAspectRatio::portrait9x16), 0.5625);
        QCOMPARE(*previewAspectRatioValue(PreviewAspectRatio::landscape16x9), 16.0 / 9.0);
        QVERIFY(!previewAspectRatioValue(PreviewAspectRatio::source));
        QCOMPARE(previewAspectRatioLabel(PreviewAspectRatio::source), QStringLiteral("ตามกล้อง"));
    }

    void loadingStoredSettings_data() {
        // A null QString means nothing is written under the key. An empty QString would be written
        // as text.
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<QString>("expectedShop");
        QTest::addColumn<int>("errorEntries");
        QTest::newRow("nothing stored") << QString() << "" << 0;
        QTest::newRow("valid") << R"({"shopName":"ร้านดี"})"
                               << "ร้านดี" << 0;
        QTest::newRow("a list") << "[1]"
                                << "" << 1;
        QTest::newRow("not JSON") << "not json"
                                  << "" << 1;
        // The other fields keep their values.
        QTest::newRow("one member of the wrong type") << R"({"shopName":"x","cameraFps":"30"})"
                                                      << "x" << 1;
    }

    void loadingStoredSettings() {
        QFETCH(QString, stored);
        QFETCH(QString, expectedShop);
        QFETCH(int, errorEntries);
        StoreFixture f;
        if (!stored.isNull()) {
            // Writing through the store puts the text under the key as the file would hold it,
            // before the repository reads it.
            await(f.store->writeText(QString::fromLatin1(kAppSettingsKey), stored));
        }
        const AppSettings loaded = await(f.repository->load());
        QCOMPARE(loaded.shopName, expectedShop);
        // A whole-record failure and a single wrong-typed member each log exactly one error.
        QCOMPARE(f.errorEntries, errorEntries);
        // Unreadable text stays until the next save replaces it.
        QCOMPARE(f.storedText(), stored.isNull() ? QString() : stored);
    }

    void settersHandOverToTheAutomaticDeletion_data() {
        QTest::addColumn<std::function<QCoro::Task<>(SettingsController&)>>("set");
        QTest::addColumn<bool>("handsOver");
        using Set = std::function<QCoro::Task<>(SettingsController&)>;
        // Of the seven setters, only the general-settings and compression setters must not call
        // the hand-over callback.
        QTest::newRow("general") << Set([](SettingsController& c) {
            return c.setGeneralSettings({.shopName = QStringLiteral("A")});
        }) << false;
        QTest::newRow("theme") << Set([](SettingsController& c) {
            return c.setThemeMode(AppThemeModePreference::dark);
        }) << true;
        QTest::newRow("camera") << Set([](SettingsController& c) {
            return c.setCameraSettings({.cameraFps = 25});
        }) << true;
        QTest::newRow("folder") << Set([](SettingsController& c) {
            return c.setStorageFolder(QStringLiteral("/x"));
        }) << true;
        QTest::newRow("scale") << Set([](SettingsController& c) {
            return c.setScaleSettings(ScaleSettings{});
        }) << true;
        QTest::newRow("compression") << Set([](SettingsController& c) {
            return c.setCompressionSettings(CompressionSettings{});
        }) << false;
        QTest::newRow("automatic deletion") << Set([](SettingsController& c) {
            return c.setVideoAutoDeleteSettings({.enabled = true});
        }) << true;
    }

    void settersHandOverToTheAutomaticDeletion() {
        QFETCH(std::function<QCoro::Task<>(SettingsController&)>, set);
        QFETCH(bool, handsOver);
        StoreFixture f;
        auto controller = f.controller();
        QSignalSpy published(controller.get(), &StateNotifierBase::stateChanged);
        // The setter runs on a fresh controller, so exactly one stateChanged per call is expected.
        await(set(*controller));
        QCOMPARE(published.count(), 1);
        QCOMPARE(f.handedOver.size(), handsOver ? 1 : 0);
        // The stored text must equal the new state's JSON, showing that each setter saves the
        // whole record, not only its own fields.
        QCOMPARE(f.storedText(), dumpCompact(controller->state().toJson()));
    }

    void generalSettingsAreTrimmedButTheFolderIsNot() {
        StoreFixture f;
        auto controller = f.controller();
        // Shop and station names are trimmed; a name that is only spaces becomes empty.
        await(controller->setGeneralSettings(
            {.shopName = QStringLiteral("  ร้าน A  "), .stationName = QStringLiteral("   ")}));
        QCOMPARE(controller->state().shopName, QStringLiteral("ร้าน A"));
        QCOMPARE(controller->state().stationName, QString());
        // The folder path keeps its surrounding spaces, and saving it must not undo the trimmed
        // shop name.
        await(controller->setStorageFolder(QStringLiteral("  /data/videos  ")));
        const AppSettings stored = AppSettings::fromJson(parseJson(f.storedText()));
        QCOMPARE(stored.storageFolder, QStringLiteral("  /data/videos  "));
        QCOMPARE(stored.shopName, QStringLiteral("ร้าน A"));
    }

    void cameraIdAloneChangesNothingElse() {
        StoreFixture f;
        const AppSettings before = everyFieldChanged();
        auto controller = f.controller(before);
        // A camera change carrying only the device id must leave every other field as it was,
        // checked by comparing the full JSON.
        await(controller->setCameraSettings({.cameraDeviceId = QStringLiteral("c1")}));
        AppSettings expected = before;
        expected.cameraDeviceId = QStringLiteral("c1");
        QCOMPARE(dumpCompact(controller->state().toJson()), dumpCompact(expected.toJson()));
    }

    void settersCalledTogetherBothStay() {
        StoreFixture f;
        auto controller = f.controller();
        // Both setter tasks are started before either is awaited. The stored record must hold both
        // changes, so the second save cannot be built from a state that lacks the first.
        auto theme = controller->setThemeMode(AppThemeModePreference::dark);
        ScaleSettings scale;
        scale.enabled = true;
        auto scaleChange = controller->setScaleSettings(scale);
        await(std::move(theme));
        await(std::move(scaleChange));
        const AppSettings stored = AppSettings::fromJson(parseJson(f.storedText()));
        QCOMPARE(stored.themeMode, AppThemeModePreference::dark);
        QVERIFY(stored.scaleSettings.enabled);
    }

    // What the program uses is what is stored: a failed save puts the stored record back.
    void failedSaveGoesBackToTheStoredSettings() {
        AppSettings stored;
        stored.shopName = QStringLiteral("ร้าน A");
        // An empty hand-over callback is passed; no setter used here relies on it.
        SettingsController controller(stored, std::make_shared<FailingRepository>(), {});
        QSignalSpy failed(&controller, &SettingsController::saveFailed);
        QSignalSpy restored(&controller, &SettingsController::storedSettingsRestored);
        const auto failure =
            failureOf(controller.setGeneralSettings({.shopName = QStringLiteral("ร้าน B")}));
        QVERIFY(failure);
        // The error class name in the text comes from errorText's formatting of the thrown
        // FileSystemError.
        QCOMPARE(errorText(failure), QStringLiteral("FileSystemException: disk full"));
        QCOMPARE(controller.state().shopName, QStringLiteral("ร้าน A"));
        QCOMPARE(restored.count(), 1);
        QCOMPARE(failed.count(), 1);
        // The saveFailed notice is the error message, a newline, then the fixed text about
        // restoring the stored settings.
        QCOMPARE(failed.at(0).at(0).toString(),
                 QStringLiteral("disk full\n") + QString::fromUtf8(kSettingsRestoredText));
    }

    // The real store on a file that cannot be written: the notice names the file and says what
    // to do; the store serves the stored record, not the unsaved one.
    void failedWriteIsToldAndTheStoredValueComesBack() {
        UnwritableStore u;
        AppSettings stored;
        stored.stationName = QStringLiteral("โต๊ะ 1");
        SettingsController controller(stored, u.repository, {});
        QSignalSpy failed(&controller, &SettingsController::saveFailed);
        QSignalSpy restored(&controller, &SettingsController::storedSettingsRestored);
        // The setter's task must end in failure, and the state must go back to the station name it
        // started with.
        QVERIFY(failureOf(controller.setGeneralSettings({.stationName = QStringLiteral("โต๊ะ 9")})));
        QCOMPARE(controller.state().stationName, QStringLiteral("โต๊ะ 1"));
        QCOMPARE(restored.count(), 1);
        QCOMPARE(failed.count(), 1);
        const QString notice = failed.at(0).at(0).toString();
        QVERIFY2(notice.startsWith(QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ: เขียนไฟล์ ") + u.filePath +
                                   QStringLiteral(" ไม่ได้")),
                 qPrintable(notice));
        QVERIFY(notice.contains(QStringLiteral("กรุณาตรวจสอบว่าดิสก์ยังมีที่ว่างและโฟลเดอร์ของไฟล์นี้เขียนได้")));
        QVERIFY(notice.endsWith(QString::fromUtf8(kSettingsRestoredText)));
        // After the failed write, the store does not hold the unsaved record under the key.
        QVERIFY(!u.store->contains(QString::fromLatin1(kAppSettingsKey)));
    }

    // Saves on their way together: the first failure leaves the later change to its own
    // outcome; the last one's failure brings the stored record back.
    void overlappingFailedSavesGoBackOnce() {
        UnwritableStore u;
        SettingsController controller(AppSettings{}, u.repository, {});
        QSignalSpy failed(&controller, &SettingsController::saveFailed);
        QSignalSpy restored(&controller, &SettingsController::storedSettingsRestored);
        // Both saves are started before either completes, so the second change is made on top of
        // the first.
        auto first = controller.setGeneralSettings({.shopName = QStringLiteral("A")});
        auto second = controller.setGeneralSettings({.shopName = QStringLiteral("AB")});
        QVERIFY(failureOf(std::move(first)));
        QVERIFY(failureOf(std::move(second)));
        // Had the first put the stored record back, the second's change would have gone with it.
        QCOMPARE(restored.count(), 1);
        // Every failed save still gets its own notice, even though only one restore happens.
        QCOMPARE(failed.count(), 2);
        // The stored record was the default one, so the shop name goes back to empty.
        QCOMPARE(controller.state().shopName, QString());
    }

    // One member that cannot be read takes its default; every other field keeps its value; the
    // file as it was is kept beside it; the reset fields are named.
    void unreadableFieldsTakeTheirDefaultsAlone_data() {
        // Dotted paths reach into nested records through memberAt. badValue is JSON text parsed
        // into the member's place.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("badValue");
        QTest::newRow("text given a number") << QStringList{"shopName"} << "5";
        QTest::newRow("integer given its digits as text") << QStringList{"cameraFps"} << "\"30\"";
        QTest::newRow("integer given a real") << QStringList{"maximumRecordingSeconds"} << "600.0";
        QTest::newRow("integer beyond 64 bits")
            << QStringList{"videoAutoDeleteRetentionDays"} << "18446744073709551615";
        QTest::newRow("switch given a text") << QStringList{"recordAudio"} << "\"yes\"";
        QTest::newRow("enumeration of no known name") << QStringList{"themeMode"} << "\"Dark\"";
        QTest::newRow("enumeration given its index") << QStringList{"cameraResolution"} << "3";
        QTest::newRow("nested record given a list") << QStringList{"scaleSettings"} << "[]";
        QTest::newRow("nested integer") << QStringList{"scaleSettings.baudRate"} << "\"9600\"";
        QTest::newRow("nested real given a text")
            << QStringList{"scaleSettings.simulatedWeight"} << "\"2.5\"";
        QTest::newRow("nested switch given a number")
            << QStringList{"compressionSettings.removeAudio"} << "1";
        QTest::newRow("nested enumeration")
            << QStringList{"compressionSettings.hardware"} << "\"quantum\"";
        // One bad value, an empty object, is put into both paths.
        QTest::newRow("two fields") << QStringList{"cameraFps", "scaleSettings.portName"} << "{}";
    }

    void unreadableFieldsTakeTheirDefaultsAlone() {
        QFETCH(QStringList, paths);
        QFETCH(QString, badValue);
        StoreFixture f;
        // Starting from every field changed means a field that wrongly fell back to its default
        // would show up in the comparison.
        Json stored = everyFieldChanged().toJson();
        Json expected = stored;
        Json defaults = AppSettings{}.toJson();
        for (const QString& path : paths) {
            memberAt(stored, path) = parseJson(badValue);
            memberAt(expected, path) = memberAt(defaults, path);
        }
        await(f.store->writeText(QString::fromLatin1(kAppSettingsKey), dumpCompact(stored)));
        // Bytes of the file after writing and before loading, which the kept copy must match
        // exactly.
        const QByteArray fileBefore = contentOf(f.filePath());

        const AppSettings loaded = await(f.repository->load());
        QCOMPARE(dumpCompact(loaded.toJson()), dumpCompact(expected));
        const SettingsReadProblem problem = f.repository->readProblem();
        // Only some fields failed, so the whole record is not reported as unreadable.
        QVERIFY(!problem.wholeRecord);
        // The reset fields are reported in the same order as the paths in the row.
        QCOMPARE(problem.resetFields, paths);
        // One error entry per load, even when two fields are reset.
        QCOMPARE(f.errorEntries, 1);

        QCOMPARE(f.keptCopies().size(), 1);
        QCOMPARE(problem.keptCopyPath, f.dir.filePath(f.keptCopies().constFirst()));
        QVERIFY(QRegularExpression(QStringLiteral("^prefs\\.unreadable-\\d{8}-\\d{6}\\.json$"))
                    .match(f.keptCopies().constFirst())
                    .hasMatch());
        QCOMPARE(contentOf(problem.keptCopyPath), fileBefore);
        // The copy is readable and writable by its owner only.
        QCOMPARE(modeOf(problem.keptCopyPath), 0600u);
        // Loading is reading: the stored text stays until a change replaces it.
        QCOMPARE(f.storedText(), dumpCompact(stored));

        // The notice must name each reset field by its screen label and end with where the copy
        // was kept.
        const QString notice = settingsReadNotice(problem);
        QVERIFY(notice.startsWith(QStringLiteral("อ่านการตั้งค่าบางรายการไม่ได้ จึงกลับไปใช้ค่าเริ่มต้น: ")));
        for (const QString& path : paths) {
            QVERIFY2(notice.contains(settingsFieldLabel(path)), qPrintable(path));
        }
        QVERIFY(notice.endsWith(QStringLiteral("ไฟล์เดิมเก็บไว้ที่ ") + problem.keptCopyPath));

        // The next start finds the same file: no second copy.
        await(f.repository->load());
        QCOMPARE(f.keptCopies().size(), 1);
    }

    void fieldLabelsAreTheScreensNames() {
        QCOMPARE(settingsFieldLabel(QStringLiteral("cameraFps")),
                 QStringLiteral("อัตราภาพ (cameraFps)"));
        QCOMPARE(settingsFieldLabel(QStringLiteral("scaleSettings.baudRate")),
                 QStringLiteral("Baud rate (scaleSettings.baudRate)"));
        // Every member of the record has a name of its own.
        QStringList unnamed;
        // Walks the top-level members and one nested level. settingsFieldLabel returns the path
        // unchanged when it has no label, which is how unnamed members are found.
        const Json record = AppSettings{}.toJson();
        for (const auto& [key, value] : record.items()) {
            QStringList paths{fromStd(key)};
            if (value.is_object()) {
                for (const auto& [inner, innerValue] : value.items()) {
                    paths.append(fromStd(key) + u'.' + fromStd(inner));
                }
            }
            for (const QString& path : paths) {
                if (settingsFieldLabel(path) == path) {
                    unnamed.append(path);
                }
            }
        }
        QCOMPARE(unnamed, QStringList());
    }

    // A record that cannot be read at all: the defaults, the file kept beside, and no automatic
    // change writes the defaults over it; the user's first change does.
    void unreadableRecordIsNotOverwrittenByAutomaticChanges_data() {
        QTest::addColumn<QString>("stored"); // empty: an integer under the key
        // Truncated JSON: the text stops inside a string.
        QTest::newRow("not JSON") << "{\"cameraFps\":30,\"shopName\":\"ร้าน";
        QTest::newRow("a list") << "[1,2]";
        // An empty QString here tells the slot to store an integer instead of text.
        QTest::newRow("an integer in the key's place") << QString();
    }

    void unreadableRecordIsNotOverwrittenByAutomaticChanges() {
        QFETCH(QString, stored);
        StoreFixture f;
        const QString key = QString::fromLatin1(kAppSettingsKey);
        if (stored.isEmpty()) {
            // An integer where text is expected under the key is also treated as an unreadable
            // whole record.
            await(f.store->writeInteger(key, 7));
        } else {
            await(f.store->writeText(key, stored));
        }
        const QByteArray fileBefore = contentOf(f.filePath());
        const AppSettings loaded = await(f.repository->load());
        // A wholly unreadable record loads as exactly the defaults.
        QCOMPARE(dumpCompact(loaded.toJson()), kDefaultSettingsJson);
        const SettingsReadProblem problem = f.repository->readProblem();
        QVERIFY(problem.wholeRecord);
        QCOMPARE(f.keptCopies().size(), 1);
        QCOMPARE(contentOf(problem.keptCopyPath), fileBefore);
        QCOMPARE(modeOf(problem.keptCopyPath), 0600u);
        QCOMPARE(settingsReadNotice(problem),
                 QStringLiteral("อ่านการตั้งค่าที่บันทึกไว้ไม่ได้ทั้งชุด จึงใช้ค่าเริ่มต้นทุกรายการ "
                                "ค่าเดิมจะไม่ถูกเขียนทับจนกว่าจะแก้ไขการตั้งค่าเอง "
                                "กรุณาตรวจสอบการตั้งค่าทุกแท็บ ไฟล์เดิมเก็บไว้ที่ ") +
                     problem.keptCopyPath);

        // The controller starts from the defaults that load produced and must report that it holds
        // an unreadable record.
        auto controller = f.controller(loaded);
        QVERIFY(controller->holdsUnreadableRecord());
        // What the camera session does when it finds its camera.
        await(controller->setCameraSettings({.cameraDeviceId = QStringLiteral("cam-2")},
                                            SettingsChangeOrigin::automatic));
        // An automatic change still updates the state and calls the hand-over callback once, but
        // it must leave the file byte for byte as it was.
        QCOMPARE(controller->state().cameraDeviceId, QStringLiteral("cam-2"));
        QCOMPARE(f.handedOver.size(), 1);
        QCOMPARE(contentOf(f.filePath()), fileBefore);

        // The user's change writes the whole record, the automatic change with it.
        await(controller->setThemeMode(AppThemeModePreference::dark));
        // The first change made by the user saves the whole record and clears the unreadable
        // state.
        QVERIFY(!controller->holdsUnreadableRecord());
        const AppSettings now = AppSettings::fromJson(parseJson(f.storedText()));
        QCOMPARE(now.themeMode, AppThemeModePreference::dark);
        // The earlier automatic change is kept in memory, so it is written along with the user's
        // change.
        QCOMPARE(now.cameraDeviceId, QStringLiteral("cam-2"));
        await(controller->setCameraSettings({.cameraDeviceId = QStringLiteral("cam-3")},
                                            SettingsChangeOrigin::automatic));
        // After the user's save, automatic changes are saved too.
        QCOMPARE(AppSettings::fromJson(parseJson(f.storedText())).cameraDeviceId,
                 QStringLiteral("cam-3"));
        // The copy stays.
        QCOMPARE(contentOf(problem.keptCopyPath), fileBefore);
    }

    // A readable record is saved on every change, automatic ones too.
    void automaticChangesOfAReadableRecordAreSaved() {
        StoreFixture f;
        await(f.store->writeText(QString::fromLatin1(kAppSettingsKey), QStringLiteral("{}")));
        // "{}" is readable and gives the defaults, so loading it makes no kept copy and does not
        // mark the record as unreadable.
        auto controller = f.controller(await(f.repository->load()));
        QVERIFY(!controller->holdsUnreadableRecord());
        QVERIFY(f.keptCopies().isEmpty());
        await(controller->setCameraSettings({.cameraDeviceId = QStringLiteral("cam-2")},
                                            SettingsChangeOrigin::automatic));
        QCOMPARE(AppSettings::fromJson(parseJson(f.storedText())).cameraDeviceId,
                 QStringLiteral("cam-2"));
    }
};

// Generates main with a QCoreApplication, so the tests run without a GUI. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
