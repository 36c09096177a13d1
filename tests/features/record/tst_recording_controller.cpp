// The recording controller over a scripted camera and scale, with the real camera session, burn-in,
// filing and a recording list in memory: its guards, the weight sampling, the automatic stop and
// the failure roads with their reports.

#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/media/ffmpeg_locator.h"
#include "core/platform/private_temp.h"
#include "core/storage/recording_directory.h"
#include "core/storage/recording_storage.h"
#include "features/record/data/recording_journal.h"
#include "features/record/data/video_overlay_service.h"
#include "features/record/domain/recording_failure_report.h"
#include "features/record/domain/weight_timeline_sampler.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/record/presentation/record_screen_texts.h"
#include "features/record/presentation/recording_controller.h"
#include "features/recordings/data/recording_repository.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"
#include "support/fake_camera_service.h"
#include "support/fake_ffmpeg.h"
#include "support/file_digest.h"
#include "support/file_tree.h"
#include "support/memory_recording_repository.h"
#include "support/memory_settings_repository.h"
#include "support/running_task.h"
#include "support/sample_video.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace std::chrono_literals;
using std::chrono::microseconds;

// Registers both types with the meta-type system so the data tables below can use them as column
// types and QFETCH can read them back.
Q_DECLARE_METATYPE(RecordingFailure)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// A scale whose readings the test hands in.
class ScriptedScaleService : public ScaleService {
public:
    // The one stream the controller reads. connect hands back its address, so readings and errors
    // the test adds here reach the scale controller directly.
    ScaleReadingStream stream;

    // Ignores the settings and returns the same stream on every connect, so a reconnect still sees
    // what the test feeds.
    ScaleReadingStream* connect(ScaleSettings) override { return &stream; }
    // Has nothing to close, so it finishes at once.
    QCoro::Task<> disconnect() override { co_return; }
};

// Stamps the reading with the current wall-clock time, which the stored weightMeasuredAt is
// compared against only for presence. The fourth field is passed as true for every reading.
ScaleReading reading(double kilograms) {
    return ScaleReading{kilograms, ScaleWeightUnit::kg, QDateTime::currentDateTime(), true};
}

// Returns once every event posted before the call has been delivered.
void deliverPostedEvents() {
    // Queues a lambda on the application object behind everything already posted from this thread.
    // Queued events run in order, so once the flag flips, the earlier events have run.
    bool delivered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&delivered] { delivered = true; }, Qt::QueuedConnection);
    // Spins the event loop until the queued lambda has run, failing the test if it times out.
    QTRY_VERIFY(delivered);
}

} // namespace

// Each test builds a fresh controller over a fake camera, a scripted scale and an in-memory
// repository, with real settings, session, storage and overlay service. init resets the per-test
// state and build wires the dependencies. cleanup releases blocked tasks before tearing down.
class TestRecordingController : public QObject {
    Q_OBJECT

private:
    IsolatedHome home_;
    // Holds the sample clip, made once in initTestCase and copied for each recording so the
    // original is never moved or changed.
    QTemporaryDir samples_;
    QString sampleVideo_;
    // Replaced in init, so each test's recordings, camera files and journal go under a folder of
    // their own.
    std::unique_ptr<QTemporaryDir> work_;
    // Not created here. startFailures and the cut-short test put a plain file at this path to make
    // the recordings folder unusable.
    QString root_;
    std::shared_ptr<FakeCameraService> camera_;
    std::shared_ptr<SettingsController> settings_;
    std::shared_ptr<ScriptedScaleService> scaleService_;
    std::shared_ptr<ScaleController> scale_;
    std::shared_ptr<CameraSessionController> session_;
    // Kept beside the controller so tests can read the inserted rows and set failInsert or close
    // its insert gate.
    std::shared_ptr<MemoryRecordingRepository> repository_;
    // Destroyed first in cleanup, before the session and scale it depends on.
    std::unique_ptr<RecordingController> controller_;
    // Every failure report the controller writes, in order. Most failure tests expect exactly one.
    QStringList reports_;
    // Counts recordingStored calls. It must stay 0 when the insert fails or nothing was recorded.
    int storedCalls_ = 0;
    // The controller's steady clock, moved on by the test.
    microseconds now_{0};
    // Every state published through stateChanged, in order. Used to check the sequence of statuses
    // and that a flagged mismatch persists across them.
    QList<RecordingState> published_;
    // Where the recordings' records are kept; none keeps none.
    std::shared_ptr<RecordingJournal> journal_;

    // Baseline settings: camera "cam-a", three decimals so 1.25 kg formats as "1.250 kg", and
    // every overlay off so no burn-in is needed.
    AppSettings baseSettings() const {
        AppSettings settings;
        settings.storageFolder = root_;
        settings.cameraDeviceId = QStringLiteral("cam-a");
        settings.scaleSettings.decimalPlaces = 3;
        // Nothing drawn and the camera's shape kept: the camera's file is filed as it is.
        settings.previewAspectRatio = PreviewAspectRatio::source;
        settings.showTrackingOverlay = false;
        settings.showDateTimeOverlay = false;
        settings.showWeightOverlay = false;
        settings.showEvidenceBarOverlay = false;
        settings.showShopNameOverlay = false;
        settings.showStationOverlay = false;
        settings.showOrderOverlay = false;
        return settings;
    }

    // Wires the dependencies in order: settings, then a connected scale, then the camera session,
    // then the controller. An empty locator leaves the overlay service without one; burn-in tests
    // pass a locator that finds nothing or a fake tool.
    void build(const AppSettings& settings, std::optional<FfmpegLocator> locator = {}) {
        settings_ = std::make_shared<SettingsController>(
            settings, std::make_shared<MemorySettingsRepository>(settings), nullptr);
        scaleService_ = std::make_shared<ScriptedScaleService>();
        // Reads the scale settings from the settings controller on each call, so a test's
        // scaleSettings.enabled reaches the scale controller.
        scale_ = std::make_shared<ScaleController>(
            scaleService_, [this] { return settings_->state().scaleSettings; },
            [] { return QStringList(); });
        // Awaited so the stream is connected before any reading is fed.
        await(scale_->connect());
        auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
        session_ = std::make_shared<CameraSessionController>(camera_, settings_, logger);
        VideoOverlayDependencies overlay;
        overlay.locator = std::move(locator);
        overlay.logger = logger;
        repository_ = std::make_shared<MemoryRecordingRepository>();
        // The journal is whatever the test set before build; init resets it, so tests that set
        // none run without a record.
        controller_ = std::make_unique<RecordingController>(RecordingControllerDependencies{
            .settings = settings_,
            .scale = scale_,
            .cameraSession = session_,
            .overlay = std::make_shared<VideoOverlayService>(std::move(overlay)),
            .storage = std::make_shared<RecordingStorage>(logger),
            .repository = repository_,
            .recordingStored = [this] { ++storedCalls_; },
            .writeFailureReport = [this](const QString& report) { reports_ << report; },
            .journal = journal_,
            .steadyClock = [this] { return now_; },
        });
        // Captures each published state so a test can inspect the whole sequence afterwards.
        connect(controller_.get(), &StateNotifierBase::stateChanged, this,
                [this] { published_ << controller_->state(); });
        // The session loads asynchronously. Waiting here means every test starts with the camera
        // ready.
        QTRY_VERIFY(!session_->state().isLoading());
    }

    // The camera hands back a fresh copy of the sample clip from the temporary folder.
    QString prepareCameraFile() {
        // The counter makes the names camera/..._1.mp4, _2.mp4 and so on. QFile::copy does not
        // overwrite, so a second recording in one test needs a new name.
        const QString path =
            QDir(work_->path())
                .filePath(QStringLiteral("camera/vantoro_camera_%1.mp4").arg(++cameraFiles_));
        // Creates the camera folder on the first call in a test, since work_ starts empty.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(sampleVideo_, path);
        // The fake camera hands this path back when it stops, so each recording files its own
        // copy.
        camera_->stopPath = path;
        return path;
    }
    // Not reset in init. Since work_ is new for each test, the numbers only need to differ within
    // a test.
    int cameraFiles_ = 0;

    RecordingStatus status() const { return controller_->state().status; }

    // The default number is 12 characters, inside the 6–40 range that trackingNumberLength
    // accepts.
    void startRecording(const QString& tracking = QStringLiteral("TH0001234567"),
                        const QString& order = {}, bool returned = false) {
        // Awaited, so it returns only after the start has succeeded or failed.
        await(controller_->startRecording({tracking, order, returned}));
    }

    // The scale's port fails (unplugged): its last reading stays for the screens.
    void loseScale() {
        // The error ends the stream's connection. The checks below confirm the scale reports an
        // error and is disconnected, yet keeps its last reading.
        scaleService_->stream.addError(QStringLiteral("Input/output error"));
        QTRY_VERIFY(scale_->state().error.has_value());
        QVERIFY(!scale_->state().connected);
        QVERIFY(scale_->state().reading.has_value());
    }

    // Renders each sample as whole milliseconds and text. For example, an offset of 400000 µs
    // becomes "400:2.500 kg".
    QStringList timelineTexts(const std::vector<WeightTimelineSample>& timeline) const {
        QStringList texts;
        for (const WeightTimelineSample& sample : timeline) {
            texts << QString::number(
                         std::chrono::duration_cast<std::chrono::milliseconds>(sample.offset)
                             .count()) +
                         u':' + sample.weightText;
        }
        return texts;
    }

    // Adds the reading, then waits until the scale's state formats to the same text. The
    // controller has then seen it before the test moves the clock or stops.
    void feed(double kilograms) {
        scaleService_->stream.addReading(reading(kilograms));
        const QString expected = reading(kilograms).format(3);
        // Feeding the same weight twice can pass at once, because the previous reading already
        // matches the text.
        QTRY_COMPARE(scale_->state().reading.value_or(ScaleReading{}).format(3), expected);
    }

private slots:
    // Builds the sample clip with a tone track once for the whole run. Every test copies it rather
    // than recording anything real.
    void initTestCase() {
        sampleVideo_ = samples_.filePath(QStringLiteral("sample.mp4"));
        const SampleVideoRun made =
            makeSampleVideo(sampleVideo_, {.sound = SampleVideo::Sound::tone});
        QVERIFY(made.finished);
        QCOMPARE(made.exitCode, 0);
    }

    // The clock starts at 7 s, not zero, so offsets must come from the difference to the
    // recording's start rather than raw clock values.
    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        root_ = work_->filePath(QStringLiteral("recordings"));
        camera_ = std::make_shared<FakeCameraService>();
        reports_.clear();
        published_.clear();
        storedCalls_ = 0;
        now_ = 7s;
        // No journal unless a test creates one before build.
        journal_.reset();
        // Every test starts with one camera file ready for the first stop.
        prepareCameraFile();
    }

    // Opens every gate a test may have closed. Tasks suspended on them can then finish while the
    // controller and session still exist.
    void cleanup() {
        camera_->initializeGate->open();
        camera_->disposeGate->open();
        // repository_ is null until build runs, for example in samplingRule or failureReportLines.
        if (repository_) {
            repository_->insertGate->open();
        }
        // Let held tasks end before their objects go.
        QTRY_COMPARE(camera_->initializeGate->waiting(), 0);
        QTRY_COMPARE(camera_->disposeGate->waiting(), 0);
        if (repository_) {
            QTRY_COMPARE(repository_->insertGate->waiting(), 0);
        }
        // Torn down controller first, then session, then scale, so none of them outlives what the
        // others depend on.
        controller_.reset();
        session_.reset();
        scale_.reset();
    }

    // Offsets go in as milliseconds. The kept column shows offsets in microseconds, because
    // samplingRule prints offset.count() unconverted: 200 ms appears as "200000".
    void samplingRule_data() {
        QTest::addColumn<QList<int>>("offsetsMs");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("forced");
        QTest::addColumn<QStringList>("kept");

        // 199 ms is under the 200 ms spacing from the last kept sample, so the change is not kept.
        QTest::newRow("199 ms apart: second dropped")
            << QList<int>{0, 199} << QStringList{"1.000 kg", "1.100 kg"}
            << QList<bool>{false, false} << QStringList{"0:1.000 kg"};
        // The spacing is inclusive: 200 ms apart is enough.
        QTest::newRow("exactly 200 ms apart: both kept")
            << QList<int>{0, 200} << QStringList{"1.000 kg", "1.100 kg"}
            << QList<bool>{false, false} << QStringList{"0:1.000 kg", "200000:1.100 kg"};
        // The texts are compared after trimming, so " 1.000 kg " matches the kept "1.000 kg" and
        // is dropped even 5 s later.
        QTest::newRow("equal text dropped however late")
            << QList<int>{0, 5000} << QStringList{"1.000 kg", " 1.000 kg "}
            << QList<bool>{false, false} << QStringList{"0:1.000 kg"};
        // The regular sample at 300 is kept (300 ≥ 200). The forced one at 350 repeats its text
        // and is dropped, so forcing does not override the equal-text rule.
        QTest::newRow("forced final with equal text dropped")
            << QList<int>{0, 300, 350} << QStringList{"1.000 kg", "1.200 kg", "1.200 kg"}
            << QList<bool>{true, false, true} << QStringList{"0:1.000 kg", "300000:1.200 kg"};
        // Forced samples skip the spacing check: 10 ms apart, both kept.
        QTest::newRow("forced sample ignores the spacing")
            << QList<int>{0, 10} << QStringList{"1.000 kg", "1.200 kg"} << QList<bool>{true, true}
            << QStringList{"0:1.000 kg", "10000:1.200 kg"};
        // A blank text is dropped even when forced. The regular sample at 400 is then the first
        // one kept, with no spacing measured from the dropped one.
        QTest::newRow("blank text dropped")
            << QList<int>{0, 400} << QStringList{"  ", "1.000 kg"} << QList<bool>{true, false}
            << QStringList{"400000:1.000 kg"};
        // The spacing counts from the offset as given, the stored offset is clamped.
        QTest::newRow("negative offset stored as zero")
            << QList<int>{-150, 0, 50} << QStringList{"1.000 kg", "1.100 kg", "1.200 kg"}
            << QList<bool>{false, false, false} << QStringList{"0:1.000 kg", "50000:1.200 kg"};
    }

    // Each row runs through a fresh sampler. For the negative row: -150 is stored as 0; 0 is only
    // 150 after -150 and is dropped; 50 is 200 after -150 and is kept as 50000.
    void samplingRule() {
        QFETCH(QList<int>, offsetsMs);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, forced);
        QFETCH(QStringList, kept);
        WeightTimelineSampler sampler;
        for (qsizetype i = 0; i < offsetsMs.size(); ++i) {
            // A forced flag becomes SampleKind::forced, anything else SampleKind::regular.
            sampler.append(std::chrono::milliseconds(offsetsMs[i]), texts[i],
                           forced[i] ? SampleKind::forced : SampleKind::regular);
        }
        QStringList samples;
        for (const WeightTimelineSample& sample : sampler.samples()) {
            samples << QString::number(sample.offset.count()) + u':' + sample.weightText;
        }
        QCOMPARE(samples, kept);
        // Clearing must empty the samples. The append below proves the last text is no longer
        // remembered as a duplicate.
        sampler.clear();
        QVERIFY(sampler.samples().empty());
        // After a clear nothing of the old timeline is remembered.
        QVERIFY(sampler.append(0us, texts.last(), SampleKind::regular));
    }

    // With no path, the report prints "-" on the path line. Each section is separated by a blank
    // line. The '\n' added here makes the comparison end on "trace\n\n", so the function's own
    // text ends "trace\n".
    void failureReportLines() {
        QCOMPARE(recordingFailureReportText(QStringLiteral("burn-overlay"), std::nullopt,
                                            QStringLiteral("saving"), QStringLiteral("boom"),
                                            QStringLiteral("trace")) +
                     u'\n',
                 QStringLiteral("Vantoro recording failure\nStage: burn-overlay\n"
                                "Temporary/output path: -\nStatus: saving\n\nError:\nboom\n\n"
                                "Stack trace:\ntrace\n\n"));
    }

    // The whole road over the scripted parts: the screen sees starting at once, the weights are
    // sampled, and the stored recording carries the weight taken at the stop.
    void recordingIsStored() {
        // Weighs 0.5 kg before the start, so the timeline opens with that reading at offset zero.
        build(baseSettings());
        feed(0.5);
        // runAlone starts the task without waiting. *done turns true once it has finished, so the
        // state can be checked mid-start.
        auto done = runAlone(controller_->startRecording(
            {QStringLiteral("  TH0001234567 "), QStringLiteral("  O'Brien 50%: #1 "), true}));
        // The status is starting before the camera has even opened, and the tracking and order
        // numbers are already trimmed.
        QCOMPARE(status(), RecordingStatus::starting);
        QCOMPARE(controller_->state().trackingNumber, std::optional<QString>("TH0001234567"));
        QCOMPARE(controller_->state().orderNumber, std::optional<QString>("O'Brien 50%: #1"));
        QTRY_VERIFY(*done);
        QCOMPARE(status(), RecordingStatus::recording);
        QVERIFY(controller_->state().isReturnedProduct);
        QCOMPARE(camera_->count(QStringLiteral("start")), 1);
        // The reading held at the start is the only sample so far.
        QCOMPARE(controller_->weightTimeline().size(), size_t(1));

        // Each step of 210 ms passes the 200 ms spacing, so 1.25 and 2.5 both join the timeline.
        now_ += 210ms;
        feed(1.25);
        now_ += 210ms;
        feed(2.5);

        // Only begins the stop, so the stopping status and the reading fed afterwards can be
        // observed.
        auto stopped = runAlone(controller_->stopRecording());
        QCOMPARE(status(), RecordingStatus::stopping);
        // The parcel is lifted off right after the stop scan.
        scaleService_->stream.addReading(reading(0.0));
        // A real burn-in runs here: on a loaded machine it takes several seconds.
        QTRY_VERIFY_WITH_TIMEOUT(*stopped, 60000);

        QCOMPARE(status(), RecordingStatus::completed);
        const RecordingState state = controller_->state();
        // Completion clears the scanned numbers, the failure and the returned mark, ready for the
        // next parcel.
        QVERIFY(!state.trackingNumber && !state.orderNumber && !state.failure);
        QVERIFY(!state.isReturnedProduct);
        QCOMPARE(repository_->inserted.size(), size_t(1));
        const Recording& stored = repository_->inserted.front();
        QCOMPARE(state.outputPath, std::optional<QString>(stored.localPath));
        QVERIFY(QFileInfo(stored.localPath).isFile());
        QVERIFY(stored.localPath.startsWith(root_ + u'/'));
        QCOMPARE(stored.trackingNumber, QStringLiteral("TH0001234567"));
        QCOMPARE(stored.orderNumber, std::optional<QString>("O'Brien 50%: #1"));
        QVERIFY(stored.isReturnedProduct);
        // The stored weight is 2.5, the last reading before the stop; the 0.0 fed after the stop
        // began is not used.
        QCOMPARE(stored.weightValue, std::optional<double>(2.5));
        QCOMPARE(stored.weightUnit, std::optional<QString>("kg"));
        QCOMPARE(stored.cameraId, std::optional<QString>("cam-a"));
        QCOMPARE(stored.cameraName, std::optional<QString>("Camera A"));
        QCOMPARE(storedCalls_, 1);
        // The timeline is emptied once the recording is filed.
        QVERIFY(controller_->weightTimeline().empty());
        QVERIFY(reports_.isEmpty());
        // The camera was closed by the recording's own stop.
        QVERIFY(!camera_->openId);
        QVERIFY(!session_->isHeld());

        QStringList statuses;
        for (const RecordingState& published : published_) {
            statuses << recordingStatusName(published.status);
        }
        // removeDuplicates keeps the first of each, so the list is the order in which the statuses
        // first appeared.
        statuses.removeDuplicates();
        QCOMPARE(statuses,
                 (QStringList{"starting", "recording", "stopping", "saving", "completed"}));
    }

    void weightTimelineFollowsTheScale() {
        build(baseSettings());
        // Nothing has been fed in this test, so the timeline starts empty.
        startRecording();
        // No reading at all yet: the timeline starts empty.
        QVERIFY(controller_->weightTimeline().empty());
        // 30 ms after the start, so the first sample lands at offset 30 ms.
        now_ += 30ms;
        feed(1.0);
        // The same weight again adds nothing, because its text equals the last kept sample.
        feed(1.0);
        // A change sooner than the spacing after the last sample is dropped.
        now_ += 199ms;
        // Now at 229 ms, only 199 ms after the sample at 30 ms, so 1.25 is dropped.
        feed(1.25);
        now_ += 1ms;
        // At 230 ms, exactly 200 ms after 30 ms, so 1.5 is kept. The dropped 1.25 never appears.
        feed(1.5);
        QCOMPARE(controller_->weightTimeline().size(), size_t(2));
        QCOMPARE(controller_->weightTimeline()[0].weightText, QStringLiteral("1.000 kg"));
        QCOMPARE(controller_->weightTimeline()[0].offset, microseconds(30ms));
        QCOMPARE(controller_->weightTimeline()[1].weightText, QStringLiteral("1.500 kg"));
        QCOMPARE(controller_->weightTimeline()[1].offset, microseconds(230ms));
        // reset also empties the timeline, not only the state.
        controller_->reset();
        QVERIFY(controller_->weightTimeline().empty());
    }

    // A reading is the parcel's weight only while the scale that gave it is connected: the
    // timeline shows no weight from the moment the scale is lost until a new reading comes, and
    // a recording stopped meanwhile stores none. A connected scale's reading counts however old.
    void weightOnlyWhileTheScaleIsConnected_data() {
        // Names the scenario the test steps through: connected, lost before, lost while, or back.
        QTest::addColumn<QString>("road");
        // The timeline at the stop, each sample as milliseconds and text.
        QTest::addColumn<QStringList>("timeline");
        // The weight expected in the stored row. Empty means the row carries no weight at all.
        QTest::addColumn<std::optional<double>>("stored");
        QTest::newRow("connected, its reading however old")
            << QStringLiteral("connected") << QStringList{"0:1.250 kg"}
            << std::optional<double>(1.25);
        // The scale is already lost at the start, so the timeline opens with "-- kg" and the row
        // has no weight.
        QTest::newRow("lost before the start")
            << QStringLiteral("lost before") << QStringList{"0:-- kg"} << std::optional<double>();
        // Lost 300 ms in, so "-- kg" follows the real reading and no weight is stored.
        QTest::newRow("lost while recording")
            << QStringLiteral("lost while") << QStringList{"0:1.250 kg", "300:-- kg"}
            << std::optional<double>();
        // A new reading after the loss brings the weight back, and that reading is stored.
        QTest::newRow("lost, then a new reading")
            << QStringLiteral("back") << QStringList{"0:-- kg", "300:2.000 kg"}
            << std::optional<double>(2.0);
    }

    void weightOnlyWhileTheScaleIsConnected() {
        QFETCH(QString, road);
        QFETCH(QStringList, timeline);
        QFETCH(std::optional<double>, stored);
        AppSettings settings = baseSettings();
        // The scale is enabled here, unlike in baseSettings.
        settings.scaleSettings.enabled = true;
        build(settings);
        // Every scenario starts from a connected scale showing 1.25 kg.
        feed(1.25);
        if (road == u"lost before" || road == u"back") {
            loseScale();
        }
        startRecording();
        QCOMPARE(status(), RecordingStatus::recording);
        now_ += 300ms;
        if (road == u"lost while") {
            loseScale();
        } else if (road == u"back") {
            feed(2.0);
        }
        // The timeline is read right after the stop begins, because the finished stop empties it.
        auto stopped = runAlone(controller_->stopRecording());
        QCOMPARE(timelineTexts(controller_->weightTimeline()), timeline);
        QTRY_VERIFY_WITH_TIMEOUT(*stopped, 60000);
        QCOMPARE(status(), RecordingStatus::completed);
        QCOMPARE(repository_->inserted.size(), size_t(1));
        const Recording& row = repository_->inserted.front();
        QCOMPARE(row.weightValue, stored);
        // Unit and measurement time are stored exactly when a weight is.
        QCOMPARE(row.weightUnit.has_value(), stored.has_value());
        QCOMPARE(row.weightMeasuredAt.has_value(), stored.has_value());
        // The screens still show the last reading.
        QVERIFY(scale_->state().reading.has_value());
    }

    // The recording's record follows the weight while it records, so that a crash files what a
    // stop would: the timeline closed with the weight now, or with none once the scale is lost.
    void recordKeepsTheWeightWhileRecording() {
        // The journal lives under the test's own folder. The folder is created before build, since
        // the controller writes into it while recording.
        journal_ = std::make_shared<RecordingJournal>(work_->filePath(QStringLiteral("journal")));
        QVERIFY(QDir().mkpath(journal_->folder()));
        AppSettings settings = baseSettings();
        settings.scaleSettings.enabled = true;
        build(settings);
        feed(1.25);
        startRecording();
        QCOMPARE(status(), RecordingStatus::recording);
        // Returns the snapshot of the single record, or an empty snapshot when there are none or
        // several, so a wrong count fails a comparison instead of reading past the end.
        const auto kept = [this] {
            const RecordingJournal::Contents contents = journal_->readAll();
            return contents.records.size() == 1 ? contents.records.front().snapshot
                                                : RecordingSnapshot{};
        };
        // The journal is written asynchronously, so the first value is waited for.
        QTRY_COMPARE(kept().currentWeightText, std::optional<QString>("1.250 kg"));
        QCOMPARE(timelineTexts(kept().weightTimeline), QStringList{"0:1.250 kg"});
        QCOMPARE(kept().weightValue, std::optional<double>(1.25));
        QCOMPARE(kept().weightUnit, std::optional<QString>("kg"));

        // 400 ms passes the spacing, so both the controller's timeline and the journal's gain 2.5.
        now_ += 400ms;
        feed(2.5);
        QTRY_COMPARE(kept().currentWeightText, std::optional<QString>("2.500 kg"));
        QCOMPARE(timelineTexts(kept().weightTimeline), (QStringList{"0:1.250 kg", "400:2.500 kg"}));
        QCOMPARE(kept().weightValue, std::optional<double>(2.5));

        // A reading dropped by the spacing is still the weight a stop would file.
        now_ += 100ms;
        // Only 100 ms after the sample at 400, so the controller drops it. The journal's timeline
        // still ends with 3.000 at 500 ms, the weight a stop at this moment would file.
        feed(3.0);
        QTRY_COMPARE(kept().currentWeightText, std::optional<QString>("3.000 kg"));
        QCOMPARE(timelineTexts(kept().weightTimeline),
                 (QStringList{"0:1.250 kg", "400:2.500 kg", "500:3.000 kg"}));
        QCOMPARE(timelineTexts(controller_->weightTimeline()),
                 (QStringList{"0:1.250 kg", "400:2.500 kg"}));

        // At 800 ms the loss is recorded as "-- kg", and the journal's current weight and stored
        // weight are cleared.
        now_ += 300ms;
        loseScale();
        QTRY_VERIFY(!kept().currentWeightText);
        QCOMPARE(timelineTexts(kept().weightTimeline),
                 (QStringList{"0:1.250 kg", "400:2.500 kg", "800:-- kg"}));
        QVERIFY(!kept().weightValue && !kept().weightUnit && !kept().weightMeasuredAt);

        await(controller_->stopRecording());
        QCOMPARE(status(), RecordingStatus::completed);
        // A finished recording removes its record from the journal.
        QVERIFY(journal_->readAll().records.empty());
    }

    // Brackets the accepted lengths 6 to 40. The padded five-letter row shows the blanks are
    // trimmed before counting.
    void trackingNumberLength_data() {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("5") << QStringLiteral("ABCDE") << false;
        QTest::newRow("5 with blanks around") << QStringLiteral("  ABCDE  ") << false;
        QTest::newRow("6") << QStringLiteral("ABCDEF") << true;
        QTest::newRow("40") << QString(40, u'7') << true;
        QTest::newRow("41") << QString(41, u'7') << false;
    }

    void trackingNumberLength() {
        QFETCH(QString, scanned);
        QFETCH(bool, accepted);
        build(baseSettings());
        startRecording(scanned);
        // An accepted number records; a rejected one ends in error before the camera is touched.
        QCOMPARE(status(), accepted ? RecordingStatus::recording : RecordingStatus::error);
        QCOMPARE(camera_->count(QStringLiteral("start")), accepted ? 1 : 0);
        if (!accepted) {
            QCOMPARE(controller_->state().failure,
                     std::optional(RecordingFailure::invalidTrackingNumber));
            // Nothing else happens: no camera, no report.
            QCOMPARE(camera_->count(QStringLiteral("initialize")), 0);
            QVERIFY(reports_.isEmpty());
        }
    }

    // The controller keeps out of its own way whatever the screen shows: scans while a start or
    // a stop runs, a second start while recording and an invalid one change nothing.
    void guards() {
        build(baseSettings());
        // With the initialize gate closed, the start blocks inside the camera's initialize and the
        // controller stays in starting.
        camera_->initializeGate->close();
        auto started = runAlone(controller_->startRecording({QStringLiteral("TH0001234567")}));
        QTRY_COMPARE(camera_->initializeGate->waiting(), 1);
        QCOMPARE(status(), RecordingStatus::starting);
        // Other numbers, an invalid one and a stop are all ignored while the start is running, and
        // the first tracking number remains.
        await(controller_->startRecording({QStringLiteral("TH0009999999")}));
        await(controller_->startRecording({QStringLiteral("BAD")}));
        await(controller_->stopRecording());
        QCOMPARE(status(), RecordingStatus::starting);
        QCOMPARE(controller_->state().trackingNumber, std::optional<QString>("TH0001234567"));
        // Releasing the gate lets the blocked start finish into recording.
        camera_->initializeGate->open();
        QTRY_VERIFY(*started);
        QCOMPARE(status(), RecordingStatus::recording);

        // An invalid or another number while recording: the recording goes on.
        await(controller_->startRecording({QStringLiteral("BAD")}));
        await(controller_->startRecording({QStringLiteral("TH0009999999")}));
        QCOMPARE(status(), RecordingStatus::recording);
        QVERIFY(!controller_->state().failure);
        QCOMPARE(camera_->count(QStringLiteral("start")), 1);

        // Stopping: the close waits; a second stop and a start are refused.
        camera_->disposeGate->close();
        auto stopped = runAlone(controller_->stopRecording());
        QTRY_COMPARE(camera_->disposeGate->waiting(), 1);
        QCOMPARE(status(), RecordingStatus::stopping);
        await(controller_->stopRecording());
        await(controller_->startRecording({QStringLiteral("TH0009999999")}));
        // The second stop did not reach the camera.
        QCOMPARE(camera_->count(QStringLiteral("stop")), 1);

        // Saving: the insert waits.
        repository_->insertGate->close();
        camera_->disposeGate->open();
        QTRY_COMPARE(repository_->insertGate->waiting(), 1);
        QCOMPARE(status(), RecordingStatus::saving);
        await(controller_->stopRecording());
        await(controller_->startRecording({QStringLiteral("TH0009999999")}));
        QCOMPARE(status(), RecordingStatus::saving);
        repository_->insertGate->open();
        // The burn-in and insert finish once the gate opens, ending with one row and one camera
        // start and stop.
        QTRY_VERIFY_WITH_TIMEOUT(*stopped, 60000);
        QCOMPARE(status(), RecordingStatus::completed);
        QCOMPARE(repository_->inserted.size(), size_t(1));
        QCOMPARE(camera_->count(QStringLiteral("start")), 1);
        QCOMPARE(camera_->count(QStringLiteral("stop")), 1);

        // From completed (and from error) a scan starts again.
        prepareCameraFile();
        // Uses the new camera file, because the first one was filed by the stop.
        startRecording(QStringLiteral("TH0009999999"));
        QCOMPARE(status(), RecordingStatus::recording);
    }

    // Nobody else closes or re-opens the camera while a recording holds it.
    void cameraIsHeldForTheRecording() {
        build(baseSettings());
        startRecording();
        // While recording, the session reports itself held.
        QVERIFY(session_->isHeld());
        // Neither call can complete while the recording holds the camera.
        auto otherClose = runAlone(session_->suspend());
        auto otherSelect = runAlone(session_->selectDevice(QStringLiteral("cam-b")));
        // Runs any queued work first, so a not-yet-finished flag means the call is really waiting
        // and not just unscheduled.
        deliverPostedEvents();
        QVERIFY(!*otherClose);
        QVERIFY(!*otherSelect);
        // The camera stays open on cam-a, and no dispose happened.
        QCOMPARE(camera_->openId, std::optional<QString>("cam-a"));
        QCOMPARE(camera_->count(QStringLiteral("dispose")), 0);
        await(controller_->stopRecording());
        QCOMPARE(status(), RecordingStatus::completed);
        // Both waiting calls finish once the recording's stop lets go of the camera.
        QTRY_VERIFY(*otherClose && *otherSelect);
        // The recording stopped the camera before anything disposed of it.
        QCOMPARE(camera_->calls.indexOf(QStringLiteral("stop")) <
                     camera_->calls.indexOf(QStringLiteral("dispose")),
                 true);
    }

    void startFailures_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<RecordingFailure>("failure");
        // A plain file at the recordings path; expected to fail as a file write error.
        QTest::newRow("recordings folder is a file")
            << QStringLiteral("folder") << RecordingFailure::fileWriteError;
        // Every device id listed fails to open; expected to fail as an encoder error.
        QTest::newRow("no camera opens")
            << QStringLiteral("camera") << RecordingFailure::encoderError;
    }

    void startFailures() {
        QFETCH(QString, cause);
        QFETCH(RecordingFailure, failure);
        AppSettings settings = baseSettings();
        if (cause == QLatin1String("folder")) {
            // Opening the file for writing creates it at root_. It stays after blocker goes out of
            // scope.
            QFile blocker(root_);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            camera_->failingIds = {QStringLiteral("cam-a"), QStringLiteral("cam-b"),
                                   QStringLiteral("cam-c")};
        }
        build(settings);
        startRecording(QStringLiteral("TH0001234567"), QStringLiteral("A-1"), true);
        QCOMPARE(status(), RecordingStatus::error);
        QCOMPARE(controller_->state().failure, std::optional(failure));
        // What was scanned stays for the screen.
        QCOMPARE(controller_->state().trackingNumber, std::optional<QString>("TH0001234567"));
        QCOMPARE(controller_->state().orderNumber, std::optional<QString>("A-1"));
        QVERIFY(controller_->state().isReturnedProduct);
        if (cause == QLatin1String("folder")) {
            QCOMPARE(camera_->count(QStringLiteral("initialize")), 0);
        }
        // In the folder case the camera is never started. In the camera case one start is
        // attempted.
        QCOMPARE(camera_->count(QStringLiteral("start")), cause == QLatin1String("folder") ? 0 : 1);
        // Whatever the cause, a failed start leaves no camera open and no hold on the session.
        QVERIFY(!camera_->openId);
        QVERIFY(!session_->isHeld());
        QCOMPARE(reports_.size(), 1);
        // The report names the start-recording stage, has no path yet, and was taken while
        // starting.
        QVERIFY(reports_[0].startsWith(QStringLiteral(
            "Vantoro recording failure\nStage: start-recording\nTemporary/output path: -\n"
            "Status: starting\n\nError:\n")));
        if (cause == QLatin1String("folder")) {
            QVERIFY(reports_[0].contains(kFolderNotWritableMessage));
        }
    }

    // A burn-in that fails for good: the camera's video is filed as it is, with its digest and
    // its metadata marked as without the sidebar, and indexed; the packer is told, and the report
    // says where it went.
    void burnFailureFilesTheCameraVideo() {
        AppSettings settings = baseSettings();
        // One overlay on, so the stop must burn it into the video.
        settings.showTrackingOverlay = true;
        QTemporaryDir emptyBundle;
        // Points the locator at an empty bin folder, so the burn-in cannot find its tool and
        // fails.
        build(settings, FfmpegLocator(emptyBundle.path() + QStringLiteral("/bin"),
                                      FfmpegLocator::defaultArchitecture()));
        const QString cameraFile = camera_->stopPath;
        startRecording();
        await(controller_->stopRecording());
        QCOMPARE(status(), RecordingStatus::error);
        QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::overlayError));
        // The camera's own file was moved away, not copied.
        QVERIFY(!QFileInfo::exists(cameraFile));
        const QStringList kept = filesUnder(root_);
        const QStringList keptVideos = kept.filter(QRegularExpression(QStringLiteral("\\.mp4$")));
        QCOMPARE(keptVideos.size(), 1);
        const QString keptVideo = QDir(root_).filePath(keptVideos.first());
        // Filed under year/month/day/tracking number, with a date and time in the name and
        // .unburned before the extension.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}/TH0001234567/"
                                                  "Vantoro_\\d{8}_\\d{6}\\.unburned\\.mp4$"))
                    .match(QDir(root_).relativeFilePath(keptVideo))
                    .hasMatch());
        // The same size as the sample shows the video was filed without re-encoding.
        QCOMPARE(QFileInfo(keptVideo).size(), QFileInfo(sampleVideo_).size());
        QCOMPARE(controller_->state().outputPath, std::optional(keptVideo));
        // The burn-in's own report travelled with it.
        QVERIFY(kept.contains(QDir(root_).relativeFilePath(keptVideo) +
                              QStringLiteral(".vantoro-overlay-error.txt")));

        // Filed as the road files every video: digest, metadata marked, row, list told.
        QCOMPARE(repository_->inserted.size(), size_t(1));
        const Recording& row = repository_->inserted.front();
        QCOMPARE(row.localPath, keptVideo);
        QCOMPARE(row.trackingNumber, QStringLiteral("TH0001234567"));
        // An empty digest would mean the file could not be read.
        const QString digest = sha256HexOf(keptVideo);
        QVERIFY(!digest.isEmpty()); // the kept video reads whole
        QCOMPARE(row.sha256, digest);
        QCOMPARE(row.fileSize, QFileInfo(keptVideo).size());
        // completeBaseName of "X.unburned.mp4" is "X.unburned", so the metadata file is
        // "X.unburned.metadata.json".
        QFile metadataFile(QFileInfo(keptVideo).dir().filePath(
            QFileInfo(keptVideo).completeBaseName() + QStringLiteral(".metadata.json")));
        QVERIFY(metadataFile.open(QIODevice::ReadOnly));
        const QJsonObject metadata = QJsonDocument::fromJson(metadataFile.readAll()).object();
        QCOMPARE(metadata.value(QStringLiteral("sha256")).toString(), row.sha256);
        QCOMPARE(metadata.value(QStringLiteral("uuid")).toString(), row.uuid);
        QCOMPARE(metadata.value(QStringLiteral("withoutSidebar")), QJsonValue(true));
        // The metadata holds exactly 18 keys, including the withoutSidebar flag.
        QCOMPARE(metadata.size(), 18);
        QCOMPARE(storedCalls_, 1);

        QCOMPARE(reports_.size(), 1);
        QVERIFY(reports_[0].contains(QStringLiteral("Stage: burn-overlay\n")));
        QVERIFY(
            reports_[0].contains(QStringLiteral("Temporary/output path: ") + keptVideo + u'\n'));
        QVERIFY(reports_[0].contains(QStringLiteral("Status: saving\n")));
        // The report points the reader to the filed unburned video.
        QVERIFY(reports_[0].contains(QStringLiteral("The camera video is filed without the "
                                                    "sidebar at: ") +
                                     keptVideo));
    }

    // A full disk is told as a full disk wherever it strikes during a parcel: the camera's
    // folder filling as it starts, while it records (not a camera to check; under a second kept
    // is told as such) or as it stops, or the burn-in's folder filling (not only a missing
    // sidebar).
    void fullDiskIsToldWhereverItStrikes_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<RecordingFailure>("failure");
        // The camera host reports a full disk while starting; expected to fail as diskFull.
        QTest::newRow("as the camera starts")
            << QStringLiteral("start") << RecordingFailure::diskFull;
        // The camera is interrupted with the diskFull cause while recording; expected to fail as
        // cameraStopped.
        QTest::newRow("while recording")
            << QStringLiteral("recording") << RecordingFailure::cameraStopped;
        QTest::newRow("while recording, in the camera's last words")
            << QStringLiteral("recording-words") << RecordingFailure::cameraStopped;
        // The stop fails with the host's full-disk words; expected to fail as diskFull.
        QTest::newRow("as the camera stops")
            << QStringLiteral("stop") << RecordingFailure::diskFull;
        // The burn-in's tool writes full-disk messages; expected to fail as overlayError.
        QTest::newRow("during the burn-in")
            << QStringLiteral("burn-in") << RecordingFailure::overlayError;
    }

    void fullDiskIsToldWhereverItStrikes() {
        QFETCH(QString, where);
        QFETCH(RecordingFailure, failure);
        AppSettings settings = baseSettings();
        // Only the burn-in's row burns: the other files the camera's video as it is.
        settings.showTrackingOverlay = where == QLatin1String("burn-in");
        // ffmpeg's own words when its output's disk is full.
        const FakeFfmpeg fullDisk(
            "echo 'av_interleaved_write_frame(): No space left on device' >&2\n"
            "echo \"Error writing trailer of $out: No space left on device\" >&2\n"
            "exit 1",
            FakeFfprobe::sizeOnly);
        build(settings, fullDisk.locator());
        // The camera's host tells a full disk in the system's words, and writes in the private
        // folder.
        const auto hostFull = [](const QString& what) {
            // Builds the host's error with a RecordingFailed code, a leading phrase and the shared
            // full-disk text.
            return std::make_exception_ptr(
                ChannelError(QStringLiteral("RecordingFailed"),
                             what + QStringLiteral(": [out#0/mp4] Error opening output: "
                                                   "No space left on device")));
        };
        // The expected full folder: the camera file's folder for "recording" and "burn-in", and
        // the private temp folder where the host writes for the others.
        QString cameraFolder = QFileInfo(camera_->stopPath).absolutePath();
        if (where == QLatin1String("start") || where == QLatin1String("stop") ||
            where == QLatin1String("recording-words")) {
            cameraFolder = privateTempDirectory();
        }
        if (where == QLatin1String("start")) {
            // Makes the camera start itself fail, so the recording never begins.
            camera_->startFailure = hostFull(QStringLiteral("The recording could not be started"));
        }
        const QString tracking = QStringLiteral("TH0001234567");
        startRecording(tracking);
        QCOMPARE(status(), where == QLatin1String("start") ? RecordingStatus::error
                                                           : RecordingStatus::recording);
        if (where == QLatin1String("stop")) {
            camera_->stopFailure =
                hostFull(QStringLiteral("The camera did not record a playable video"));
            await(controller_->stopRecording());
        } else if (where == QLatin1String("recording")) {
            // Interrupts with the diskFull cause and names the folder that filled.
            camera_->interrupt(CameraInterruption{
                .cause = CameraInterruptionCause::diskFull,
                .lastWrittenAt = QDateTime::currentDateTime(),
                .folder = cameraFolder,
                .detail = QStringLiteral("No space left on device"),
            });
            // Waits for the controller to settle in either final state; the checks below then
            // require error.
            QTRY_VERIFY(status() == RecordingStatus::error ||
                        status() == RecordingStatus::completed);
        } else if (where == QLatin1String("recording-words")) {
            // The host did not measure the disk as full; the capture's log says it was.
            camera_->interrupt(CameraInterruption{
                .cause = CameraInterruptionCause::captureEnded,
                .lastWrittenAt = QDateTime::currentDateTime(),
                .detail = QStringLiteral("[mp4 @ 0x5581] Error writing a fragment; "
                                         "av_interleaved_write_frame(): No space left on device"),
            });
            QTRY_VERIFY(status() == RecordingStatus::error ||
                        status() == RecordingStatus::completed);
        } else if (where == QLatin1String("burn-in")) {
            await(controller_->stopRecording());
        }

        const RecordingState& state = controller_->state();
        QCOMPARE(state.status, RecordingStatus::error);
        QCOMPARE(state.failure, std::optional(failure));
        QCOMPARE(state.failureDetail.fullFolder, std::optional(cameraFolder));
        const QString message = recordingFailureMessage(*state.failure, state.failureDetail);
        // The message must contain the full-disk phrase and the folder, and must not send the
        // packer to check the camera.
        QVERIFY2(message.contains(QStringLiteral("พื้นที่ดิสก์เต็ม")) && message.contains(cameraFolder),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("ตรวจสอบกล้อง")), qPrintable(message));
        if (where.startsWith(QLatin1String("recording"))) {
            QVERIFY(state.failureDetail.interruptedByFullDisk);
            // The camera last wrote right after the start.
            QCOMPARE(state.failureDetail.keptSeconds, std::optional<std::int64_t>(0));
            QVERIFY2(message.contains(QStringLiteral("เก็บวิดีโอไว้ได้ไม่ถึง 1 วินาที")),
                     qPrintable(message));
        } else if (where == QLatin1String("burn-in")) {
            // A burn-in failure keeps the overlay message inside its full-disk message.
            QVERIFY(message.contains(recordingFailureMessage(RecordingFailure::overlayError)));
        } else {
            // A start or stop failure leads with the full-disk phrase instead of the encoder
            // message.
            QVERIFY2(message.startsWith(QStringLiteral("พื้นที่ดิสก์เต็ม")), qPrintable(message));
            QVERIFY(!message.contains(recordingFailureMessage(RecordingFailure::encoderError)));
        }
        // Where the camera made a video, it is filed all the same, burned or not.
        const bool filed =
            where.startsWith(QLatin1String("recording")) || where == QLatin1String("burn-in");
        // Only interruptions and the burn-in produced a video to file. Start and stop failures
        // file nothing.
        QCOMPARE(repository_->inserted.size(), size_t(filed ? 1 : 0));
    }

    // A parcel cut short whose burn-in fails and whose filing fails too is told every failure:
    // the filing's, the missing sidebar, and the parcel to record again.
    void cutShortParcelWhoseBurnAndFilingFailIsToldEverything() {
        AppSettings settings = baseSettings();
        // Requires a burn-in, which the empty bundle below makes fail.
        settings.showTrackingOverlay = true;
        QTemporaryDir emptyBundle;
        build(settings, FfmpegLocator(emptyBundle.path() + QStringLiteral("/bin"),
                                      FfmpegLocator::defaultArchitecture()));
        const QString tracking = QStringLiteral("TH0001234567");
        startRecording(tracking);
        QCOMPARE(status(), RecordingStatus::recording);
        // The recordings folder is gone, a file in its place, before the stop files the video.
        QVERIFY(QDir(root_).removeRecursively());
        QFile blocker(root_);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Ends the capture while recording, with a detail that mentions no full disk.
        camera_->interrupt(CameraInterruption{
            .cause = CameraInterruptionCause::captureEnded,
            .lastWrittenAt = QDateTime::currentDateTime(),
            .detail = QStringLiteral("ffmpeg was ended by signal 9"),
        });
        QTRY_VERIFY(status() == RecordingStatus::error);

        const RecordingState& state = controller_->state();
        // The filing error is the one reported, while the detail also records the missing sidebar
        // and the interrupted number.
        QCOMPARE(state.failure, std::optional(RecordingFailure::fileWriteError));
        QVERIFY(state.failureDetail.withoutSidebar);
        QCOMPARE(state.failureDetail.interruptedTrackingNumber, std::optional(tracking));
        const QString message = recordingFailureMessage(*state.failure, state.failureDetail);
        // Every part must appear in one message: the filing error, the sidebar phrase, the
        // tracking number, the short-kept phrase and the ask to record again.
        for (const QString& told :
             {recordingFailureMessage(RecordingFailure::fileWriteError),
              QStringLiteral("ใส่แถบข้อมูลลงในวิดีโอไม่สำเร็จ"), tracking,
              QStringLiteral("เก็บวิดีโอไว้ได้ไม่ถึง 1 วินาที"), QStringLiteral("บันทึกพัสดุนี้ใหม่")}) {
            QVERIFY2(message.contains(told), qPrintable(told + u'\n' + message));
        }
        QCOMPARE(repository_->inserted.size(), size_t(0));
        // With nothing filed, the camera's file stays where the camera left it.
        QVERIFY(QFileInfo::exists(camera_->stopPath));
    }

    // The recording's record cannot take its lock on a full disk: the start says the disk is
    // full and where, not that the camera could not start.
    void recordOnAFullDiskIsToldAsAFullDisk() {
        // Mounting needs root, so the test is skipped for other users.
        if (::geteuid() != 0) {
            QSKIP("a full file system to try on needs root to mount");
        }
        const QString full = work_->filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(full));
        const QByteArray native = QFile::encodeName(full);
        // A 64 KiB tmpfs, small enough to fill quickly.
        QCOMPARE(::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k"), 0);
        // Detaches the mount on any exit, including a failed QVERIFY that returns early.
        const auto unmount = qScopeGuard([&native] { ::umount2(native.constData(), MNT_DETACH); });
        {
            QFile filler(QDir(full).filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Writes 4 KiB blocks until a write comes up short or a flush fails, leaving the file
            // system full.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        // The journal lives on the full mount, so taking its lock at the start fails for lack of
        // space.
        journal_ = std::make_shared<RecordingJournal>(full);
        build(baseSettings());
        startRecording();

        QCOMPARE(status(), RecordingStatus::error);
        QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::diskFull));
        QCOMPARE(controller_->state().failureDetail.fullFolder, std::optional(full));
        const QString message =
            recordingFailureMessage(RecordingFailure::diskFull, controller_->state().failureDetail);
        QVERIFY2(message.startsWith(QStringLiteral("พื้นที่ดิสก์เต็ม")) && message.contains(full),
                 qPrintable(message));
        QVERIFY(!message.contains(recordingFailureMessage(RecordingFailure::encoderError)));
        // The camera was never left open.
        QVERIFY(!camera_->openId);
    }

    void insertFailureKeepsTheStoredVideo() {
        build(baseSettings());
        // Makes the insert fail, so the stop ends after the video and its metadata are already on
        // disk.
        repository_->failInsert = true;
        startRecording();
        await(controller_->stopRecording());
        QCOMPARE(status(), RecordingStatus::error);
        QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::databaseError));
        const std::optional<QString> output = controller_->state().outputPath;
        // The filed video stays, and the state points at it.
        QVERIFY(output && QFileInfo(*output).isFile());
        const QFileInfo video(*output);
        QVERIFY(video.dir().exists(video.completeBaseName() + QStringLiteral(".metadata.json")));
        // The list is not told about a recording that was not indexed.
        QCOMPARE(storedCalls_, 0);
        QCOMPARE(controller_->state().trackingNumber, std::optional<QString>("TH0001234567"));
        QCOMPARE(reports_.size(), 1);
        // The report names the insert stage, the filed path, the saving status and the database
        // error text.
        QVERIFY(reports_[0].startsWith(
            QStringLiteral("Vantoro recording failure\nStage: insert-database\n"
                           "Temporary/output path: ") +
            *output +
            QStringLiteral("\nStatus: saving\n\nError:\nBad state: Database has not "
                           "been initialized.\n")));
    }

    void cameraStopFailure() {
        build(baseSettings());
        startRecording();
        // The camera lost its recording: the stop fails before any file exists.
        camera_->openId.reset();
        await(controller_->stopRecording());
        QCOMPARE(status(), RecordingStatus::error);
        // No folder was written: the packer is not sent to choose another one.
        QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::encoderError));
        QCOMPARE(reports_.size(), 1);
        // The report names the stop stage, with no path, taken while stopping.
        QVERIFY(reports_[0].contains(QStringLiteral(
            "Stage: stop-camera-recording\nTemporary/output path: -\nStatus: stopping\n")));
        // The hold is released even though the stop failed.
        QVERIFY(!session_->isHeld());
    }

    // The camera hands back a file with nothing but its header: the packer reads that there is
    // no video of this parcel and must scan it again; the report names the file, which goes once
    // that is told.
    void cameraThatRecordedNothing_data() {
        QTest::addColumn<bool>("headerOnly");
        QTest::newRow("only the header") << true;
        QTest::newRow("pictures after all") << false;
    }

    void cameraThatRecordedNothing() {
        QFETCH(bool, headerOnly);
        build(baseSettings());
        const QString tracking = QStringLiteral("TH0007654321");
        startRecording(tracking);
        // Outside the camera folder, so only the path in the error ties the file to this stop.
        const QString cameraFile = QDir(work_->path()).filePath(QStringLiteral("header.mp4"));
        if (headerOnly) {
            QFile file(cameraFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // ftyp and an empty moov, as a capture leaves before its first fragment.
            file.write(QByteArray::fromHex("00000010667479706973736f00000200"
                                           "000000086d6f6f76"));
            file.close();
        } else {
            QVERIFY(QFile::copy(sampleVideo_, cameraFile));
        }
        // The third argument carries the file's path, which the report must name.
        camera_->stopFailure = std::make_exception_ptr(ChannelError(
            QStringLiteral("NothingRecorded"), QStringLiteral("No picture"), cameraFile));
        await(controller_->stopRecording());

        QCOMPARE(status(), RecordingStatus::error);
        QCOMPARE(controller_->state().failure, std::optional(RecordingFailure::nothingRecorded));
        const QString message = recordingFailureMessage(RecordingFailure::nothingRecorded,
                                                        controller_->state().failureDetail);
        QVERIFY(message.contains(tracking));
        QVERIFY(!message.contains(recordingFailureMessage(RecordingFailure::fileWriteError)));
        // No seconds are mentioned, unlike the interrupted cases.
        QVERIFY(!message.contains(QStringLiteral("วินาที")));
        QCOMPARE(reports_.size(), 1);
        QVERIFY(reports_[0].contains(QStringLiteral("Temporary/output path: ") + cameraFile));
        QVERIFY(!session_->isHeld());
        // A file that holds pictures after all is never deleted.
        QTRY_COMPARE(QFileInfo::exists(cameraFile), !headerOnly);
        QCOMPARE(storedCalls_, 0);
    }

    void mismatchStaysUntilCompleted() {
        build(baseSettings());
        startRecording();
        // A mismatch sets the failure but does not interrupt the recording.
        controller_->reportTrackingMismatch();
        QCOMPARE(status(), RecordingStatus::recording);
        QCOMPARE(controller_->state().failure,
                 std::optional(RecordingFailure::trackingNumberMismatch));
        // Cleared so that only the states published by the stop are checked.
        published_.clear();
        await(controller_->stopRecording());
        // Every state until completion still carries the mismatch; completion clears it.
        for (const RecordingState& state : published_) {
            if (state.status != RecordingStatus::completed) {
                QCOMPARE(state.failure, std::optional(RecordingFailure::trackingNumberMismatch));
            }
        }
        QCOMPARE(status(), RecordingStatus::completed);
        QVERIFY(!controller_->state().failure);
    }

    void automaticStopArming_data() {
        QTest::addColumn<int>("maximumSeconds");
        QTest::addColumn<bool>("armed");
        // Zero and negative limits leave the automatic stop unarmed.
        QTest::newRow("0") << 0 << false;
        QTest::newRow("negative") << -5 << false;
        QTest::newRow("30") << 30 << true;
        // 4,000,000 s is 4×10⁹ ms, beyond a 32-bit int millisecond interval, yet the stop is still
        // armed.
        QTest::newRow("beyond the timer's range") << 4'000'000 << true;
    }

    void automaticStopArming() {
        QFETCH(int, maximumSeconds);
        QFETCH(bool, armed);
        AppSettings settings = baseSettings();
        settings.maximumRecordingSeconds = maximumSeconds;
        build(settings);
        startRecording();
        QCOMPARE(controller_->automaticStopArmed(), armed);
        // The automatic stop is disarmed as soon as a stop begins, before it finishes.
        auto stopped = runAlone(controller_->stopRecording());
        QVERIFY(!controller_->automaticStopArmed());
        QTRY_VERIFY_WITH_TIMEOUT(*stopped, 60000);
    }

    void automaticStopEndsTheRecording() {
        AppSettings settings = baseSettings();
        // A one-second limit, so the recording stops on its own.
        settings.maximumRecordingSeconds = 1;
        build(settings);
        startRecording();
        QCOMPARE(status(), RecordingStatus::recording);
        // The generous timeout covers the one-second limit plus filing.
        QTRY_COMPARE_WITH_TIMEOUT(status(), RecordingStatus::completed, 10'000);
        QCOMPARE(repository_->inserted.size(), size_t(1));
        // The automatic stop comes at about the limit: at most 2 seconds recorded.
        QVERIFY(repository_->inserted.front().durationSeconds <= 2);
    }

    void resetAndReturnedMark() {
        build(baseSettings());
        // The returned mark can be set before any scan.
        controller_->setReturnedProduct(true);
        QVERIFY(controller_->state().isReturnedProduct);
        // "SHORT" has five characters, too few, so the start ends in error.
        startRecording(QStringLiteral("SHORT"));
        QCOMPARE(status(), RecordingStatus::error);
        // reset returns to ready and clears the mark, the number and the failure.
        controller_->reset();
        const RecordingState state = controller_->state();
        QCOMPARE(state.status, RecordingStatus::ready);
        QVERIFY(!state.isReturnedProduct && !state.trackingNumber && !state.failure);
    }
};

// Runs the tests under QCoreApplication with no GUI. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestRecordingController)
#include "tst_recording_controller.moc"
