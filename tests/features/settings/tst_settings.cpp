#include "support/test_support.h"

#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/preferences/json_file_preference_store.h"
#include "features/settings/data/shared_preferences_settings_repository.h"
#include "features/settings/presentation/settings_controller.h"

#include <QTemporaryDir>

#include "settings_fixtures.h"

#include <functional>

namespace {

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
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store;
    std::shared_ptr<AppLogger> logger;
    std::shared_ptr<SharedPreferencesSettingsRepository> repository;
    QList<AppSettings> handedOver;
    int errorEntries = 0;

    StoreFixture() {
        store = await(JsonFilePreferenceStore::open(dir.filePath(QStringLiteral("prefs.json"))));
        logger =
            std::make_shared<AppLogger>(LogOutput::Console, [this](LogLevel level, const QString&) {
                errorEntries += level == LogLevel::Error ? 1 : 0;
            });
        repository = std::make_shared<SharedPreferencesSettingsRepository>(store, logger);
    }

    std::unique_ptr<SettingsController> controller(AppSettings initial = {}) {
        return std::make_unique<SettingsController>(
            std::move(initial), repository, [this](AppSettings settings) -> QCoro::Task<> {
                handedOver.append(settings);
                return []() -> QCoro::Task<> { co_return; }();
            });
    }

    QString storedText() const {
        return store->readText(QString::fromLatin1(kAppSettingsKey)).value_or(QString());
    }
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void defaultsAreWrittenInDeclarationOrder() {
        QCOMPARE(dumpCompact(AppSettings{}.toJson()), kDefaultSettingsJson);
        QCOMPARE(dumpCompact(AppSettings::fromJson(Json::object()).toJson()), kDefaultSettingsJson);
    }

    void everyFieldSurvivesARoundTrip() {
        const AppSettings changed = everyFieldChanged();
        const QString written = dumpCompact(changed.toJson());
        QCOMPARE(dumpCompact(AppSettings::fromJson(parseJson(written)).toJson()), written);
        QVERIFY(written != kDefaultSettingsJson);
        QCOMPARE(changed.scaleSettings.simulatedWeight, 2.5);
        QCOMPARE(changed.compressionSettings.hardware, CompressionHardware::videoToolbox);
    }

    void reading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<Check>("check");
        QTest::newRow("empty object: defaults") << "{}" << false << Check([](const AppSettings& s) {
            return s.applicationName == "Vantoro" && s.stationName == "Packing-01" &&
                   s.cameraFps == 30 && s.scaleSettings.baudRate == 9600;
        });
        QTest::newRow("earlier program name")
            << R"({"applicationName":"Kelmora"})" << false
            << Check([](const AppSettings& s) { return s.applicationName == "Vantoro"; });
        QTest::newRow("earlier name in other case stays")
            << R"({"applicationName":"kelmora"})" << false
            << Check([](const AppSettings& s) { return s.applicationName == "kelmora"; });
        QTest::newRow("null name")
            << R"({"applicationName":null})" << false
            << Check([](const AppSettings& s) { return s.applicationName == "Vantoro"; });
        QTest::newRow("enumeration name in other case")
            << R"({"themeMode":"Dark"})" << false << Check([](const AppSettings& s) {
                   return s.themeMode == AppThemeModePreference::system;
               });
        QTest::newRow("enumeration as its index")
            << R"({"cameraResolution":3})" << false << Check([](const AppSettings& s) {
                   return s.cameraResolution == CameraResolution::veryHigh;
               });
        QTest::newRow("enumeration from a newer version")
            << R"({"previewAspectRatio":"cinema21x9","compressionSettings":{"preset":"placebo"}})"
            << false << Check([](const AppSettings& s) {
                   return s.previewAspectRatio == PreviewAspectRatio::landscape16x9 &&
                          s.compressionSettings.preset == CompressionPreset::medium;
               });
        QTest::newRow("unknown member ignored")
            << R"({"futureSwitch":true,"cameraFps":25})" << false
            << Check([](const AppSettings& s) { return s.cameraFps == 25; });
        QTest::newRow("whole simulated weight")
            << R"({"scaleSettings":{"simulatedWeight":2}})" << false
            << Check([](const AppSettings& s) { return s.scaleSettings.simulatedWeight == 2.0; });
        QTest::newRow("scale record missing: its defaults")
            << R"({"scaleSettings":null})" << false << Check([](const AppSettings& s) {
                   const ScaleSettings& k = s.scaleSettings;
                   return !k.enabled && k.connectionType == ScaleConnectionType::serial &&
                          k.portName.isEmpty() && k.baudRate == 9600 && k.dataBits == 8 &&
                          k.stopBits == 1 && k.unit == ScaleWeightUnit::kg &&
                          k.decimalPlaces == 3 && k.simulatedWeight == 1.0;
               });
        QTest::newRow("real for an integer") << R"({"cameraFps":30.0})" << true << Check();
        QTest::newRow("digits as text for an integer")
            << R"({"cameraFps":"30"})" << true << Check();
        QTest::newRow("number for a text") << R"({"shopName":5})" << true << Check();
        QTest::newRow("text for a switch") << R"({"recordAudio":"yes"})" << true << Check();
        QTest::newRow("scale record as a list") << R"({"scaleSettings":[]})" << true << Check();
        QTest::newRow("huge number") << R"({"maximumRecordingSeconds":1e300})" << true << Check();
        QTest::newRow("beyond 64 bits")
            << R"({"videoAutoDeleteRetentionDays":18446744073709551615})" << true << Check();
        QTest::newRow("not an object") << R"([1,2])" << true << Check();
    }

    void reading() {
        QFETCH(QString, json);
        QFETCH(bool, fails);
        QFETCH(Check, check);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(FormatError, AppSettings::fromJson(parseJson(json)));
        } else {
            QVERIFY(check(AppSettings::fromJson(parseJson(json))));
        }
    }

    void copyWithKeepsWhatItMayNotChange() {
        const AppSettings stored = everyFieldChanged();
        const AppSettings copy = stored.copyWith(
            {.shopName = QStringLiteral("B"), .themeMode = AppThemeModePreference::light});
        QCOMPARE(copy.applicationName, QStringLiteral("ร้าน A"));
        QCOMPARE(copy.languageCode, QStringLiteral("en"));
        QCOMPARE(copy.googleOAuthClientId, QStringLiteral("client-1"));
        QCOMPARE(copy.shopName, QStringLiteral("B"));
        QCOMPARE(copy.stationName, stored.stationName);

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
        QVERIFY(!cameraResolutionInfo(CameraResolution::max).width);
        QCOMPARE(*previewAspectRatioValue(PreviewAspectRatio::portrait9x16), 0.5625);
        QCOMPARE(*previewAspectRatioValue(PreviewAspectRatio::landscape16x9), 16.0 / 9.0);
        QVERIFY(!previewAspectRatioValue(PreviewAspectRatio::source));
        QCOMPARE(previewAspectRatioLabel(PreviewAspectRatio::source), QStringLiteral("ตามกล้อง"));
    }

    void loadingStoredSettings_data() {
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
        QTest::newRow("one member of the wrong type") << R"({"shopName":"x","cameraFps":"30"})"
                                                      << "" << 1;
    }

    void loadingStoredSettings() {
        QFETCH(QString, stored);
        QFETCH(QString, expectedShop);
        QFETCH(int, errorEntries);
        StoreFixture f;
        if (!stored.isNull()) {
            await(f.store->writeText(QString::fromLatin1(kAppSettingsKey), stored));
        }
        const AppSettings loaded = await(f.repository->load());
        QCOMPARE(loaded.shopName, expectedShop);
        QCOMPARE(f.errorEntries, errorEntries);
        // Unreadable text stays until the next save replaces it.
        QCOMPARE(f.storedText(), stored.isNull() ? QString() : stored);
    }

    void settersHandOverToTheAutomaticDeletion_data() {
        QTest::addColumn<std::function<QCoro::Task<>(SettingsController&)>>("set");
        QTest::addColumn<bool>("handsOver");
        using Set = std::function<QCoro::Task<>(SettingsController&)>;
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
        await(set(*controller));
        QCOMPARE(published.count(), 1);
        QCOMPARE(f.handedOver.size(), handsOver ? 1 : 0);
        QCOMPARE(f.storedText(), dumpCompact(controller->state().toJson()));
    }

    void generalSettingsAreTrimmedButTheFolderIsNot() {
        StoreFixture f;
        auto controller = f.controller();
        await(controller->setGeneralSettings(
            {.shopName = QStringLiteral("  ร้าน A  "), .stationName = QStringLiteral("   ")}));
        QCOMPARE(controller->state().shopName, QStringLiteral("ร้าน A"));
        QCOMPARE(controller->state().stationName, QString());
        await(controller->setStorageFolder(QStringLiteral("  /data/videos  ")));
        const AppSettings stored = AppSettings::fromJson(parseJson(f.storedText()));
        QCOMPARE(stored.storageFolder, QStringLiteral("  /data/videos  "));
        QCOMPARE(stored.shopName, QStringLiteral("ร้าน A"));
    }

    void cameraIdAloneChangesNothingElse() {
        StoreFixture f;
        const AppSettings before = everyFieldChanged();
        auto controller = f.controller(before);
        await(controller->setCameraSettings({.cameraDeviceId = QStringLiteral("c1")}));
        AppSettings expected = before;
        expected.cameraDeviceId = QStringLiteral("c1");
        QCOMPARE(dumpCompact(controller->state().toJson()), dumpCompact(expected.toJson()));
    }

    void settersCalledTogetherBothStay() {
        StoreFixture f;
        auto controller = f.controller();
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

    void failedSaveKeepsThePublishedSettings() {
        SettingsController controller(AppSettings{}, std::make_shared<FailingRepository>(), {});
        const auto failure =
            failureOf(controller.setGeneralSettings({.shopName = QStringLiteral("ร้าน B")}));
        QVERIFY(failure);
        QCOMPARE(errorText(failure), QStringLiteral("FileSystemException: disk full"));
        QCOMPARE(controller.state().shopName, QStringLiteral("ร้าน B"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
