/*
 * Data-driven Qt Test cases check the record feature's pure decision rules against tables of
 * inputs and expected outcomes. They cover tracking-number normalisation, what a barcode scan does
 * given the active number and recording status, how timed key presses become a scan, and how state
 * copies keep fields they are not given. They also check that overlay switches reach the burn-in
 * request and which steps recovery takes. Five of the six test slots read their rows with QFETCH
 * from a matching _data slot. The key-timing test turns per-row gaps into absolute millisecond
 * timestamps. The recovery test repeatedly asks nextRecoveryStep for a step, answers each check
 * from the row, and stops at the first step that is not a check.
 */
#include "features/record/data/recovery_choice.h"
#include "features/record/domain/barcode_recording_action.h"
#include "features/record/domain/recording_snapshot.h"
#include "features/record/domain/recording_state.h"
#include "features/record/domain/scanner_keys.h"
#include "features/record/domain/tracking_number_validator.h"
#include "features/settings/domain/app_settings.h"

#include <QtTest>

// QTest::addColumn and QFETCH carry values in QVariant, so each enum and struct used as a column
// type must be registered as a metatype here.
Q_DECLARE_METATYPE(RecordingStatus)
Q_DECLARE_METATYPE(BarcodeRecordingAction)
Q_DECLARE_METATYPE(JournalStage)
Q_DECLARE_METATYPE(RecordText)
Q_DECLARE_METATYPE(ScanRead)

namespace {

// A file as the recovery finds it: "" not there, else what ffprobe says of it.
std::optional<VideoCheck> checkNamed(const QString& name) {
    if (name == QLatin1String("playable")) {
        return VideoCheck::playable;
    }
    if (name == QLatin1String("broken")) {
        return VideoCheck::broken;
    }
    if (name == QLatin1String("unknown")) {
        return VideoCheck::unknown;
    }
    // Any other name, the empty one included, gives no check result.
    return std::nullopt;
}

QString stepName(RecoveryStep step) {
    // One name per RecoveryStep, in the order of the steps' integer values starting at 0, because
    // the step's integer value picks the entry.
    static const char* const names[] = {
        "check burned copy",          "check camera video",   "check burned beside",
        "index filed video",          "hold for filed video", "file burned copy",
        "file camera video unburned", "burn camera video",    "file burned beside",
        "fail: no playable video",    "drop empty recording"};
    return QString::fromLatin1(names[static_cast<int>(step)]);
}

} // namespace

// Qt Test runs each private slot as a test; a slot named X_data fills the row table that X reads.
class TestRecordingRules : public QObject {
    Q_OBJECT

private slots:
    void trackingNumberLength_data() {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("expected"); // null: refused
        QTest::newRow("5 characters") << "TH123" << QString();
        QTest::newRow("5 characters with blanks around") << "  TH123  " << QString();
        // With the 5-character rows above, this puts the shortest accepted length at 6 characters
        // after the blanks are trimmed.
        QTest::newRow("6 characters") << "TH1234"
                                      << "TH1234";
        QTest::newRow("blanks are not part of the number") << " \tTH0001234567 \n"
                                                           << "TH0001234567";
        QTest::newRow("40 characters") << QString(40, u'A') << QString(40, u'A');
        // Together with the 40-character row, this sets the upper bound: 40 is accepted and 41
        // refused.
        QTest::newRow("41 characters") << QString(41, u'A') << QString();
        // Length is counted in UTF-16 code units, as QString counts it, not in what the eye sees
        // as characters.
        QTest::newRow("Thai counts in UTF-16 units") << "เลขพัสดุ1"
                                                     << "เลขพัสดุ1";
        QTest::newRow("blanks only") << "      " << QString();
    }

    void trackingNumberLength() {
        QFETCH(QString, scanned);
        QFETCH(QString, expected);
        const auto normalized = TrackingNumberValidator::normalize(scanned);
        // A null expected value means refusal; an empty but non-null string would instead demand
        // an accepted empty number.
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
        // Matching is case-sensitive after trimming, so a lower-case copy of the active number
        // counts as another number.
        QTest::newRow("other case is another number")
            << "TH0001"
            << "th0001" << S::recording << A::rejectMismatch;
        QTest::newRow("another number") << "TH0001"
                                        << "TH0002" << S::recording << A::rejectMismatch;
        // With no active number, any non-blank scan made while recording is a mismatch, never a
        // stop.
        QTest::newRow("no active number never matches")
            << QString() << "TH0001" << S::recording << A::rejectMismatch;
        // While starting, stopping or saving, every scan is ignored, whether or not it matches the
        // active number.
        QTest::newRow("while starting") << "TH0001"
                                        << "TH0001" << S::starting << A::ignore;
        QTest::newRow("while stopping") << "TH0001"
                                        << "TH0002" << S::stopping << A::ignore;
        QTest::newRow("while saving") << "TH0001"
                                      << "TH0001" << S::saving << A::ignore;
        // Ready, completed and error all start a new recording; in the error row a scan equal to
        // the active number starts rather than stops.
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
        // A null column becomes nullopt, so "no active number" stays distinct from an empty
        // number.
        const auto activeNumber = active.isNull() ? std::nullopt : std::optional<QString>(active);
        QCOMPARE(resolveBarcodeRecordingAction(activeNumber, scanned, status), expected);
    }

    // Keys that reach no text field: what came before (a "\n" in it is an Enter) with its own
    // pause between keys, a pause, then the keys of what may be a scan and its Enter.
    void scannerKeys_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("beforeGapMs");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("keyGapMs");
        QTest::addColumn<int>("enterGapMs");
        QTest::addColumn<QString>("scanned"); // null: no scan
        QTest::addColumn<ScanRead>("read");
        const QString number = QStringLiteral("TH0001234567");
        QTest::newRow("a scanner, 10 ms a key")
            << QString() << 0 << 0 << number << 10 << 10 << number << ScanRead::Whole;
        QTest::newRow("a slow scanner, 80 ms a key")
            << QString() << 0 << 0 << number << 80 << 80 << number << ScanRead::Whole;
        QTest::newRow("a person typing")
            << QString() << 0 << 0 << number << 150 << 150 << QString() << ScanRead::Whole;
        // An 81 ms pause breaks the run after "TH00", and only the tail after the slow key is
        // reported, marked Doubtful; the 80 ms scanner row shows that 80 ms still keeps a run
        // whole.
        QTest::newRow("one slow key among fast ones: its tail is no scan")
            << QStringLiteral("TH00") << 10 << 81 << QStringLiteral("01234567") << 10 << 10
            << QStringLiteral("01234567") << ScanRead::Doubtful;
        // Enter 1000 ms after the last key still completes the scan, and the next row shows that
        // 1001 ms does not.
        QTest::newRow("Enter sent apart from the number")
            << QString() << 0 << 0 << number << 10 << 1000 << number << ScanRead::Whole;
        QTest::newRow("Enter a second after")
            << QString() << 0 << 0 << number << 10 << 1001 << QString() << ScanRead::Whole;
        // Two fast keys after a held-up pause are still reported, as Doubtful, while one key in
        // the next row gives no scan.
        QTest::newRow("the last two keys held up")
            << QStringLiteral("TH0001234") << 10 << 120 << QStringLiteral("56") << 10 << 10
            << QStringLiteral("56") << ScanRead::Doubtful;
        QTest::newRow("a person's last key and Enter")
            << QStringLiteral("TH0001234") << 10 << 120 << QStringLiteral("5") << 10 << 10
            << QString() << ScanRead::Whole;
        // With nothing before, three fast keys give no scan and four do.
        QTest::newRow("three keys are a person's") << QString() << 0 << 0 << QStringLiteral("TH0")
                                                   << 5 << 5 << QString() << ScanRead::Whole;
        QTest::newRow("four keys") << QString() << 0 << 0 << QStringLiteral("1234") << 5 << 5
                                   << QStringLiteral("1234") << ScanRead::Whole;
        QTest::newRow("typed on the Thai layout: Thai letters are kept for the record screen")
            << QString() << 0 << 0 << QStringLiteral("ะ้จจจๅ/-ภถุึ") << 10 << 10
            << QStringLiteral("ะ้จจจๅ/-ภถุึ") << ScanRead::Whole;
        // A 500 ms pause after stray keys gives a Whole read, while 499 ms in the next row makes
        // it Doubtful.
        QTest::newRow("stray keys long before") << QStringLiteral("abc") << 200 << 500 << number
                                                << 10 << 10 << number << ScanRead::Whole;
        QTest::newRow("stray keys just before: the first keys may be lost")
            << QStringLiteral("abc") << 200 << 499 << number << 10 << 10 << number
            << ScanRead::Doubtful;
        // The Enter in the before text ends the first scan, so the second scan 20 ms later is read
        // as Whole.
        QTest::newRow("a scan just after another")
            << number + u'\n' << 10 << 20 << number << 10 << 10 << number << ScanRead::Whole;
        // With nothing typed after the first scan's Enter, a second Enter yields no scan.
        QTest::newRow("Enter alone after a scan")
            << number + u'\n' << 10 << 10 << QString() << 10 << 10 << QString() << ScanRead::Whole;
    }
    void scannerKeys() {
        QFETCH(QString, before);
        QFETCH(int, beforeGapMs);
        QFETCH(int, pauseMs);
        QFETCH(QString, typed);
        QFETCH(int, keyGapMs);
        QFETCH(int, enterGapMs);
        QFETCH(QString, scanned);
        QFETCH(ScanRead, read);
        ScannerKeys keys;
        // Times are absolute milliseconds; only the gaps between calls come from the row.
        std::int64_t atMs = 1'700'000'000'000;
        for (const QChar c : before) {
            if (c == u'\n') {
                keys.enter(atMs);
            } else {
                keys.key(QString(c), atMs);
            }
            // After the loop, atMs sits one beforeGapMs past the last before-key.
            atMs += beforeGapMs;
        }
        // Subtracting beforeGapMs undoes that extra step, so the first typed key lands exactly
        // pauseMs after the last before-key: for "abc" at 200 ms, keys fall at T, T+200 and T+400,
        // the loop leaves T+600, and 600+499-200 puts the first typed key at T+899.
        atMs += pauseMs - beforeGapMs;
        for (const QChar c : typed) {
            keys.key(QString(c), atMs);
            atMs += keyGapMs;
        }
        // atMs - keyGapMs is the last typed key's time; for 12 keys 10 ms apart that is T+110, so
        // the 1001 ms row sends Enter at T+1111.
        const std::optional<ScannedKeys> scan = keys.enter(atMs - keyGapMs + enterGapMs);
        // No scan compares as a null string, matching the null column for rows that expect none.
        QCOMPARE(scan ? scan->text : QString(), scanned);
        if (scan) {
            QCOMPARE(scan->read, read);
        }
    }

    void stateCopiesNeverForgetNumbers() {
        RecordingState state;
        // copyWith takes a set of designated fields; fields left out of it keep their current
        // values.
        state = state.copyWith({.status = RecordingStatus::starting,
                                .trackingNumber = QStringLiteral("TH0001"),
                                .orderNumber = QString(),
                                .isReturnedProduct = true,
                                .failureChange = FailureChange::Clear});
        // Giving an empty string stores an engaged optional holding "", not an absent order
        // number.
        QCOMPARE(*state.orderNumber, QString()); // an empty order number stays empty, not none
        state = state.copyWith({.failure = RecordingFailure::trackingNumberMismatch});
        // Changing only the status must leave the earlier failure, tracking number and returned
        // flag untouched.
        state = state.copyWith({.status = RecordingStatus::stopping});
        QCOMPARE(state.failure, RecordingFailure::trackingNumberMismatch);
        QCOMPARE(*state.trackingNumber, QStringLiteral("TH0001"));
        QVERIFY(state.isReturnedProduct);

        // Clearing wins over a given failure.
        state = state.copyWith(
            {.failure = RecordingFailure::encoderError, .failureChange = FailureChange::Clear});
        QVERIFY(!state.failure);
        // The status was not part of the clearing copy, so it is still stopping.
        QCOMPARE(recordingStatusName(state.status), QStringLiteral("stopping"));
    }

    // Each stored switch reaches its own place in the burn-in request, and no other.
    void overlaySwitchesTravelFromTheSettingsToTheBurnIn_data() {
        QTest::addColumn<int>("which");
        // The names follow the same order as the stored pointers and drawn flags below, so row i
        // tests switch i.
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
        // Every switch is turned off first, so exactly one is on whatever AppSettings starts with.
        for (bool* value : stored) {
            *value = false;
        }
        *stored[which] = true;
        RecordingSnapshot snapshot;
        snapshot.overlays = settings.overlaySwitches();
        // Only the overlay switches of the request are compared; the input path plays no part in
        // them.
        const OverlaySwitches drawn = overlayRequestOf(snapshot, QStringLiteral("in.mp4")).overlays;
        const bool flags[] = {drawn.tracking, drawn.dateTime, drawn.weight, drawn.evidenceBar,
                              drawn.shopName, drawn.station,  drawn.order};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(flags[i], i == which);
        }
        // The evidence bar alone draws nothing.
        QCOMPARE(drawn.anyContent(), which != 3);
    }

    // Which file a recovery files, from what is on disk. Each row gives the files there (and what
    // ffprobe says of each) and the steps taken: the checks asked for, in order, then the choice.
    void recoveryChoosesWhatToFile_data() {
        // In the three file columns, "" means the file is absent; otherwise the text is the check
        // result checkNamed gives when that file is checked.
        QTest::addColumn<bool>("filed");
        QTest::addColumn<JournalStage>("stage");
        QTest::addColumn<QString>("burnedCopy");
        QTest::addColumn<QString>("cameraVideo");
        QTest::addColumn<QString>("burnedBeside");
        QTest::addColumn<bool>("anyVideo");
        QTest::addColumn<RecordText>("text");
        QTest::addColumn<bool>("filedNamed");
        QTest::addColumn<QStringList>("steps");
        using J = JournalStage;
        const auto read = RecordText::read;
        const auto lost = RecordText::lost;
        QTest::newRow("a filed video is only indexed, nothing is checked")
            << true << J::burned << "playable"
            << "playable"
            << "playable" << true << read << false << QStringList{"index filed video"};
        QTest::newRow("a whole burned copy wins; the camera video is not checked")
            << false << J::burned << "playable"
            << "playable"
            << "" << true << read << false << QStringList{"check burned copy", "file burned copy"};
        // Before the burned stage the burned copy is never checked, so the camera video is checked
        // and burned instead.
        QTest::newRow("a burned copy named before the burned stage is not trusted")
            << false << J::saving << "playable"
            << "playable"
            << "" << true << read << false
            << QStringList{"check camera video", "burn camera video"};
        QTest::newRow("a broken burned copy: the camera video is burned again")
            << false << J::burned << "broken"
            << "playable"
            << "" << true << read << false
            << QStringList{"check burned copy", "check camera video", "burn camera video"};
        // A check that gives no answer proves nothing: the camera's video is neither burned
        // over the copy nor filed in its place, and the copy stays.
        QTest::newRow("a burned copy ffprobe cannot judge stops the choice")
            << false << J::burned << "unknown"
            << "playable"
            << "" << true << read << false
            << QStringList{"check burned copy", "fail: no playable video"};
        QTest::newRow("a camera video ffprobe cannot judge is neither burned nor passed over")
            << false << J::recording << ""
            << "unknown"
            << "playable" << true << read << false
            << QStringList{"check camera video", "fail: no playable video"};
        QTest::newRow("a camera video cut off while written still counts")
            << false << J::recording << ""
            << "playable"
            << "playable" << true << read << false
            << QStringList{"check camera video", "burn camera video"};
        // Its video went into a folder that is away: whatever else is left, it waits for it.
        QTest::newRow("a filed record whose video cannot be found is held")
            << false << J::filed << ""
            << ""
            << "" << false << read << true << QStringList{"hold for filed video"};
        // A record naming a filed video is held even when a playable burned copy is present.
        QTest::newRow("a record naming a filed video is held, its burned copy left alone")
            << false << J::burned << "playable"
            << "playable"
            << "" << true << read << true << QStringList{"hold for filed video"};
        // With the record text lost, a playable camera video is filed unburned instead of burned.
        QTest::newRow("record lost: the camera video is filed as it is")
            << false << J::recording << ""
            << "playable"
            << "" << true << lost << false
            << QStringList{"check camera video", "file camera video unburned"};
        QTest::newRow("broken camera video: the whole burned copy beside it")
            << false << J::saving << ""
            << "broken"
            << "playable" << true << read << false
            << QStringList{"check camera video", "check burned beside", "file burned beside"};
        // The burned copy beside is used even though anyVideo is false and the record is lost.
        QTest::newRow("no camera video: the whole burned copy beside it, record lost or not")
            << false << J::recording << ""
            << ""
            << "playable" << false << lost << false
            << QStringList{"check burned beside", "file burned beside"};
        QTest::newRow("nothing plays: the videos stay")
            << false << J::burned << "broken"
            << "broken"
            << "unknown" << true << read << false
            << QStringList{"check burned copy", "check camera video", "check burned beside",
                           "fail: no playable video"};
        // When no file is present and anyVideo is false, the recording is dropped instead of
        // failed.
        QTest::newRow("only an empty camera file: nothing was recorded")
            << false << J::recording << ""
            << ""
            << "" << false << read << false << QStringList{"drop empty recording"};
    }

    void recoveryChoosesWhatToFile() {
        QFETCH(bool, filed);
        QFETCH(JournalStage, stage);
        QFETCH(QString, burnedCopy);
        QFETCH(QString, cameraVideo);
        QFETCH(QString, burnedBeside);
        QFETCH(bool, anyVideo);
        QFETCH(RecordText, text);
        QFETCH(bool, filedNamed);
        QFETCH(QStringList, steps);
        // Presence flags come from non-empty columns, while the check results start empty and are
        // filled in only when a step asks for them.
        RecoveryFindings found{.filedVideo = filed,
                               .filedNamed = filedNamed,
                               .stage = stage,
                               .burnedCopy = !burnedCopy.isEmpty(),
                               .cameraVideo = !cameraVideo.isEmpty(),
                               .burnedBeside = !burnedBeside.isEmpty(),
                               .anyVideo = anyVideo,
                               .text = text};
        QStringList taken;
        // The guard caps the loop at eight steps, and each check may be asked only once, so the
        // longest row shown here takes four steps.
        for (int guard = 0; guard < 8; ++guard) {
            const RecoveryStep step = nextRecoveryStep(found);
            taken << stepName(step);
            if (step == RecoveryStep::checkBurnedCopy) {
                QVERIFY(!found.burnedCopyCheck); // never asked twice
                found.burnedCopyCheck = checkNamed(burnedCopy);
            } else if (step == RecoveryStep::checkCameraVideo) {
                QVERIFY(!found.cameraVideoCheck);
                found.cameraVideoCheck = checkNamed(cameraVideo);
            } else if (step == RecoveryStep::checkBurnedBeside) {
                QVERIFY(!found.burnedBesideCheck);
                found.burnedBesideCheck = checkNamed(burnedBeside);
            } else {
                // Any step that is not a check is the final choice and ends the run.
                break;
            }
        }
        // The whole sequence is compared, so both the order of checks and the final choice must
        // match.
        QCOMPARE(taken, steps);
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestRecordingRules)
#include "tst_recording_rules.moc"
