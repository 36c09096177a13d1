#include "features/record/domain/barcode_recording_action.h"
#include "features/record/domain/recording_snapshot.h"
#include "features/record/domain/recording_state.h"
#include "features/record/domain/tracking_number_validator.h"
#include "features/settings/domain/app_settings.h"

#include <QtTest>

Q_DECLARE_METATYPE(RecordingStatus)
Q_DECLARE_METATYPE(BarcodeRecordingAction)

class TestRecordingRules : public QObject {
    Q_OBJECT

private slots:
    void trackingNumberLength_data() {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("expected"); // null: refused
        QTest::newRow("5 characters") << "TH123" << QString();
        QTest::newRow("5 characters with blanks around") << "  TH123  " << QString();
        QTest::newRow("6 characters") << "TH1234"
                                      << "TH1234";
        QTest::newRow("blanks are not part of the number") << " \tTH0001234567 \n"
                                                           << "TH0001234567";
        QTest::newRow("40 characters") << QString(40, u'A') << QString(40, u'A');
        QTest::newRow("41 characters") << QString(41, u'A') << QString();
        QTest::newRow("Thai counts in UTF-16 units") << "เลขพัสดุ1"
                                                     << "เลขพัสดุ1";
        QTest::newRow("blanks only") << "      " << QString();
    }

    void trackingNumberLength() {
        QFETCH(QString, scanned);
        QFETCH(QString, expected);
        const auto normalized = TrackingNumberValidator::normalize(scanned);
        QCOMPARE(normalized.has_value(), !expected.isNull());
        if (normalized) {
            QCOMPARE(*normalized, expected);
        }
    }

    void scanActions_data() {
        QTest::addColumn<QString>("active"); // null: none
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<RecordingStatus>("status");
        QTest::addColumn<BarcodeRecordingAction>("expected");
        using S = RecordingStatus;
        using A = BarcodeRecordingAction;
        QTest::newRow("blank while recording") << "TH0001"
                                               << "   " << S::recording << A::ignore;
        QTest::newRow("blank when ready") << QString() << "" << S::ready << A::ignore;
        QTest::newRow("same number with blanks stops") << "TH0001"
                                                       << "  TH0001 " << S::recording << A::stop;
        QTest::newRow("other case is another number")
            << "TH0001"
            << "th0001" << S::recording << A::rejectMismatch;
        QTest::newRow("another number") << "TH0001"
                                        << "TH0002" << S::recording << A::rejectMismatch;
        QTest::newRow("no active number never matches")
            << QString() << "TH0001" << S::recording << A::rejectMismatch;
        QTest::newRow("while starting") << "TH0001"
                                        << "TH0001" << S::starting << A::ignore;
        QTest::newRow("while stopping") << "TH0001"
                                        << "TH0002" << S::stopping << A::ignore;
        QTest::newRow("while saving") << "TH0001"
                                      << "TH0001" << S::saving << A::ignore;
        QTest::newRow("ready") << QString() << "TH0001" << S::ready << A::start;
        QTest::newRow("completed") << QString() << "TH0001" << S::completed << A::start;
        QTest::newRow("after an error, the same number") << "TH0001"
                                                         << "TH0001" << S::error << A::start;
    }

    void scanActions() {
        QFETCH(QString, active);
        QFETCH(QString, scanned);
        QFETCH(RecordingStatus, status);
        QFETCH(BarcodeRecordingAction, expected);
        const auto activeNumber = active.isNull() ? std::nullopt : std::optional<QString>(active);
        QCOMPARE(resolveBarcodeRecordingAction(activeNumber, scanned, status), expected);
    }

    void stateCopiesNeverForgetNumbers() {
        RecordingState state;
        state = state.copyWith({.status = RecordingStatus::starting,
                                .trackingNumber = QStringLiteral("TH0001"),
                                .orderNumber = QString(),
                                .isReturnedProduct = true,
                                .failureChange = FailureChange::Clear});
        QCOMPARE(*state.orderNumber, QString()); // an empty order number stays empty, not none
        state = state.copyWith({.failure = RecordingFailure::trackingNumberMismatch});
        state = state.copyWith({.status = RecordingStatus::stopping});
        QCOMPARE(state.failure, RecordingFailure::trackingNumberMismatch);
        QCOMPARE(*state.trackingNumber, QStringLiteral("TH0001"));
        QVERIFY(state.isReturnedProduct);

        // Clearing wins over a given failure.
        state = state.copyWith(
            {.failure = RecordingFailure::encoderError, .failureChange = FailureChange::Clear});
        QVERIFY(!state.failure);
        QCOMPARE(recordingStatusName(state.status), QStringLiteral("stopping"));
    }

    // Each stored switch reaches its own place in the burn-in request, and no other.
    void overlaySwitchesTravelFromTheSettingsToTheBurnIn_data() {
        QTest::addColumn<int>("which");
        const char* names[] = {"tracking",  "date and time", "weight", "evidence bar",
                               "shop name", "station",       "order"};
        for (int i = 0; i < 7; ++i) {
            QTest::newRow(names[i]) << i;
        }
    }

    void overlaySwitchesTravelFromTheSettingsToTheBurnIn() {
        QFETCH(int, which);
        AppSettings settings;
        bool* stored[] = {&settings.showTrackingOverlay, &settings.showDateTimeOverlay,
                          &settings.showWeightOverlay,   &settings.showEvidenceBarOverlay,
                          &settings.showShopNameOverlay, &settings.showStationOverlay,
                          &settings.showOrderOverlay};
        for (bool* value : stored) {
            *value = false;
        }
        *stored[which] = true;
        RecordingSnapshot snapshot;
        snapshot.overlays = settings.overlaySwitches();
        const OverlaySwitches drawn = overlayRequestOf(snapshot, QStringLiteral("in.mp4")).overlays;
        const bool flags[] = {drawn.tracking, drawn.dateTime, drawn.weight, drawn.evidenceBar,
                              drawn.shopName, drawn.station,  drawn.order};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(flags[i], i == which);
        }
        // The evidence bar alone draws nothing.
        QCOMPARE(drawn.anyContent(), which != 3);
    }
};

QTEST_GUILESS_MAIN(TestRecordingRules)
#include "tst_recording_rules.moc"
