/*
 * Tests the recordings screen and its RecordingsViewModel against a temporary recordings library.
 * The tests cover the pure formatting helpers, filtering, paging and selection, permission checks,
 * file actions through an opener, the interplay of deletion and compression, start-up repairs, and
 * the QML screen drawn by the software renderer. Before every test and data row, init builds a
 * fresh fixture, a RecentRecordings list over its repository, a FakeAuth holding every permission,
 * and a CompressionController whose ffmpeg is a script that never finishes; cleanup cancels any
 * running compression before tearing these down. Tests insert rows with addRow or the fixture and
 * re-read them with loadList. viewModel() wraps this shared state in a new view model with a fixed
 * clock, so a long-used view model can be compared with a fresh one over the same data.
 */
#include "app/app_entry.h"
#include "core/async/launch.h"
#include "core/bootstrap/app_bootstrap.h"
#include "core/errors/app_error.h"
#include "core/providers/app_container.h"
#include "core/storage/recording_directory.h"
#include "features/auth/domain/auth_state.h"
#include "features/compression/data/video_compression_service.h"
#include "features/compression/presentation/compression_controller.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/recording_file_guard.h"
#include "features/recordings/data/recording_file_service.h"
#include "features/recordings/data/system_opener.h"
#include "features/recordings/presentation/recordings_format.h"
#include "features/recordings/presentation/recordings_view_model.h"
#include "features/sync/presentation/sync_controller.h"

#include "app/theme/app_theme.h"
#include "support/contrast.h"
#include "support/drawn_pixels.h"
#include "support/fake_auth.h"
#include "support/fake_ffmpeg.h"
#include "support/find_item.h"
#include "support/held_list_repository.h"
#include "support/process_children.h"
#include "support/raw_sqlite.h"
#include "support/recordings_library_fixture.h"
#include "support/sample_video.h"
#include "support/system_appearance.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>
#include <map>

namespace {

// Parses an ISO date-time with milliseconds. With no offset in the text the result is in local
// time, and a malformed text gives an invalid QDateTime. Every date in the tests, the view model's
// clock included, is built this way, so starts, finishes and "now" compare on the same footing.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Fails any QML warning of the screen's test.
QStringList qmlWarnings;
// The handler installed before recordWarnings. It is kept so messages still reach the test log,
// and it is put back once the screen test is done.
QtMessageHandler previousHandler = nullptr;
// Collects only warning and critical messages, the levels at which QML reports binding and type
// errors; debug and info messages are not collected. Every message, collected or not, is still
// forwarded to the previous handler when there is one.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        qmlWarnings << message;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

// Name lookup used throughout the screen tests. The predicate is true only for an item that is
// hidden and whose name starts with card_; every other item, including a visible card, is matched
// on its name alone.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    // Cards a list keeps for reuse are hidden, and may still carry an old name.
    return findItemNamed(from, name, [](const QQuickItem& item) {
        return !item.isVisible() && item.objectName().startsWith(QStringLiteral("card_"));
    });
}

// The ffmpeg processes of this test that read `video`.
QList<pid_t> ffmpegsReading(const QString& video) {
    QList<pid_t> reading;
    // Only ffmpeg processes that childProcesses reports for this test are looked at, so an ffmpeg
    // run by anything else on the machine never counts.
    for (const pid_t pid : childProcesses(QStringLiteral("ffmpeg"))) {
        // /proc/<pid>/cmdline holds the arguments separated by NUL bytes. Splitting on '\0' and
        // comparing whole arguments matches only the exact input path, not a longer path that
        // begins with it. A process that exits between the listing and the open fails open() and
        // is skipped.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) &&
            commandLine.readAll().split('\0').contains(QFile::encodeName(video))) {
            reading << pid;
        }
    }
    return reading;
}

// Script body that FakeFfmpeg runs in place of ffmpeg. It writes "partial" to the file named by
// $out, then prints an out_time_ms progress line every 0.05 seconds forever. A compression started
// with it therefore shows progress but never ends until it is cancelled; the running-state checks
// rely on this, and cleanup cancels it.
const QByteArray kSlowFfmpeg = "printf partial > \"$out\"\n"
                               "while :; do printf 'out_time_ms=4000000\\n'; sleep 0.05; done\n";

} // namespace

// Registered so that Appearance and AppPermissionSet can be columns of the data-driven tests,
// which QTest stores as QVariant values.
Q_DECLARE_METATYPE(Appearance)
Q_DECLARE_METATYPE(AppPermissionSet)

class TestRecordingsScreen : public QObject {
    Q_OBJECT

private slots:
    // initTestCase runs once before all tests. init and cleanup run around each test function and
    // around each of its data rows, so every row gets a fresh library, list, permissions and
    // compression controller.
    void initTestCase();
    void init();
    void cleanup();

    // Each _data slot fills a table whose rows the slot of the same name runs one by one, reading
    // the values with QFETCH.
    void bytesAndDurations_data();
    void bytesAndDurations();
    void visiblePages_data();
    void visiblePages();

    void filters_data();
    void filters();
    void typingNarrowsAndWidensAgain();
    void paging();
    void selectionSpansPagesAndFilters();
    void permissionsAreCheckedAgain();
    void compressedOnlyUsesTheCopy();
    void cardTexts();
    void bulkDeletionCountsFailures();
    void failedDeletionSaysItsCauseInThai();
    void openFailuresSayWhatIsOnTheClipboard_data();
    void openFailuresSayWhatIsOnTheClipboard();
    void failingDesktopOpenerIsTold_data();
    void failingDesktopOpenerIsTold();
    void selectionNeedsAnActionOnMany_data();
    void selectionNeedsAnActionOnMany();
    void queueingMarksPendingAndMovesOn();
    void queueWithCompressionWhileBusyStillMovesOn();
    void deletingStopsItsCompression_data();
    void deletingStopsItsCompression();
    void loadFailureShowsTheError();
    void firstPageBeforeTheWholeList_data();
    void firstPageBeforeTheWholeList();
    void noRecordingsStayLoadingUntilTheWholeList();

    // From here on most tests load the real screen in a QQuickView and check items by their object
    // names; the tests above mostly drive the view model directly.
    void screenShowsAndActs();
    void screenShowsTheFirstPageWhileTheRestIsRead();
    void repairedUploadShowsAtOnce();
    void startUpRepairsInterruptedWorkBeforeAnyScreen();
    void lastDeletionShowsTheEmptyLibrary();
    void newPageStartsAtTheTop_data();
    void newPageStartsAtTheTop();
    void longPathsLoseTheirMiddle();
    void dialogsCoverTheList_data();
    void dialogsCoverTheList();
    void pagerAndDayNamesAreReadable_data();
    void pagerAndDayNamesAreReadable();
    void dialogsDimThePage_data();
    void dialogsDimThePage();
    void datePickerSpeaksThai();
    void dialogsTakeTheThemeColours_data();
    void dialogsTakeTheThemeColours();
    void compressListSpacesItsEntries();
    void screenshots();

private:
    std::unique_ptr<RecordingsLibraryFixture> fx_;
    // The list every view model reads. holdWholeList, noRecordingsStayLoadingUntilTheWholeList and
    // loadFailureShowsTheError replace it. loadList and the compression and sync controllers'
    // recordingsChanged callbacks invalidate it.
    std::unique_ptr<RecentRecordings> recent_;
    // The permissions the view model reads through authState. Granting a new set notifies the view
    // model, which emits permissionsChanged.
    std::unique_ptr<FakeAuth> auth_;
    // Serves both as the file opener and as the clipboard of the view models made by viewModel().
    // Tests read its opened and copied lists, and set refusal to make every open fail with that
    // reason.
    std::shared_ptr<RecordingOpener> opener_;
    // Declared before compression_, so it is destroyed after it. Its locator is handed to the
    // compression service that init builds.
    std::unique_ptr<FakeFfmpeg> fakeFfmpeg_;
    // Recreated by init. deletingStopsItsCompression replaces it with one over the real ffmpeg.
    // Its recordingsChanged callback holds a raw pointer to the RecentRecordings that existed when
    // it was made.
    std::unique_ptr<CompressionController> compression_;
    // When set, deletions go through it instead of QFile::remove, so a test can make chosen paths
    // fail with a reason of its choosing. init clears it.
    RemoveFile removeFile_;
    // Videos made once by ffmpeg, copied where a row needs them.
    QTemporaryDir madeVideos_;

    // Builds a new view model over the shared list, compression controller, permissions and
    // repository. Two calls therefore give independent filter, page and selection state over the
    // same data. The file service's only recording root is the fixture's root. The clock is fixed
    // at 10:00 on 10 March 2025, so the result does not depend on when the test runs.
    std::unique_ptr<RecordingsViewModel> viewModel() {
        const QString root = fx_->root();
        auto files = std::make_shared<RecordingFileService>(
            opener_, [root]() -> QCoro::Task<QStringList> { co_return QStringList{root}; },
            [this](const QString& path, QString& why) {
                // removeFile_ is read at each deletion through the captured this, not when the
                // view model is made. A test may therefore set it before or after calling
                // viewModel().
                return removeFile_ ? removeFile_(path, why) : QFile::remove(path);
            });
        FakeAuth* auth = auth_.get();
        auto vm = std::make_unique<RecordingsViewModel>(RecordingsScreenDependencies{
            .recordings = recent_.get(),
            .compression = compression_.get(),
            .authNotifier = auth,
            .authState = [auth] { return auth->state(); },
            .files = files,
            .repository = fx_->repository(),
            .clipboard = opener_,
            .clock = [] { return at("2025-03-10T10:00:00.000"); },
        });
        return vm;
    }
    // Rows only (no files), newest finish first in the list.
    Recording addRow(const QString& uuid, const QString& tracking, const QDateTime& startedAt,
                     std::function<void(Recording&)> edit = {}) {
        // Defaults: a completed, local-only recording of 30 seconds and 2048 bytes with a hash of
        // 64 'a' characters, stored under 2025/01/01/<tracking>/ below the fixture root. For
        // example, uuid a with tracking TH1 gets a file name ending in _a.mp4 in the TH1 folder,
        // finishing 30 seconds after it started.
        Recording r;
        r.uuid = uuid;
        r.trackingNumber = tracking;
        r.fileName = QStringLiteral("Vantoro_%1.mp4").arg(uuid);
        r.localPath =
            fx_->root() + QStringLiteral("/2025/01/01/") + tracking + QLatin1Char('/') + r.fileName;
        r.startedAt = startedAt;
        r.finishedAt = startedAt.addSecs(30);
        r.durationSeconds = 30;
        r.fileSize = 2048;
        r.sha256 = QString(64, QLatin1Char('a'));
        r.recordingStatus = RecordingStatusWords::completed;
        r.syncStatus = SyncStatusWords::localOnly;
        // edit runs after the defaults and before the insert. It may change any field, the path
        // and the status words included, and the stored row is the edited one.
        if (edit) {
            edit(r);
        }
        // Only the database row is written; nothing is created at localPath. This fits tests of
        // lists and texts, which never touch the file.
        await(fx_->repository()->insert(r));
        return r;
    }
    // The screen over a list of `rows` recordings, in the program's theme for this appearance.
    void showScreen(QQuickView& view, RecordingsViewModel& vm, Appearance appearance, int rows) {
        // The appearance is set before the QML is loaded, so the screen is built in that theme;
        // the check on the root's dark property below confirms it.
        useSystemAppearance(appearance);
        for (int i = 0; i < rows; ++i) {
            // Rows u0 … u(rows-1) start a minute apart from 09:00 on 10 March 2025, so the highest
            // number is the newest. Tracking numbers pad i to four digits: i = 3 gives
            // TH240101000003.
            addRow(QStringLiteral("u%1").arg(i),
                   QStringLiteral("TH24010100%1").arg(i, 4, 10, QLatin1Char('0')),
                   at("2025-03-10T09:00:00.000").addSecs(i * 60));
        }
        loadList();
        prepareQmlEngine(*view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 760);
        view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&vm)}});
        view.setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/RecordingsScreen.qml")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.rootObject()->property("dark").toBool(), appearance == Appearance::dark);
        // Waiting for card_u0, the oldest row's card, means the list has produced it before the
        // test looks at the screen.
        QTRY_VERIFY(findItem(view.rootObject(), QStringLiteral("card_u0")));
    }
    void loadList() {
        QSignalSpy changed(recent_.get(), &RecentRecordings::stateChanged);
        // invalidate starts a new read of the list. The wait ends once the state is no longer
        // loading, so rows written since the last read are in recent_ when this returns.
        recent_->invalidate();
        QTRY_VERIFY(!recent_->state().isLoading);
    }
    // 60 recordings, r59 the newest; the whole list's reads wait at the returned gate.
    void holdWholeList(std::shared_ptr<Gate>& wholeList) {
        // Names are zero-padded (r00 … r59), so their order follows their start times.
        // Even-numbered rows are returned products, which gives the returned-only filter thirty
        // matches.
        for (int i = 0; i < 60; ++i) {
            addRow(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')),
                   QStringLiteral("T%1").arg(i), at("2025-01-01T00:00:00.000").addSecs(i * 60),
                   [i](Recording& r) { r.isReturnedProduct = i % 2 == 0; });
        }
        // recent_ is rebuilt over the held repository, so view models made after this start from
        // the partial list. The old RecentRecordings is destroyed by the assignment.
        auto held = std::make_shared<HeldListRepository>(fx_->repository());
        recent_ = std::make_unique<RecentRecordings>(held);
        wholeList = held->wholeList;
        // Returning once state().newest is set means the newest rows are known while the whole
        // list is still held at the gate.
        QTRY_VERIFY(recent_->state().newest);
    }
    // The screen over `vm` in a window of the given size, shown.
    std::unique_ptr<QQuickView> showScreen(RecordingsViewModel& vm, QSize size) {
        // Unlike the other showScreen, it adds no rows, keeps the current appearance and does not
        // check the load status. It returns null when the window is never exposed, so callers
        // QVERIFY the result. The view is owned by the caller and goes with it.
        auto view = std::make_unique<QQuickView>();
        prepareQmlEngine(*view->engine());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&vm)}});
        view->setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/RecordingsScreen.qml")));
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) {
            return nullptr;
        }
        return view;
    }
    // The uuids of the current page in display order, newest first. Tests compare them as lists,
    // so order counts as well as membership.
    QStringList uuidsOnPage(RecordingsViewModel& vm) {
        QStringList uuids;
        for (int row = 0; row < vm.rowsOnPage(); ++row) {
            uuids << vm.recordingOnPage(row)->uuid;
        }
        return uuids;
    }
};

// Runs once, before any window exists. The graphics API takes effect only when chosen before the
// first Qt Quick window is made, and dialogsCoverTheList checks that it did.
void TestRecordingsScreen::initTestCase() {
    // The renderer of machines without a graphics processor, which draws none of the style's
    // layer effects: every screen here must look whole under it.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// Builds the shared state in dependency order: the fixture, then a list over its repository
// (waited on until loaded), permissions granting everything, the opener, the fake ffmpeg, and a
// compression controller whose service writes under the fixture root.
void TestRecordingsScreen::init() {
    fx_ = std::make_unique<RecordingsLibraryFixture>();
    recent_ = std::make_unique<RecentRecordings>(fx_->repository());
    QTRY_VERIFY(!recent_->state().isLoading);
    auth_ = std::make_unique<FakeAuth>();
    auth_->grant(allAppPermissions());
    opener_ = std::make_shared<RecordingOpener>();
    // The slow script keeps any compression that a test or the screen starts running until it is
    // cancelled, so busy states can be seen.
    fakeFfmpeg_ = std::make_unique<FakeFfmpeg>(kSlowFfmpeg);
    const QString root = fx_->root();
    auto service = std::make_shared<VideoCompressionService>(
        fakeFfmpeg_->locator(),
        [root]() -> QCoro::Task<QStringList> { co_return QStringList{root}; });
    // The controller tells this list to re-read after it changes a recording. That is how
    // compression results reach the view model without the test calling loadList.
    RecentRecordings* recent = recent_.get();
    compression_ = std::make_unique<CompressionController>(CompressionControllerDependencies{
        .repository = fx_->repository(),
        .service = service,
        .settings = [] { return CompressionSettings{}; },
        .recordingsChanged = [recent] { recent->invalidate(); },
        .logger = nullptr,
    });
    // Cleared so a failing remover set by one test or data row cannot carry into the next.
    removeFile_ = {};
}

void TestRecordingsScreen::cleanup() {
    // A compression still running is cancelled and waited on first, so no ffmpeg run or callback
    // outlives the objects it uses.
    if (compression_ && compression_->isBusy()) {
        compression_->cancel();
        QTRY_VERIFY(!compression_->isBusy());
    }
    // The order matters. compression_ goes before recent_, whose raw pointer its recordingsChanged
    // callback holds. The fixture goes last, because both read its repository.
    compression_.reset();
    recent_.reset();
    fx_.reset();
    // Puts the light appearance back, so a test that switched to dark does not leave the next one
    // in it.
    useSystemAppearance(Appearance::light);
}

void TestRecordingsScreen::bytesAndDurations_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("duration");
    // The same number is read as bytes and as seconds. Bytes are shown in KB with one decimal
    // below 1048576: 65 / 1024 = 0.063 shows as 0.1 KB, 3599 as 3.5 KB, and 1048575 / 1024 =
    // 1023.999 rounds to 1024.0 KB yet stays in KB. Exactly 1048576 becomes 1.0 MB.
    QTest::newRow("0") << qint64(0) << "0.0 KB"
                       << "00:00";
    QTest::newRow("65") << qint64(65) << "0.1 KB"
                        << "01:05";
    QTest::newRow("3599") << qint64(3599) << "3.5 KB"
                          << "59:59";
    // Durations under an hour are mm:ss. From an hour on, the hours are unpadded and have no upper
    // bound: 3725 s is 1 h 2 min 5 s, shown as 1:02:05, and 1048575 s is 291 h 16 min 15 s.
    QTest::newRow("3725") << qint64(3725) << "3.6 KB"
                          << "1:02:05";
    QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB"
                             << "291:16:15";
    QTest::newRow("1048576") << qint64(1048576) << "1.0 MB"
                             << "291:16:16";
}

void TestRecordingsScreen::bytesAndDurations() {
    QFETCH(qint64, value);
    QFETCH(QString, bytes);
    QFETCH(QString, duration);
    QCOMPARE(RecordingsFormat::bytes(value), bytes);
    QCOMPARE(RecordingsFormat::duration(value), duration);
}

void TestRecordingsScreen::visiblePages_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("pages");
    // Seven pages or fewer are all listed. With more, the list keeps the first page, the last page
    // and the current one with its neighbours, and leaves out the rest. On page 10 of 20 that is
    // 1, 9, 10, 11, 20; on page 1 the only neighbour is 2; on page 20 it is 19.
    QTest::newRow("one page") << 1 << 1 << QList<int>{1};
    QTest::newRow("seven pages") << 4 << 7 << QList<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("20, on 10") << 10 << 20 << QList<int>{1, 9, 10, 11, 20};
    QTest::newRow("20, on 1") << 1 << 20 << QList<int>{1, 2, 20};
    QTest::newRow("20, on 2") << 2 << 20 << QList<int>{1, 2, 3, 20};
    QTest::newRow("20, on 20") << 20 << 20 << QList<int>{1, 19, 20};
}

void TestRecordingsScreen::visiblePages() {
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(QList<int>, pages);
    QCOMPARE(RecordingsFormat::visiblePages(current, count), pages);
}

void TestRecordingsScreen::filters_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("returnedOnly");
    QTest::addColumn<bool>("compressedOnly");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing set: list order")
        << QString() << QDate() << false << false << QStringList{"e", "d", "c", "b", "a"};
    // The search is trimmed and compared without regard to case, against both tracking and order
    // numbers. " aB" finds a through XAB123 and b through its order ab-9, which can only happen if
    // the leading space is dropped.
    QTest::newRow("' ab' in tracking and order, any case")
        << QStringLiteral(" aB") << QDate() << false << false << QStringList{"b", "a"};
    // Only c is found for 5 January. It started at 23:59:50 that day and finished 30 seconds later
    // on the 6th, so the day filter goes by the start.
    QTest::newRow("day of the start, not of the finish")
        << QString() << QDate(2025, 1, 5) << false << false << QStringList{"c"};
    QTest::newRow("returned only") << QString() << QDate() << true << false << QStringList{"d"};
    QTest::newRow("compressed only")
        << QString() << QDate() << false << true << QStringList{"e", "a"};
    // Filters combine: "ab" alone finds a and b, and adding compressed-only leaves just a, since b
    // is not compressed.
    QTest::newRow("all together") << QStringLiteral("ab") << QDate() << false << true
                                  << QStringList{"a"};
    QTest::newRow("no match") << QStringLiteral("zzz") << QDate() << false << false
                              << QStringList{};
}

void TestRecordingsScreen::filters() {
    QFETCH(QString, search);
    QFETCH(QDate, day);
    QFETCH(bool, returnedOnly);
    QFETCH(bool, compressedOnly);
    QFETCH(QStringList, expected);
    const auto compressed = [](Recording& r) {
        r.compressionStatus = CompressionStatusWords::compressed;
    };
    // Five rows a to e with rising start times, so list order is e, d, c, b, a. a and e are
    // compressed, b carries an order number, c straddles midnight, and d is the only returned
    // product.
    addRow("a", "XAB123", at("2025-01-01T10:00:00.000"), compressed);
    addRow("b", "TH2", at("2025-01-02T10:00:00.000"),
           [](Recording& r) { r.orderNumber = QStringLiteral("ab-9"); });
    addRow("c", "TH3", at("2025-01-05T23:59:50.000"));
    addRow("d", "TH4", at("2025-01-06T10:00:00.000"),
           [](Recording& r) { r.isReturnedProduct = true; });
    addRow("e", "TH5", at("2025-01-07T10:00:00.000"), compressed);
    loadList();
    auto vm = viewModel();
    // An invalid QDate in the row means no day filter, so selectDate is called only for a real
    // day.
    vm->setSearchText(search);
    if (day.isValid()) {
        vm->selectDate(day);
    }
    vm->setReturnedOnly(returnedOnly);
    vm->setCompressedOnly(compressedOnly);
    // Every case fits on one page of the default size, so the filtered count equals the expected
    // size, there is one page, and the view stays on it.
    QCOMPARE(uuidsOnPage(*vm), expected);
    QCOMPARE(vm->filteredCount(), expected.size());
    QCOMPARE(vm->pageCount(), 1);
    QCOMPARE(vm->currentPage(), 1);
}

// Each step is checked against a fresh view model that filters the whole list at once.
void TestRecordingsScreen::typingNarrowsAndWidensAgain() {
    // Four rows chosen so that prefixes split them. TH100 and TH110 share th1, c matches th1 only
    // through its order number, TH200 drops out at th1, and only b is a returned product.
    addRow("a", "TH100", at("2025-01-01T10:00:00.000"));
    addRow("b", "TH110", at("2025-01-02T10:00:00.000"),
           [](Recording& r) { r.isReturnedProduct = true; });
    addRow("c", "XH100", at("2025-01-03T10:00:00.000"),
           [](Recording& r) { r.orderNumber = QStringLiteral("th1"); });
    addRow("d", "TH200", at("2025-01-04T10:00:00.000"));
    loadList();
    auto typing = viewModel();
    struct Step {
        const char* text;
        bool returnedOnly;
    };
    // The steps narrow (t, th, th1, th11), widen back to th1, add and drop returned-only, move to
    // infixes (h1, xh1) and end empty. A result carried over from a narrower step would therefore
    // show as a difference at a widening step.
    const Step steps[] = {{"t", false},   {"th", false},  {"th1", false}, {"th11", false},
                          {"th1", false}, {"th1", true},  {"th10", true}, {"h1", true},
                          {"h1", false},  {"xh1", false}, {"", false}};
    for (const Step& step : steps) {
        // Both view models get the flag before the text, in the same order. Any difference between
        // them can then come only from the earlier steps the typing one has seen.
        typing->setReturnedOnly(step.returnedOnly);
        typing->setSearchText(QString::fromLatin1(step.text));
        auto fresh = viewModel();
        fresh->setReturnedOnly(step.returnedOnly);
        fresh->setSearchText(QString::fromLatin1(step.text));
        QVERIFY2(uuidsOnPage(*typing) == uuidsOnPage(*fresh), step.text);
    }
    // After the final, empty step every row is back, newest first.
    QCOMPARE(uuidsOnPage(*typing), (QStringList{"d", "c", "b", "a"}));
}

void TestRecordingsScreen::paging() {
    // 101 rows r000 … r100, a minute apart. With the default of 50 per page that is 3 pages
    // holding 50, 50 and 1.
    for (int i = 0; i < 101; ++i) {
        addRow(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("T%1").arg(i),
               at("2025-01-01T00:00:00.000").addSecs(i * 60));
    }
    loadList();
    auto vm = viewModel();
    QCOMPARE(vm->pageCount(), 3);
    QCOMPARE(vm->rowsOnPage(), 50);
    vm->setPage(3);
    QCOMPARE(vm->rowsOnPage(), 1);
    QCOMPARE(vm->visiblePages(), (QVariantList{1, 2, 3}));
    // Changing the page size returns to page 1: 101 rows at 100 per page make 2 pages.
    vm->setPageSize(100);
    QCOMPARE(vm->currentPage(), 1);
    QCOMPARE(vm->pageCount(), 2);
    vm->setPageSize(50);
    // Back to 50 per page and on page 3, whose only row, recordingOnPage(0), is the oldest, r000.
    // Deleting it leaves 100 rows in 2 pages, and page 2 is shown.
    vm->setPage(3);
    // The one recording of page 3 goes: page 2 is shown, though page 3 stays stored.
    await(fx_->repository()->markDeleted(vm->recordingOnPage(0)->uuid));
    loadList();
    QCOMPARE(vm->pageCount(), 2);
    QCOMPARE(vm->currentPage(), 2);
    vm->previousPage();
    QCOMPARE(vm->currentPage(), 1);
    // From page 2, a change of the search text starts again at page 1.
    vm->setPage(2);
    vm->setSearchText(QStringLiteral("t"));
    QCOMPARE(vm->currentPage(), 1);
}

void TestRecordingsScreen::selectionSpansPagesAndFilters() {
    for (int i = 0; i < 60; ++i) {
        addRow(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("T%1").arg(i),
               at("2025-01-01T00:00:00.000").addSecs(i * 60));
    }
    loadList();
    auto vm = viewModel();
    // r59 and r58 are on page 1 and r00 on page 2. The search T1 matches none of them, since their
    // tracking numbers are T59, T58 and T0, yet the selection keeps all three in the order they
    // were chosen.
    vm->setSelected(QStringLiteral("r59"), true);
    vm->setSelected(QStringLiteral("r58"), true);
    vm->setSelected(QStringLiteral("r00"), true);
    vm->setSearchText(QStringLiteral("T1"));
    QCOMPARE(vm->selectedCount(), 3);
    QCOMPARE(vm->selectedUuids(), (QStringList{"r59", "r58", "r00"}));
    vm->setSearchText(QString());
    vm->setPage(2);
    QVERIFY(!vm->allOnPageSelected());
    // Page 2 holds r09 … r00, ten rows. Selecting them all adds nine new ones, giving 12.
    vm->setAllOnPageSelected(true);
    QCOMPARE(vm->selectedCount(), 3 + 9); // r00 was already on page 2
    QVERIFY(vm->allOnPageSelected());
    // Clearing the page removes all ten, r00 included, leaving only the two choices from page 1.
    vm->setAllOnPageSelected(false);
    QCOMPARE(vm->selectedUuids(), (QStringList{"r59", "r58"}));
    // The selection survives a fresh read of the list, because both uuids still exist.
    loadList();
    QCOMPARE(vm->selectedCount(), 2);
}

void TestRecordingsScreen::permissionsAreCheckedAgain() {
    const Recording r =
        fx_->addRecording(QStringLiteral("a"), QStringLiteral("TA"), at("2025-01-01T10:00:00.000"));
    loadList();
    auto vm = viewModel();
    QSignalSpy notices(vm.get(), &RecordingsViewModel::noticeRequested);
    QSignalSpy permissions(vm.get(), &RecordingsViewModel::permissionsChanged);
    QVERIFY(vm->canCopyPath());
    // Granting a set without the copy-path right emits permissionsChanged exactly once and turns
    // canCopyPath off at once, with no re-read of the list.
    auth_->grant(allPermissionsBut(AppPermission::recordingsCopyPath));
    QCOMPARE(permissions.count(), 1);
    QVERIFY(!vm->canCopyPath());
    // A refused copy writes nothing to the clipboard. It emits the first of the four notices
    // counted below.
    vm->copyPath(r.uuid);
    QCOMPARE(opener_->copied, QStringList{});
    // Each bulk right is taken away in turn, and all three requests are made each time. The ||
    // lets the two still-permitted requests return anything; only the one whose right is missing
    // must fail. Four notices in all means the permitted requests emitted none, only the copy
    // refusal and the three denials did.
    for (const auto missing :
         {AppPermission::recordingsCompress, AppPermission::recordingsQueueUpload,
          AppPermission::recordingsDelete}) {
        auth_->grant(allPermissionsBut(missing));
        const QStringList one{r.uuid};
        QVERIFY(!vm->requestCompress(one) || missing != AppPermission::recordingsCompress);
        QVERIFY(!vm->requestQueue(one) || missing != AppPermission::recordingsQueueUpload);
        QVERIFY(!vm->requestDelete(one) || missing != AppPermission::recordingsDelete);
    }
    QCOMPARE(notices.count(), 4);
    for (const auto& notice : notices) {
        QCOMPARE(notice.first().toString(), QStringLiteral("คุณไม่มีสิทธิ์ใช้งานฟังก์ชันนี้"));
    }
    auth_->grant(allAppPermissions());
    // With every right back, the copy writes the recording's own path and emits the copied notice,
    // the last one recorded.
    vm->copyPath(r.uuid);
    QCOMPARE(opener_->copied, QStringList{r.localPath});
    QCOMPARE(notices.last().first().toString(), QStringLiteral("คัดลอกตำแหน่งไฟล์แล้ว"));
}

void TestRecordingsScreen::compressedOnlyUsesTheCopy() {
    Recording r =
        fx_->addRecording(QStringLiteral("a"), QStringLiteral("TA"), at("2025-01-01T10:00:00.000"));
    // The copy's path comes from compressedCopyPath. Writing it and marking the row compressed,
    // with 5 bytes as its size, lets the row pass the compressed-only filter.
    const QString copy = compressedCopyPath(r.localPath);
    RecordingsLibraryFixture::write(copy, "small");
    await(fx_->repository()->updateCompression(
        {CompressionStatusWords::compressed, r.uuid, copy, 5}));
    loadList();
    auto vm = viewModel();
    vm->setCompressedOnly(true);
    // With compressed-only on, play and copy use the copy's path, while reveal opens the folder of
    // the original, as the expected opened list shows.
    vm->play(r.uuid);
    // play and reveal finish asynchronously. Waiting on isActing after each keeps their entries in
    // a fixed order in the opener's lists.
    QTRY_VERIFY(!vm->isActing());
    vm->copyPath(r.uuid);
    vm->reveal(r.uuid);
    QTRY_VERIFY(!vm->isActing());
    QCOMPARE(opener_->opened, (QStringList{copy, QFileInfo(r.localPath).path()}));
    QCOMPARE(opener_->copied, QStringList{copy});
}

void TestRecordingsScreen::cardTexts() {
    // A start at 14:05:09 on 31 January, 3725 s and 1048576 bytes give 31/01/2025 14:05:09,
    // 1:02:05 and 1.0 MB in the details line. The order number keeps its angle brackets as plain
    // text.
    addRow("a", "TH1", at("2025-01-31T14:05:09.000"), [](Recording& r) {
        r.durationSeconds = 3725;
        r.fileSize = 1048576;
        r.orderNumber = QStringLiteral("<b>ORD</b>");
        r.weightValue = 1.5;
        r.weightMeasuredAt = at("2025-01-31T14:05:08.000");
        r.compressionStatus = CompressionStatusWords::compressed;
        r.compressedPath = r.localPath + QStringLiteral(".compressed.mp4");
    });
    loadList();
    auto vm = viewModel();
    const Recording* r = vm->recordingOnPage(0);
    QVERIFY(r);
    using Role = RecordingsPageModel::Role;
    QCOMPARE(vm->pageData(*r, Role::DetailsRole).toString(),
             QStringLiteral("31/01/2025 14:05:09  •  1:02:05  •  1.0 MB  •  Order: <b>ORD</b>"));
    // 1.5 is shown with three decimals as 1.500 kg, followed by the time of the weight reading,
    // 14:05:08.
    QCOMPARE(vm->pageData(*r, Role::WeightRole).toString(),
             QStringLiteral("น้ำหนัก: 1.500 kg  •  อ่านเมื่อ 14:05:08"));
    // No compressed size is set, so the copy's size shows as 0.0 KB after its path.
    QCOMPARE(vm->pageData(*r, Role::CompressedRole).toString(),
             QStringLiteral("บีบอัดแล้ว: ") + *r->compressedPath + QStringLiteral("  •  0.0 KB"));
}

void TestRecordingsScreen::bulkDeletionCountsFailures() {
    QStringList paths;
    // Four recordings a, b, c, d, a minute apart. The remover below fails b's file with the reason
    // "busy" and removes the others.
    for (const char* uuid : {"a", "b", "c", "d"}) {
        paths << fx_->addRecording(QString::fromLatin1(uuid),
                                   QStringLiteral("T") + QString::fromLatin1(uuid),
                                   at("2025-01-01T10:00:00.000").addSecs(paths.size() * 60))
                     .localPath;
    }
    const QString stuck = paths[1];
    removeFile_ = [stuck](const QString& path, QString& why) {
        if (path == stuck) {
            why = QStringLiteral("busy");
            return false;
        }
        return QFile::remove(path);
    };
    loadList();
    auto vm = viewModel();
    QSignalSpy notices(vm.get(), &RecordingsViewModel::noticeRequested);
    // All four are on page 1, so selecting the page selects every one of them.
    vm->setAllOnPageSelected(true);
    const QStringList chosen = vm->selectedUuids();
    // requestDelete only checks and asks; confirmDeleteSelected deletes the chosen uuids.
    QVERIFY(vm->requestDelete(chosen));
    vm->confirmDeleteSelected(chosen);
    QTRY_VERIFY(!vm->isActing());
    // Two notices: first b's failure, naming its file and reason, then a summary counting three
    // deleted and one failed.
    QCOMPARE(notices.count(), 2);
    QVERIFY(notices[0].first().toString().startsWith(
        QStringLiteral("ลบไฟล์ Vantoro_20250101_100100.mp4 ไม่สำเร็จ: ")));
    QCOMPARE(notices[1].first().toString(), QStringLiteral("ลบสำเร็จ 3 รายการ, ไม่สำเร็จ 1 รายการ"));
    // The one that failed stays selected and stays in the library. The total settles at 1 once the
    // list is read again.
    QCOMPARE(vm->selectedUuids(), QStringList{QStringLiteral("b")});
    QCOMPARE(fx_->liveUuids(), QStringList{QStringLiteral("b")});
    QTRY_COMPARE(vm->totalCount(), 1);
}

// The cause in Thai with the system's words, and where it stopped as a path: no kind of failure,
// no "path = '...'".
void TestRecordingsScreen::failedDeletionSaysItsCauseInThai() {
    const Recording r =
        fx_->addRecording(QStringLiteral("a"), QStringLiteral("TA"), at("2025-01-01T10:00:00.000"));
    // strerror gives the system's own wording for EACCES in the current locale. The expected
    // notice puts a Thai cause first, then that wording in parentheses, then the path.
    // confirmDeleteOne deletes without a separate request step.
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    removeFile_ = [denied](const QString&, QString& why) {
        why = denied;
        return false;
    };
    loadList();
    auto vm = viewModel();
    QSignalSpy notices(vm.get(), &RecordingsViewModel::noticeRequested);
    vm->confirmDeleteOne(r.uuid);
    QTRY_VERIFY(!vm->isActing());
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices[0].first().toString(),
             QStringLiteral("ลบไฟล์ %1 ไม่สำเร็จ: ไม่มีสิทธิ์เข้าถึง (%2) ที่ %3")
                 .arg(r.fileName, denied, r.localPath));
}

// A desktop without a player or file manager: each action says that no program could open it
// and what is on the clipboard, and share no longer claims it opened the folder.
void TestRecordingsScreen::openFailuresSayWhatIsOnTheClipboard_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("mayCopy");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("copied"); // video, folder or nothing
    // The reason the opener gives for refusing. Each expected notice ends with it in parentheses.
    const QString why = QStringLiteral(" (xdg-open: no method available)");
    QTest::newRow("play") << "play" << true
                          << QStringLiteral("เปิดวิดีโอไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดวิดีโอได้ "
                                            "คัดลอกตำแหน่งไฟล์ไว้ในคลิปบอร์ดแล้ว: <video>") +
                                 why
                          << "video";
    // Without the copy-path right, play names the path in its notice but leaves the clipboard
    // empty.
    QTest::newRow("play, no right to copy")
        << "play" << false
        << QStringLiteral("เปิดวิดีโอไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดวิดีโอได้ ตำแหน่งไฟล์: <video> "
                          "(ไม่ได้คัดลอกไว้ในคลิปบอร์ด เพราะไม่มีสิทธิ์คัดลอกตำแหน่งไฟล์)") +
               why
        << "";
    QTest::newRow("reveal") << "reveal" << true
                            << QStringLiteral("เปิดโฟลเดอร์ไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดโฟลเดอร์ได้ "
                                              "คัดลอกตำแหน่งโฟลเดอร์ไว้ในคลิปบอร์ดแล้ว: <folder>") +
                                   why
                            << "folder";
    // Share runs without the copy-path right, yet still puts the video path on the clipboard for
    // sharing.
    QTest::newRow("share") << "share" << false
                           << QStringLiteral("เปิดโฟลเดอร์ไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดโฟลเดอร์ได้ "
                                             "คัดลอกตำแหน่งไฟล์ไว้ในคลิปบอร์ดสำหรับแชร์แล้ว: <video>") +
                                  why
                           << "video";
}

void TestRecordingsScreen::openFailuresSayWhatIsOnTheClipboard() {
    QFETCH(QString, action);
    QFETCH(bool, mayCopy);
    QFETCH(QString, told);
    QFETCH(QString, copied);
    const Recording r =
        fx_->addRecording(QStringLiteral("a"), QStringLiteral("TA"), at("2025-01-01T10:00:00.000"));
    const QString folder = QFileInfo(r.localPath).path();
    loadList();
    // mayCopy false removes only the copy-path right; every other right stays.
    if (!mayCopy) {
        auth_->grant(allPermissionsBut(AppPermission::recordingsCopyPath));
    }
    // With refusal set, every open through this opener fails with that reason and adds nothing to
    // opened.
    opener_->refusal = QStringLiteral("xdg-open: no method available");
    auto vm = viewModel();
    QSignalSpy notices(vm.get(), &RecordingsViewModel::noticeRequested);
    if (action == QLatin1String("play")) {
        vm->play(r.uuid);
    } else if (action == QLatin1String("reveal")) {
        vm->reveal(r.uuid);
    } else {
        vm->share(r.uuid);
    }
    QTRY_VERIFY(!vm->isActing());
    QCOMPARE(notices.count(), 1);
    // The tokens <video> and <folder> in the expected text are replaced now that the recording's
    // path and folder are known.
    told.replace(QStringLiteral("<video>"), r.localPath)
        .replace(QStringLiteral("<folder>"), folder);
    QCOMPARE(notices[0].first().toString(), told);
    const QStringList expected = copied == QLatin1String("video")    ? QStringList{r.localPath}
                                 : copied == QLatin1String("folder") ? QStringList{folder}
                                                                     : QStringList{};
    QCOMPARE(opener_->copied, expected);
    // No row counts anything as opened, since each open was refused.
    QCOMPARE(opener_->opened, QStringList{});
}

// The desktop's own opener, found on PATH as on a station: a stand-in that answers as xdg-open
// does without a desktop (exit 3, "no method available") is told and the path is on the
// clipboard; one that opened is not told as failed, and share then says what it did.
void TestRecordingsScreen::failingDesktopOpenerIsTold_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("told");
    const QString failing =
        QStringLiteral("#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
    const QString opening = QStringLiteral("#!/bin/sh\nexit 0\n");
    QTest::newRow("play, nothing opens")
        << failing << "play"
        << QStringLiteral("เปิดวิดีโอไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดวิดีโอได้ "
                          "คัดลอกตำแหน่งไฟล์ไว้ในคลิปบอร์ดแล้ว: <video> (xdg-open: no method available)");
    QTest::newRow("share, nothing opens")
        << failing << "share"
        << QStringLiteral("เปิดโฟลเดอร์ไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดโฟลเดอร์ได้ "
                          "คัดลอกตำแหน่งไฟล์ไว้ในคลิปบอร์ดสำหรับแชร์แล้ว: <video> "
                          "(xdg-open: no method available)");
    QTest::newRow("share, the folder opens") << opening << "share" << kSharedByPathNotice;
    QTest::newRow("play, the player opens") << opening << "play" << QString();
}

void TestRecordingsScreen::failingDesktopOpenerIsTold() {
    QFETCH(QString, script);
    QFETCH(QString, action);
    QFETCH(QString, told);
    QTemporaryDir bin;
    // A script named xdg-open in a fresh folder is placed first on PATH, so the desktop opener
    // finds it before any other. The scope guard puts PATH back even when a check fails.
    const QString program = QDir(bin.path()).filePath(QStringLiteral("xdg-open"));
    RecordingsLibraryFixture::write(program, script.toUtf8());
    // Owner read, write and execute. Without the execute bit the script could not run from PATH.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });

    const Recording r =
        fx_->addRecording(QStringLiteral("a"), QStringLiteral("TA"), at("2025-01-01T10:00:00.000"));
    loadList();
    // A known text on the real clipboard, so afterwards the test can tell whether the view model
    // wrote to it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Here the desktop opener is both the opener and the clipboard, unlike viewModel(), which uses
    // the recording opener for both.
    auto desktop = std::make_shared<DesktopSystemOpener>();
    const QString root = fx_->root();
    FakeAuth* auth = auth_.get();
    RecordingsViewModel vm(RecordingsScreenDependencies{
        .recordings = recent_.get(),
        .compression = compression_.get(),
        .authNotifier = auth,
        .authState = [auth] { return auth->state(); },
        .files = std::make_shared<RecordingFileService>(
            desktop, [root]() -> QCoro::Task<QStringList> { co_return QStringList{root}; }),
        .repository = fx_->repository(),
        .clipboard = desktop,
        .clock = [] { return at("2025-03-10T10:00:00.000"); },
    });
    QSignalSpy notices(&vm, &RecordingsViewModel::noticeRequested);
    if (action == QLatin1String("play")) {
        vm.play(r.uuid);
    } else {
        vm.share(r.uuid);
    }
    QTRY_VERIFY(!vm.isActing());
    told.replace(QStringLiteral("<video>"), r.localPath);
    // A play that worked emits no notice at all; every other row expects exactly one.
    QCOMPARE(notices.count(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty()) {
        QCOMPARE(notices[0].first().toString(), told);
    }
    // Share copies the path in both of its rows; play copies it only when it failed, that is, when
    // a notice is expected.
    const bool copied = action == QLatin1String("share") || !told.isEmpty();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied ? r.localPath : QStringLiteral("before"));
}

// Without deleting, compressing or uploading, a selection would lead nowhere: no box on the cards
// and no "เลือกทั้งหมด". Any one of them brings them back.
void TestRecordingsScreen::selectionNeedsAnActionOnMany_data() {
    QTest::addColumn<AppPermissionSet>("rights");
    QTest::addColumn<bool>("selectable");
    // Starts from every right and removes the three bulk actions. Each further row adds one of
    // them back and is named after that permission.
    AppPermissionSet none = allAppPermissions();
    none.remove(AppPermission::recordingsDelete);
    none.remove(AppPermission::recordingsCompress);
    none.remove(AppPermission::recordingsQueueUpload);
    QTest::newRow("none of the three") << none << false;
    for (const auto one : {AppPermission::recordingsDelete, AppPermission::recordingsCompress,
                           AppPermission::recordingsQueueUpload}) {
        AppPermissionSet rights = none;
        rights.insert(one);
        QTest::newRow(qPrintable(appPermissionName(one))) << rights << true;
    }
}

void TestRecordingsScreen::selectionNeedsAnActionOnMany() {
    QFETCH(AppPermissionSet, rights);
    QFETCH(bool, selectable);
    auth_->grant(rights);
    auto vm = viewModel();
    // canSelect follows the rights, and the screen follows canSelect: both the card's box and the
    // select-all box are shown exactly when it is true.
    QCOMPARE(vm->canSelect(), selectable);
    QQuickView view;
    showScreen(view, *vm, Appearance::light, 2);
    auto* card = findItem(view.rootObject(), QStringLiteral("card_u0"));
    QVERIFY(card);
    auto* box = findItem(card, QStringLiteral("selectBox"));
    auto* all = findItem(view.rootObject(), QStringLiteral("selectAllBox"));
    QVERIFY(box && all);
    QCOMPARE(box->isVisible(), selectable);
    QCOMPARE(all->isVisible(), selectable);
    // The card's own actions stay.
    QVERIFY(findItem(card, QStringLiteral("playButton"))->isVisible());
}

void TestRecordingsScreen::queueingMarksPendingAndMovesOn() {
    // a is already uploaded and b is local only. Both are queued and both come out pending, so an
    // earlier upload does not exclude a recording from the queue.
    addRow("a", "TA", at("2025-01-01T10:00:00.000"),
           [](Recording& r) { r.syncStatus = SyncStatusWords::uploaded; });
    addRow("b", "TB", at("2025-01-01T11:00:00.000"));
    loadList();
    auto vm = viewModel();
    QSignalSpy moves(vm.get(), &RecordingsViewModel::navigationRequested);
    QVERIFY(vm->requestQueue({"a", "b"}));
    // false queues without compressing first. The view model then asks once to move to /sync.
    vm->confirmQueue({"a", "b"}, false);
    QTRY_COMPARE(moves.count(), 1);
    QCOMPARE(moves.first().first().toString(), QStringLiteral("/sync"));
    // Queueing changes the rows and the list is re-read. Waiting until it has loaded keeps the
    // check from reading the old state.
    QTRY_VERIFY(!recent_->state().isLoading);
    for (const Recording& r : *recent_->state().recordings) {
        QCOMPARE(r.syncStatus, SyncStatusWords::pending);
    }
}

void TestRecordingsScreen::queueWithCompressionWhileBusyStillMovesOn() {
    const Recording busy = fx_->addRecording(QStringLiteral("busy"), QStringLiteral("TB"),
                                             at("2025-01-01T10:00:00.000"));
    const Recording other = fx_->addRecording(QStringLiteral("other"), QStringLiteral("TO"),
                                              at("2025-01-01T11:00:00.000"));
    loadList();
    auto vm = viewModel();
    // Starts a compression of busy with the never-ending fake ffmpeg, so the controller stays
    // busy.
    vm->confirmCompress({busy.uuid});
    QTRY_VERIFY(vm->anyCompressing());
    QSignalSpy moves(vm.get(), &RecordingsViewModel::navigationRequested);
    // Asks to compress other before queueing it while the controller is busy. The view model still
    // navigates once, but other is not added to the compression state.
    vm->confirmQueue({other.uuid}, true);
    QTRY_COMPARE(moves.count(), 1);
    QVERIFY(!compression_->state().contains(other.uuid));
    vm->cancelCompression();
    QTRY_VERIFY(!compression_->isBusy());
    // After the cancel and a fresh read, neither recording is pending, so the busy request queued
    // nothing.
    loadList();
    for (const Recording& r : *recent_->state().recordings) {
        QCOMPARE(r.syncStatus, SyncStatusWords::localOnly);
    }
}

void TestRecordingsScreen::deletingStopsItsCompression_data() {
    QTest::addColumn<QString>("deleted");
    QTest::newRow("while its ffmpeg runs") << QStringLiteral("slow");
    QTest::newRow("while it waits in the batch") << QStringLiteral("next");
}

void TestRecordingsScreen::deletingStopsItsCompression() {
    QFETCH(QString, deleted);
    // The real ffmpeg. The video of parcel "slow" is read at its own pace: its copy takes the
    // video's twenty seconds unless the run is ended.
    const QByteArray real = FfmpegLocator().ffmpegPath().toUtf8();
    // Wraps the real ffmpeg. When the run's $src matches *slow*, -re makes ffmpeg read the input
    // at its native rate, so the 20-second video takes about 20 seconds; any other source runs at
    // full speed.
    FakeFfmpeg realFfmpeg("case \"$src\" in *slow*) exec " + real + " -re \"$@\";; esac\nexec " +
                          real + " \"$@\"");
    const QString root = fx_->root();
    auto service = std::make_shared<VideoCompressionService>(
        realFfmpeg.locator(),
        [root]() -> QCoro::Task<QStringList> { co_return QStringList{root}; });
    RecentRecordings* recent = recent_.get();
    // Replaces the controller built in init with one over the real program. A 1 MB target and the
    // ultrafast preset keep the one-second video quick.
    compression_ = std::make_unique<CompressionController>(CompressionControllerDependencies{
        .repository = fx_->repository(),
        .service = service,
        .settings =
            [] {
                CompressionSettings s;
                s.targetSizeMb = 1;
                s.preset = CompressionPreset::ultrafast;
                return s;
            },
        .recordingsChanged = [recent] { recent->invalidate(); },
        .logger = nullptr,
    });
    // ffprobe beside it, so that a copy's rate is never above its source's.
    QVERIFY(QFile::link(FfmpegLocator().ffprobePath(),
                        QFileInfo(realFfmpeg.locator().ffmpegPath()).dir().filePath("ffprobe")));
    // Two rows: slow, 20 s long and started 20 s after 10:00, and next, 1 s long and started 1 s
    // after it. The made video replaces the fixture's file, and the duration and size are taken
    // from it before the row is stored.
    std::map<QString, Recording> videos;
    for (const auto& [tracking, seconds] :
         {std::pair{QStringLiteral("slow"), 20}, std::pair{QStringLiteral("next"), 1}}) {
        Recording r =
            fx_->fileVideo(tracking, tracking, at("2025-01-01T10:00:00.000").addSecs(seconds));
        // Noise stored at a high rate, as a camera's picture is: its copy comes out smaller. Made
        // once for both rows; each row files its own copy.
        const QString made = madeVideos_.filePath(tracking + QStringLiteral(".mp4"));
        if (!QFileInfo::exists(made)) {
            QVERIFY(makeSampleVideo(made, {.size = {640, 360},
                                           .framesPerSecond = 25,
                                           .durationSeconds = double(seconds),
                                           .videoFilter = QStringLiteral("noise=alls=30:allf=t"),
                                           .sound = SampleVideo::Sound::tone})
                        .made());
        }
        QVERIFY(QFile::remove(r.localPath));
        QVERIFY(QFile::copy(made, r.localPath));
        r.durationSeconds = seconds;
        r.fileSize = QFileInfo(r.localPath).size();
        await(fx_->repository()->insert(r));
        videos[tracking] = r;
    }
    const Recording slow = videos[QStringLiteral("slow")];
    const Recording next = videos[QStringLiteral("next")];
    loadList();
    auto vm = viewModel();
    // Both go in one batch that runs in the background. Any exception is dropped; the outcome is
    // checked through files, processes and the controller's state.
    launch(compression_->enqueue({slow, next}), [](std::exception_ptr) {});
    // Up to 20 s for slow's work file to receive its first bytes, which shows its ffmpeg has
    // started. Exactly one ffmpeg then reads that video.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(compressionWorkPath(slow.localPath)).size() > 0, 20'000);
    QCOMPARE(ffmpegsReading(slow.localPath).size(), 1);

    const Recording gone = videos[deleted];
    // The deletion is confirmed directly: in one row for the running slow, in the other for next,
    // still waiting in the batch.
    vm->confirmDeleteOne(gone.uuid);
    QTRY_VERIFY(!vm->isActing());
    QVERIFY(!QFileInfo::exists(gone.localPath));
    // Once the deletion is done, nothing of the deleted recording's compression runs or stays.
    QVERIFY(ffmpegsReading(gone.localPath).isEmpty());
    QVERIFY(!QFileInfo::exists(compressionWorkPath(gone.localPath)));
    QVERIFY(!QFileInfo::exists(compressedCopyPath(gone.localPath)));
    // Read straight from the database: the row still exists, is marked deleted, and its
    // compression status is back to none.
    RawSqlite database(fx_->databasePath());
    const QList<QVariantList> rows = database.rows(
        QStringLiteral("SELECT compression_status, deleted_at IS NOT NULL FROM recordings "
                       "WHERE uuid = '%1'")
            .arg(gone.uuid));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), CompressionStatusWords::none);
    QCOMPARE(rows[0][1].toLongLong(), 1);

    // When the running one was deleted, its state reads none and the batch moves on to next, which
    // must finish within 20 s.
    if (gone.uuid == slow.uuid) {
        QCOMPARE(compression_->state().value(slow.uuid).status, CompressionStatusWords::none);
        // The rest of the batch goes on.
        QTRY_COMPARE_WITH_TIMEOUT(compression_->state().value(next.uuid).status,
                                  CompressionStatusWords::compressed, 20'000);
    } else {
        // The batch goes on with the running one, and never starts the deleted one.
        QCOMPARE(ffmpegsReading(slow.localPath).size(), 1);
        // Cancelling ends slow's run. next never had an ffmpeg run and never entered the
        // controller's state.
        compression_->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!compression_->isBusy(), 10'000);
        QCOMPARE(FakeFfmpeg::runsFor(next.localPath), 0);
        QVERIFY(!compression_->state().contains(next.uuid));
    }
    // Both rows wait for the controller to go idle before cleanup, so no real ffmpeg outlives the
    // test.
    QTRY_VERIFY_WITH_TIMEOUT(!compression_->isBusy(), 20'000);
}

void TestRecordingsScreen::loadFailureShowsTheError() {
    // A database object that was never initialized, so every read through it fails and the list's
    // load ends in an error.
    auto closed =
        std::make_shared<AppDatabase>(nullptr, fx_->root() + QStringLiteral("/closed.db"));
    recent_ =
        std::make_unique<RecentRecordings>(std::make_shared<SqliteRecordingRepository>(closed));
    QTRY_VERIFY(!recent_->state().isLoading);
    auto vm = viewModel();
    // The repository's error text is shown as it is, and loading is false once the error is known.
    QCOMPARE(vm->loadError(), QStringLiteral("Bad state: Database has not been initialized."));
    QVERIFY(!vm->loading());
}

void TestRecordingsScreen::firstPageBeforeTheWholeList_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("returnedOnly");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("shownFirst");
    QStringList newest;
    // newest runs from r59 down to r10, the first page of 50. all adds r09 … r00 with their zero
    // padding, 60 in all.
    for (int i = 59; i >= 10; --i) {
        newest << QStringLiteral("r%1").arg(i);
    }
    QStringList all = newest;
    for (int i = 9; i >= 0; --i) {
        all << QStringLiteral("r0%1").arg(i);
    }
    QTest::newRow("first page of 50") << QString() << false << 50 << 1 << newest;
    // With 100 per page, all 60 rows are on the first page even while the list is partial.
    QTest::newRow("first page of 100: all 60") << QString() << false << 100 << 1 << all;
    // A second page, a search or the returned-only filter shows nothing until the whole list has
    // been read.
    QTest::newRow("second page waits") << QString() << false << 50 << 2 << QStringList{};
    QTest::newRow("search waits") << QStringLiteral("T5") << false << 50 << 1 << QStringList{};
    QTest::newRow("filter chip waits") << QString() << true << 50 << 1 << QStringList{};
}

// While only the newest rows are known the first page may be shown, but no count, no other page
// and no filter result is given before the whole list; then the state is that of a view model
// made over the whole list.
void TestRecordingsScreen::firstPageBeforeTheWholeList() {
    QFETCH(QString, search);
    QFETCH(bool, returnedOnly);
    QFETCH(int, pageSize);
    QFETCH(int, page);
    QFETCH(QStringList, shownFirst);
    std::shared_ptr<Gate> wholeList;
    holdWholeList(wholeList);
    auto vm = viewModel();
    // The settings are applied before the whole list arrives. The view model keeps them and
    // applies them once it does.
    vm->setPageSize(pageSize);
    vm->setSearchText(search);
    vm->setReturnedOnly(returnedOnly);
    vm->setPage(page);

    // Partial, not loading, because the first rows are known. The counts read zero, there is one
    // page and there are no page buttons, so no total is claimed yet.
    QVERIFY(vm->partial());
    QVERIFY(!vm->loading());
    QCOMPARE(uuidsOnPage(*vm), shownFirst);
    QCOMPARE(vm->totalCount(), 0);
    QCOMPARE(vm->filteredCount(), 0);
    QCOMPARE(vm->pageCount(), 1);
    QCOMPARE(vm->visiblePages(), QVariantList{});
    // Selecting the page selects only the rows shown, which is nothing in the rows that wait.
    vm->setAllOnPageSelected(true);
    QCOMPARE(vm->selectedUuids(), shownFirst);

    // Opening the gate lets the whole-list read finish. The view model then has to match a fresh
    // one with the same settings and keep the selection made while it was partial.
    wholeList->open();
    QTRY_VERIFY(!vm->partial());
    auto fresh = viewModel();
    fresh->setPageSize(pageSize);
    fresh->setSearchText(search);
    fresh->setReturnedOnly(returnedOnly);
    fresh->setPage(page);
    QCOMPARE(vm->totalCount(), 60);
    QCOMPARE(uuidsOnPage(*vm), uuidsOnPage(*fresh));
    QCOMPARE(vm->filteredCount(), fresh->filteredCount());
    QCOMPARE(vm->pageCount(), fresh->pageCount());
    QCOMPARE(vm->currentPage(), fresh->currentPage());
    QCOMPARE(vm->visiblePages(), fresh->visiblePages());
    QCOMPARE(vm->selectedUuids(), shownFirst);
}

void TestRecordingsScreen::noRecordingsStayLoadingUntilTheWholeList() {
    auto held = std::make_shared<HeldListRepository>(fx_->repository());
    recent_ = std::make_unique<RecentRecordings>(held);
    // An empty library: the newest rows are known and there are none. With nothing to show, the
    // view model reports loading, not partial, until the whole list confirms the emptiness and the
    // total reads 0.
    QTRY_VERIFY(recent_->state().newest);
    auto vm = viewModel();
    QVERIFY(vm->loading());
    QVERIFY(!vm->partial());
    held->wholeList->open();
    QTRY_VERIFY(!vm->loading());
    QVERIFY(!vm->partial());
    QCOMPARE(vm->totalCount(), 0);
}

void TestRecordingsScreen::screenShowsAndActs() {
    // The tracking numbers contain <i> markup, so the test can check that the label shows them as
    // plain text.
    for (int i = 0; i < 3; ++i) {
        fx_->addRecording(QStringLiteral("u%1").arg(i), QStringLiteral("TH<i>%1</i>").arg(i),
                          at("2025-01-01T10:00:00.000").addSecs(i * 60));
    }
    loadList();
    auto vm = viewModel();
    qmlWarnings.clear();
    // Warnings are collected while the view exists. The old handler returns after the block, once
    // the view is destroyed, so warnings from tearing the screen down count too.
    previousHandler = qInstallMessageHandler(recordWarnings);
    {
        QQuickView view;
        prepareQmlEngine(*view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 800);
        view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
        view.setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/RecordingsScreen.qml")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject* root = view.rootObject();
        // The spies watch the QML root's own signals, through which the screen reports notices and
        // navigation.
        QSignalSpy notices(root, SIGNAL(noticeRequested(QString)));
        QSignalSpy moves(root, SIGNAL(navigationRequested(QString)));
        // Cards live in the view's content item, not among the screen's QObject children.
        auto item = [root](const QString& name) -> QQuickItem* {
            if (auto* found = qobject_cast<QQuickItem*>(root->findChild<QObject*>(name))) {
                return found;
            }
            return findItem(qobject_cast<QQuickItem*>(root), name);
        };
        // Clicks the centre of the item, mapped into the window's coordinates, through a real
        // mouse event.
        auto click = [&view](QQuickItem* target) {
            QVERIFY(target);
            QTest::mouseClick(
                &view, Qt::LeftButton, {},
                target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        };
        QTRY_VERIFY(item(QStringLiteral("card_u2")));
        // Three rows, so the count reads a total of 3.
        QCOMPARE(item(QStringLiteral("countLabel"))->property("text").toString(),
                 QStringLiteral("รายการ  •  ทั้งหมด 3 รายการ"));
        auto* card = item(QStringLiteral("card_u1"));
        auto* tracking = findItem(card, QStringLiteral("trackingLabel"));
        QCOMPARE(tracking->property("text").toString(), QStringLiteral("TH<i>1</i>"));
        QCOMPARE(tracking->property("textFormat").toInt(), int(Qt::PlainText));

        // Search narrows the cards.
        auto* search = item(QStringLiteral("searchField"));
        search->forceActiveFocus();
        // Typing 2 into the focused field leaves only TH<i>2</i>, the row u2.
        QTest::keyClick(&view, Qt::Key_2, Qt::NoModifier);
        QTRY_COMPARE(vm->filteredCount(), 1);
        QTRY_COMPARE(item(QStringLiteral("recordingCards"))->property("count").toInt(), 1);
        QTRY_VERIFY(item(QStringLiteral("card_u2")));
        // Both the field and the view model are cleared, so the list and the field agree again.
        search->setProperty("text", QString());
        vm->setSearchText(QString());

        // Copy path, then a refused delete after the permission went away.
        QTRY_COMPARE(item(QStringLiteral("recordingCards"))->property("count").toInt(), 3);
        // The second card, once laid out below the first.
        QTRY_VERIFY(item(QStringLiteral("card_u1")) && item(QStringLiteral("card_u1"))->y() > 0);
        card = item(QStringLiteral("card_u1"));
        click(findItem(card, QStringLiteral("copyPathButton")));
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("คัดลอกตำแหน่งไฟล์แล้ว"));

        // Delete one through its confirmation.
        click(findItem(card, QStringLiteral("deleteButton")));
        // The delete button opens a confirmation dialog. Only its confirm button deletes, after
        // which the total falls to 2 and the dialog closes.
        auto* dialog = root->findChild<QObject*>(QStringLiteral("deleteDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        click(item(QStringLiteral("deleteConfirmButton")));
        QTRY_COMPARE(notices.count(), 2);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("ลบไฟล์วิดีโอจริงเรียบร้อยแล้ว"));
        QTRY_COMPARE(vm->totalCount(), 2);
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Queue one, plain: the screen asks to move to the sync screen.
        QTRY_VERIFY(item(QStringLiteral("card_u2")));
        // u2 is queued plainly through its dialog. The screen's navigationRequested fires once,
        // with /sync.
        click(findItem(item(QStringLiteral("card_u2")), QStringLiteral("queueButton")));
        QTRY_VERIFY(
            root->findChild<QObject*>(QStringLiteral("queueDialog"))->property("opened").toBool());
        click(item(QStringLiteral("queueConfirmButton")));
        QTRY_COMPARE(moves.count(), 1);
        QCOMPARE(moves.first().first().toString(), QStringLiteral("/sync"));
        QTRY_VERIFY(!root->findChild<QObject*>(QStringLiteral("queueDialog"))
                         ->property("visible")
                         .toBool());

        // A running compression shows its progress and the cancel button.
        QTRY_VERIFY(item(QStringLiteral("card_u0")));
        // Compressing u0 with the fake ffmpeg keeps it running, so the cancel button and the
        // card's job label can be checked. A picture of this state is saved only when the
        // screenshot folder variable is set.
        click(findItem(item(QStringLiteral("card_u0")), QStringLiteral("compressButton")));
        QTRY_VERIFY(root->findChild<QObject*>(QStringLiteral("compressDialog"))
                        ->property("opened")
                        .toBool());
        click(item(QStringLiteral("compressConfirmButton")));
        QTRY_VERIFY(item(QStringLiteral("cancelCompressionButton"))->isVisible());
        QTRY_VERIFY(findItem(item(QStringLiteral("card_u0")), QStringLiteral("jobLabel"))
                        ->property("text")
                        .toString()
                        .startsWith(QStringLiteral("บีบอัดไฟล์ ")));
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            view.grabWindow().save(
                QDir(shots).filePath(QStringLiteral("recordings-compressing.png")));
        }
        QTRY_VERIFY(!root->findChild<QObject*>(QStringLiteral("compressDialog"))
                         ->property("visible")
                         .toBool());
        // Cancelling from the screen must end the controller's work within 10 s and hide the
        // button again.
        click(item(QStringLiteral("cancelCompressionButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!compression_->isBusy(), 10000);
        QTRY_VERIFY(!item(QStringLiteral("cancelCompressionButton"))->isVisible());

        // Permissions withdrawn: the controls go.
        auth_->grant(AppPermissionSet{AppPermission::recordingsView});
        // With only the view right left, the card's delete button and the bulk compress button
        // disappear without a reload.
        QTRY_VERIFY(!findItem(item(QStringLiteral("card_u0")), QStringLiteral("deleteButton"))
                         ->isVisible());
        QVERIFY(!item(QStringLiteral("compressSelectedButton"))->isVisible());
    }
    qInstallMessageHandler(previousHandler);
    // Any warning or critical message logged during the test fails it, with the messages joined as
    // the reason.
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(u'\n')));
}

void TestRecordingsScreen::screenShowsTheFirstPageWhileTheRestIsRead() {
    std::shared_ptr<Gate> wholeList;
    holdWholeList(wholeList);
    auto vm = viewModel();
    QQuickView view;
    prepareQmlEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/RecordingsScreen.qml")));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
    view.show();
    QQuickItem* root = view.rootObject();
    // r59, the newest, appears from the held partial list.
    QTRY_VERIFY(findItem(root, QStringLiteral("card_r59")));
    QQuickItem* count = findItem(root, QStringLiteral("countLabel"));
    QVERIFY(count && count->isVisible());
    // While the rest is read, the count says the whole list is loading and the loading indicator
    // shows. Neither the empty nor the no-match text appears, and with no page count known there
    // are no page buttons.
    QCOMPARE(count->property("text").toString(), QStringLiteral("รายการ  •  กำลังโหลดรายการทั้งหมด…"));
    QVERIFY(findItem(root, QStringLiteral("restLoading"))->isVisible());
    QVERIFY(!findItem(root, QStringLiteral("emptyLabel"))->isVisible());
    QVERIFY(!findItem(root, QStringLiteral("noMatchLabel"))->isVisible());
    QVERIFY(!findItem(root, QStringLiteral("pageButton_1")));

    // Once the gate opens, the total of 60 appears, the indicator goes, a button for page 2
    // appears, and the first page's cards stay.
    wholeList->open();
    QTRY_COMPARE(count->property("text").toString(), QStringLiteral("รายการ  •  ทั้งหมด 60 รายการ"));
    QVERIFY(!findItem(root, QStringLiteral("restLoading"))->isVisible());
    QTRY_VERIFY(findItem(root, QStringLiteral("pageButton_2")));
    QVERIFY(findItem(root, QStringLiteral("card_r59")));
}

void TestRecordingsScreen::dialogsCoverTheList_data() {
    QTest::addColumn<QString>("popup");
    QTest::newRow("delete") << QStringLiteral("deleteDialog");
    QTest::newRow("compress") << QStringLiteral("compressDialog");
    QTest::newRow("queue") << QStringLiteral("queueDialog");
    QTest::newRow("date picker") << QStringLiteral("datePicker");
    QTest::newRow("page sizes") << QStringLiteral("pageSizeBox");
}

// The start-up repair of an upload a quit left "uploading" reaches a screen already showing it,
// without anything else reading the list again.
void TestRecordingsScreen::repairedUploadShowsAtOnce() {
    addRow(QStringLiteral("up"), QStringLiteral("THUP"), at("2025-03-10T09:00:00.000"));
    // Upload progress 0.4 leaves the row in the uploading state, which is what the syncButton tip
    // shows.
    await(fx_->repository()->updateUploadProgress(QStringLiteral("up"), 0.4));
    loadList();
    auto vm = viewModel();
    const auto view = showScreen(*vm, QSize(1280, 800));
    QVERIFY(view);
    QQuickItem* root = view->rootObject();
    QTRY_VERIFY(findItem(root, QStringLiteral("card_up")));
    auto tip = [root] {
        return findItem(findItem(root, QStringLiteral("card_up")), QStringLiteral("syncButton"))
            ->property("tip")
            .toString();
    };
    QCOMPARE(tip(), SyncStatusWords::uploading);

    RecentRecordings* recent = recent_.get();
    FakeAuth* auth = auth_.get();
    // A SyncController with no drive is made over the same repository. Its recordingsChanged
    // callback re-reads the list, the only path by which its change reaches the screen.
    SyncController sync(SyncControllerDependencies{
        .drive = nullptr,
        .repository = fx_->repository(),
        .authState = [auth] { return auth->state(); },
        .settings = [] { return AppSettings{}; },
        .recordingsChanged = [recent] { recent->invalidate(); },
        .logger = nullptr,
        .nowMs = {},
    });
    // The tip turns to the failure text with the interrupted-upload message, and the view model's
    // row carries the same message as its sync error.
    QTRY_COMPARE(tip(), QStringLiteral("อัปโหลดไม่สำเร็จ: ") + kInterruptedUploadMessage);
    const Recording* shown = vm->recordingOnPage(0);
    QVERIFY(shown);
    QCOMPARE(shown->syncError.value_or(QString()), kInterruptedUploadMessage);
}

// The program quit while a recording was sent and another compressed. The next start puts both
// right before it hands over to the first screen: no screen ever lists them as still being sent
// or compressed, and the recordings screen tells why the upload failed.
void TestRecordingsScreen::startUpRepairsInterruptedWorkBeforeAnyScreen() {
    QTemporaryDir home;
    // HOME and the XDG folders point into a temporary folder, so both starts use the same fresh
    // folders. The guard puts the old values back when the test returns.
    const QList<QByteArray> names{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    QList<QByteArray> kept;
    for (const QByteArray& name : names) {
        kept << qgetenv(name.constData());
    }
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    const auto restore = qScopeGuard([&] {
        for (int i = 0; i < names.size(); ++i) {
            qputenv(names.at(i).constData(), kept.at(i));
        }
    });
    BootstrapEnvironment environment;
    // Silent output keeps the start-up from writing its log while the test runs.
    environment.logOutput = LogOutput::Silent;

    QString copy;
    QString work;
    {
        // The first start fills the library with two recordings and their files, then leaves one
        // uploading and one compressing. Its result goes out of scope at the end of the block,
        // before the second start.
        const AppBootstrapResult first = await(AppBootstrap::initialize(environment));
        const QString root = await(resolveRecordingRoot(QString()));
        auto repository = first.container->recordingRepository();
        for (const QString& uuid : {QStringLiteral("up"), QStringLiteral("squeezed")}) {
            Recording r;
            r.uuid = uuid;
            r.trackingNumber =
                uuid == QStringLiteral("up") ? QStringLiteral("THUP") : QStringLiteral("THSQ");
            // The two file names differ only in the last two digits: 00 for up and 01 for
            // squeezed.
            r.fileName = QStringLiteral("Vantoro_20250310_0900%1.mp4")
                             .arg(uuid == QStringLiteral("up") ? 0 : 1, 2, 10, QLatin1Char('0'));
            r.localPath = root + QStringLiteral("/2025/03/10/") + r.trackingNumber +
                          QLatin1Char('/') + r.fileName;
            RecordingsLibraryFixture::write(r.localPath, "video");
            r.startedAt = at("2025-03-10T09:00:00.000");
            r.finishedAt = r.startedAt.addSecs(30);
            r.durationSeconds = 30;
            r.fileSize = 5;
            r.sha256 = QString(64, QLatin1Char('a'));
            r.recordingStatus = RecordingStatusWords::completed;
            r.syncStatus = SyncStatusWords::localOnly;
            await(repository->insert(r));
            if (uuid == QStringLiteral("squeezed")) {
                copy = compressedCopyPath(r.localPath);
                work = compressionWorkPath(r.localPath);
            }
        }
        // As the quit left them: one being sent, one being compressed with a half-made copy.
        await(repository->updateUploadProgress(QStringLiteral("up"), 0.4));
        await(repository->updateCompression(
            {CompressionStatusWords::compressing, QStringLiteral("squeezed"), {}, {}}));
        RecordingsLibraryFixture::write(work, "half");
    }

    // The second start's repairs must be complete when initialize returns, before any view model
    // or screen exists.
    const AppBootstrapResult next = await(AppBootstrap::initialize(environment));
    // Start-up has ended; no screen has been made yet.
    const SharedRecordingList rows = await(next.container->recordingRepository()->getRecent(10));
    // Read straight from the repository: up is failed with the interrupted message, and squeezed
    // has no compression status and is still local only. Its half-made work file and any copy are
    // gone.
    QCOMPARE(rows->size(), size_t(2));
    for (const Recording& r : *rows) {
        if (r.uuid == QStringLiteral("up")) {
            QCOMPARE(r.syncStatus, SyncStatusWords::failed);
            QCOMPARE(r.syncError, std::optional(kInterruptedUploadMessage));
        } else {
            QCOMPARE(r.compressionStatus, CompressionStatusWords::none);
            QCOMPARE(r.syncStatus, SyncStatusWords::localOnly);
        }
    }
    QVERIFY(!QFileInfo::exists(work));
    QVERIFY(!QFileInfo::exists(copy));

    // The first reading of the list, as the recordings screen makes it, shows the failure.
    RecentRecordings& recent = next.container->recentRecordings();
    // The container's own list, read once as the screen would read it. The view model then uses
    // the container's file service and repository.
    recent.invalidate();
    QTRY_VERIFY(!recent.state().isLoading);
    FakeAuth* auth = auth_.get();
    RecordingsViewModel vm(RecordingsScreenDependencies{
        .recordings = &recent,
        .compression = compression_.get(),
        .authNotifier = auth,
        .authState = [auth] { return auth->state(); },
        .files = next.container->recordingFileService(),
        .repository = next.container->recordingRepository(),
        .clipboard = opener_,
        .clock = [] { return at("2025-03-10T10:00:00.000"); },
    });
    const auto view = showScreen(vm, QSize(1280, 800));
    QVERIFY(view);
    QQuickItem* root = view->rootObject();
    QTRY_VERIFY(findItem(root, QStringLiteral("card_up")));
    QCOMPARE(findItem(findItem(root, QStringLiteral("card_up")), QStringLiteral("syncButton"))
                 ->property("tip")
                 .toString(),
             QStringLiteral("อัปโหลดไม่สำเร็จ: ") + kInterruptedUploadMessage);
}

// The screen stays open while its last recording goes: it says the library is empty, as it does
// when opened on an empty library.
void TestRecordingsScreen::lastDeletionShowsTheEmptyLibrary() {
    addRow(QStringLiteral("last"), QStringLiteral("THLAST"), at("2025-03-10T09:00:00.000"));
    loadList();
    auto vm = viewModel();
    const auto view = showScreen(*vm, QSize(1366, 768));
    QVERIFY(view);
    QQuickItem* root = view->rootObject();
    QTRY_VERIFY(findItem(root, QStringLiteral("card_last")));
    QVERIFY(!findItem(root, QStringLiteral("emptyLabel"))->isVisible());
    // The row is marked deleted outside the screen and the list is re-read. The screen switches to
    // the empty text and hides the card list.
    await(fx_->repository()->markDeleted(QStringLiteral("last")));
    loadList();
    QTRY_VERIFY(findItem(root, QStringLiteral("emptyLabel"))->isVisible());
    QVERIFY(!findItem(root, QStringLiteral("recordingCards"))->isVisible());
}

void TestRecordingsScreen::newPageStartsAtTheTop_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("backToTop");
    QTest::newRow("next page") << "next" << true;
    QTest::newRow("a page button") << "page" << true;
    QTest::newRow("page size") << "size" << true;
    QTest::newRow("search") << "search" << true;
    QTest::newRow("returned only") << "returned" << true;
    QTest::newRow("a day") << "day" << true;
    // A new reading of the same list (an upload's progress, a compression) keeps the place.
    QTest::newRow("the list read again") << "reread" << false;
}

void TestRecordingsScreen::newPageStartsAtTheTop() {
    QFETCH(QString, change);
    QFETCH(bool, backToTop);
    // 150 returned rows, r000 … r149, a minute apart from midnight on 9 March: three pages of 50,
    // all on one day and all returned, so every change below still leaves rows. The search TH1
    // matches TH1, TH10 … TH19 and TH100 … TH149, 61 rows.
    for (int i = 0; i < 150; ++i) {
        addRow(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("TH%1").arg(i),
               at("2025-03-09T00:00:00.000").addSecs(i * 60),
               [](Recording& r) { r.isReturnedProduct = true; });
    }
    loadList();
    auto vm = viewModel();
    const auto view = showScreen(*vm, QSize(1366, 768));
    QVERIFY(view);
    auto* cards = findItem(view->rootObject(), QStringLiteral("recordingCards"));
    QVERIFY(cards);
    QTRY_COMPARE(cards->property("count").toInt(), 50);
    // The list is scrolled to its end first, so a return to the top can be told apart from staying
    // put.
    QMetaObject::invokeMethod(cards, "positionViewAtEnd");
    QTRY_VERIFY(cards->property("atYEnd").toBool());

    if (change == QLatin1String("next")) {
        vm->nextPage();
    } else if (change == QLatin1String("page")) {
        vm->setPage(3);
    } else if (change == QLatin1String("size")) {
        vm->setPageSize(100);
    } else if (change == QLatin1String("search")) {
        vm->setSearchText(QStringLiteral("TH1"));
    } else if (change == QLatin1String("returned")) {
        vm->setReturnedOnly(true);
    } else if (change == QLatin1String("day")) {
        // Every row started on 9 March, so choosing that day keeps all of them.
        vm->selectDay(2025, 3, 9);
    } else {
        loadList();
    }
    // The card at the top of the view: cards of unknown height move the list's origin, so the
    // first card is asked for rather than the origin.
    const auto topIndex = [cards] {
        // indexAt works in content coordinates: x 10 lies inside the cards, and contentY + 1 is
        // the first pixel row in view. The result is -1 when no card is there.
        int index = -1;
        QMetaObject::invokeMethod(cards, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 10.0),
                                  Q_ARG(qreal, cards->property("contentY").toReal() + 1));
        return index;
    };
    QTRY_VERIFY(cards->property("count").toInt() > 0);
    // A short wait lets any position change that arrives after the count settle before the index
    // is read.
    QTest::qWait(50);
    if (backToTop) {
        QTRY_COMPARE(topIndex(), 0);
    } else {
        // Reading the same list again keeps the scroll position, so the card at the top is still
        // one well down the page.
        QVERIFY(topIndex() > 0);
    }
}

// A path too long for its card or for the compress dialog loses its middle, not its file name,
// and shows whole on hover.
void TestRecordingsScreen::longPathsLoseTheirMiddle() {
    // A deep path of Thai folder names, used twice over, makes the path far wider than a card in a
    // 1366-pixel window. The file name at its end must stay visible.
    const QString deep = QStringLiteral("/ร้านค้าออนไลน์/วิดีโอหลักฐานการแพ็คสินค้า/สาขาหลัก/"
                                        "เครื่องที่หนึ่ง/2025/03/10/TH2403100001234567");
    const Recording r = addRow(QStringLiteral("long"), QStringLiteral("TH2403100001234567"),
                               at("2025-03-10T09:00:00.000"), [&](Recording& row) {
                                   row.localPath = fx_->root() + deep + deep +
                                                   QStringLiteral("/Vantoro_20250310_090030.mp4");
                               });
    const QString copy = compressedCopyPath(r.localPath);
    // The copy is recorded as 5 × 1048576 bytes, which is shown as 5.0 MB.
    await(fx_->repository()->updateCompression(
        {CompressionStatusWords::compressed, r.uuid, copy, 5 * 1048576}));
    loadList();
    auto vm = viewModel();
    const auto view = showScreen(*vm, QSize(1366, 768));
    QVERIFY(view);
    QQuickItem* root = view->rootObject();
    QTRY_VERIFY(findItem(root, QStringLiteral("card_long")));
    QQuickItem* card = findItem(root, QStringLiteral("card_long"));
    const QString compressedLine =
        QStringLiteral("บีบอัดแล้ว: ") + copy + QStringLiteral("  •  5.0 MB");
    // Both the path label and the compressed line keep the whole text in their text property,
    // elide in the middle, report themselves truncated, and stay within the card's width.
    for (const auto& [name, whole] :
         {std::pair{QStringLiteral("pathLabel"), r.localPath},
          std::pair{QStringLiteral("compressedLabel"), compressedLine}}) {
        QQuickItem* label = findItem(card, name);
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), whole);
        QCOMPARE(label->property("elide").toInt(), int(Qt::ElideMiddle));
        QVERIFY2(label->property("truncated").toBool(), qPrintable(name));
        QVERIFY(label->width() <= card->width());
    }

    // Hovering the compressed line shows it whole.
    QQuickItem* compressed = findItem(card, QStringLiteral("compressedLabel"));
    const QPoint middle =
        compressed->mapToScene(QPointF(compressed->width() / 2, compressed->height() / 2))
            .toPoint();
    // The tool tip is another item than the line, anywhere in the window, showing the same text.
    std::function<bool(QQuickItem*)> showsWhole = [&](QQuickItem* item) {
        // Walks the whole tree from the window's content item, so a tool tip placed in an overlay
        // is found as well.
        if (item->isVisible() && item->objectName() != QLatin1String("compressedLabel") &&
            item->property("text").toString() == compressedLine) {
            return true;
        }
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.begin(), children.end(), showsWhole);
    };
    auto toolTipShown = [&] { return showsWhole(view->contentItem()); };
    // Checked before the pointer moves, so an item already showing the whole text would fail the
    // test.
    QVERIFY(!toolTipShown());
    QTest::mouseMove(view.get(), middle);
    QTRY_VERIFY(toolTipShown());

    // The compress dialog's file line too.
    QMetaObject::invokeMethod(root, "askCompress", Q_ARG(QVariant, QVariantList{r.uuid}));
    // Opened through the root's askCompress function with the one uuid; the dialog's file line
    // holds the original's path and elides it too.
    QObject* dialog = root->findChild<QObject*>(QStringLiteral("compressDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* fileLine = nullptr;
    QTRY_VERIFY((fileLine = findItem(view->contentItem(), QStringLiteral("compressFileLine"))));
    QCOMPARE(fileLine->property("text").toString(), QStringLiteral("ไฟล์: ") + r.localPath);
    QCOMPARE(fileLine->property("elide").toInt(), int(Qt::ElideMiddle));
    QVERIFY(fileLine->property("truncated").toBool());
}

// Each dialog and drop-down list is drawn whole over the cards under it: the body has the
// dialog's colour, and no card's text or frame shows through it.
void TestRecordingsScreen::dialogsCoverTheList() {
    QFETCH(QString, popup);
    // Eight rows fill the page under the popup, so a popup drawn with holes would show card text
    // through it.
    for (int i = 0; i < 8; ++i) {
        addRow(QStringLiteral("u%1").arg(i),
               QStringLiteral("TH24010100%1").arg(i, 4, 10, QLatin1Char('0')),
               at("2025-03-10T09:00:00.000").addSecs(i * 60));
    }
    loadList();
    auto vm = viewModel();
    QQuickView view;
    prepareQmlEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 760);
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/RecordingsScreen.qml")));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Confirms that initTestCase's choice took effect; the popups must cover the page under the
    // software renderer.
    QCOMPARE(view.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QQuickItem* root = view.rootObject();
    QTRY_VERIFY(findItem(root, QStringLiteral("card_u0")));

    const QVariantList uuids{QStringLiteral("u0"), QStringLiteral("u1")};
    QObject* shown = nullptr;
    if (popup == QLatin1String("deleteDialog")) {
        // Each popup is opened through the root's functions, two uuids for the dialogs. The date
        // picker opens at 20250310, 10 March 2025 written as a yyyymmdd number.
        QMetaObject::invokeMethod(root, "askDelete", Q_ARG(QVariant, uuids),
                                  Q_ARG(QVariant, false));
    } else if (popup == QLatin1String("compressDialog")) {
        QMetaObject::invokeMethod(root, "askCompress", Q_ARG(QVariant, uuids));
    } else if (popup == QLatin1String("queueDialog")) {
        QMetaObject::invokeMethod(root, "askQueue", Q_ARG(QVariant, uuids));
    } else if (popup == QLatin1String("datePicker")) {
        QMetaObject::invokeMethod(root->findChild<QObject*>(popup), "openAt",
                                  Q_ARG(QVariant, 20250310));
    } else {
        // The page-size box's popup property gives its drop-down list, which is opened directly.
        shown = findItem(root, popup)->property("popup").value<QObject*>();
        QMetaObject::invokeMethod(shown, "open");
    }
    // For the dialogs and the picker, the shown object is found by its object name under the root.
    if (!shown) {
        shown = root->findChild<QObject*>(popup);
    }
    QVERIFY(shown);
    // Under the body lie the dimmed page and its cards, none of the dialog's colour.
    verifyPopupBodyCovers(view, *shown);
}

void TestRecordingsScreen::pagerAndDayNamesAreReadable_data() {
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("light") << Appearance::light;
    QTest::newRow("dark") << Appearance::dark;
}

// The current page's number on its mark and the date picker's day names on its body have the
// contrast that text needs (4.5:1) in both themes.
void TestRecordingsScreen::pagerAndDayNamesAreReadable() {
    QFETCH(Appearance, appearance);
    auto vm = viewModel();
    QQuickView view;
    // Three rows make one page, so pageButton_1 marks the current page.
    showScreen(view, *vm, appearance, 3);
    QQuickItem* root = view.rootObject();
    QTRY_VERIFY(findItem(root, QStringLiteral("pageButton_1")));
    QQuickItem* page = findItem(root, QStringLiteral("pageButton_1"));
    // The number's colour comes from the button's content item and the mark's colour from its
    // background item. 4.5:1 is the contrast asked of normal text.
    const QColor number =
        page->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>();
    const QColor mark =
        page->property("background").value<QQuickItem*>()->property("color").value<QColor>();
    QVERIFY2(contrastRatio(number, mark) >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3:1")
                            .arg(number.name(QColor::HexArgb), mark.name())
                            .arg(contrastRatio(number, mark))));

    QObject* picker = root->findChild<QObject*>(QStringLiteral("datePicker"));
    QMetaObject::invokeMethod(picker, "openAt", Q_ARG(QVariant, 20250310));
    QTRY_VERIFY(picker->property("opened").toBool());
    const QColor body =
        picker->property("background").value<QQuickItem*>()->property("color").value<QColor>();
    // The picker takes the theme of its screen.
    QCOMPARE(body.lightness() < 128, appearance == Appearance::dark);
    QQuickItem* row = findItemNamed(view.contentItem(), QStringLiteral("weekdayRow"));
    QVERIFY(row);
    int names = 0;
    // Only children that carry text count as day names. The row must have exactly seven, each
    // readable on the body.
    for (QQuickItem* name : row->property("contentItem").value<QQuickItem*>()->childItems()) {
        if (name->property("text").toString().isEmpty()) {
            continue;
        }
        ++names;
        const QColor colour = name->property("color").value<QColor>();
        QVERIFY2(contrastRatio(colour, body) >= 4.5,
                 qPrintable(QStringLiteral("%1 in %2 on %3: %4:1")
                                .arg(name->property("text").toString(),
                                     colour.name(QColor::HexArgb), body.name())
                                .arg(contrastRatio(colour, body))));
    }
    QCOMPARE(names, 7);
}

namespace {

// Opens the delete or compress dialog for the recording u0, or the date picker at a March day;
// gives the popup.
QObject* openForOne(QQuickItem* root, const QString& popup) {
    const QVariantList one{QStringLiteral("u0")};
    if (popup == QLatin1String("deleteDialog")) {
        // Here askDelete gets one uuid and true, unlike dialogsCoverTheList, which passes two
        // uuids and false.
        QMetaObject::invokeMethod(root, "askDelete", Q_ARG(QVariant, one), Q_ARG(QVariant, true));
    } else if (popup == QLatin1String("compressDialog")) {
        QMetaObject::invokeMethod(root, "askCompress", Q_ARG(QVariant, one));
    } else {
        QMetaObject::invokeMethod(root->findChild<QObject*>(popup), "openAt",
                                  Q_ARG(QVariant, 20250310));
    }
    // The popup is looked up by its name after being asked to open, whichever way it was opened.
    return root->findChild<QObject*>(popup);
}

} // namespace

void TestRecordingsScreen::dialogsDimThePage_data() {
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<QString>("popup");
    for (const auto& [theme, appearance] :
         {std::pair{"light", Appearance::light}, std::pair{"dark", Appearance::dark}}) {
        QTest::addRow("%s, delete", theme) << appearance << QStringLiteral("deleteDialog");
        QTest::addRow("%s, date picker", theme) << appearance << QStringLiteral("datePicker");
    }
}

// Behind a dialog the page is dimmed, in both themes: its pixels come out darker than they were,
// never lighter.
void TestRecordingsScreen::dialogsDimThePage() {
    QFETCH(Appearance, appearance);
    QFETCH(QString, popup);
    auto vm = viewModel();
    QQuickView view;
    showScreen(view, *vm, appearance, 3);
    QQuickItem* root = view.rootObject();
    // The page's own background, in its margin at two corners.
    const QList<QPoint> points{QPoint(4, 4), QPoint(view.width() - 5, view.height() - 5)};
    // The two points lie four pixels in from the top-left corner and four in from the bottom-right
    // one. 300 ms before and after the opening let transitions finish before each grab.
    QTest::qWait(300);
    const QImage before = view.grabWindow();
    QObject* shown = openForOne(root, popup);
    QTRY_VERIFY(shown->property("opened").toBool());
    QTest::qWait(300);
    const QImage after = view.grabWindow();
    for (const QPoint& point : points) {
        const double was = relativeLuminance(before.pixelColor(point));
        const double is = relativeLuminance(after.pixelColor(point));
        // A pixel counts as dimmed only when its relative luminance falls below 80% of what it
        // was; for example, 0.9 must drop under 0.72.
        QVERIFY2(is < was * 0.8, qPrintable(QStringLiteral("at %1,%2: %3 became %4")
                                                .arg(point.x())
                                                .arg(point.y())
                                                .arg(before.pixelColor(point).name(),
                                                     after.pixelColor(point).name())));
    }
}

void TestRecordingsScreen::dialogsTakeTheThemeColours_data() {
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QColor>("card");
    for (const auto& [theme, appearance] :
         {std::pair{"light", Appearance::light}, std::pair{"dark", Appearance::dark}}) {
        // The expected colour is the theme's card colour for that appearance.
        const QColor card =
            appearance == Appearance::dark ? AppTheme::dark().card : AppTheme::light().card;
        QTest::addRow("%s, delete", theme) << appearance << QStringLiteral("deleteDialog") << card;
        QTest::addRow("%s, compress", theme)
            << appearance << QStringLiteral("compressDialog") << card;
        QTest::addRow("%s, date picker", theme)
            << appearance << QStringLiteral("datePicker") << card;
    }
}

// A dialog is drawn in the program's card colour (navy in the dark theme), its body and its
// button row alike, never the style's neutral grey.
void TestRecordingsScreen::dialogsTakeTheThemeColours() {
    QFETCH(Appearance, appearance);
    QFETCH(QString, popup);
    QFETCH(QColor, card);
    auto vm = viewModel();
    QQuickView view;
    showScreen(view, *vm, appearance, 2);
    QObject* shown = openForOne(view.rootObject(), popup);
    QTRY_VERIFY(shown->property("opened").toBool());
    QTest::qWait(300);
    auto* background = shown->property("background").value<QQuickItem*>();
    QVERIFY(background);
    const QImage image = view.grabWindow();
    const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        image.save(QDir(shots).filePath(QStringLiteral("%1-%2.png")
                                            .arg(popup, appearance == Appearance::dark
                                                            ? QStringLiteral("dark")
                                                            : QStringLiteral("light"))));
    }
    // Inside the border: the top (title) and the bottom (the buttons' row, for a dialog with
    // buttons) at their left, where nothing is written.
    const QRectF body =
        background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
    // Six pixels inside the top-left and bottom-left corners. Each channel may differ from the
    // card colour by at most 2, so a card red of 30 accepts 28 to 32.
    for (const QPointF& point :
         {body.topLeft() + QPointF(6, 6), body.bottomLeft() + QPointF(6, -6)}) {
        const QColor drawn = image.pixelColor(point.toPoint());
        QVERIFY2(std::abs(drawn.red() - card.red()) <= 2 &&
                     std::abs(drawn.green() - card.green()) <= 2 &&
                     std::abs(drawn.blue() - card.blue()) <= 2,
                 qPrintable(QStringLiteral("%1 at %2,%3, not %4")
                                .arg(drawn.name())
                                .arg(point.x())
                                .arg(point.y())
                                .arg(card.name())));
    }
}

// The bulk compress list keeps each recording's lines apart from the next one's.
void TestRecordingsScreen::compressListSpacesItsEntries() {
    auto vm = viewModel();
    QQuickView view;
    showScreen(view, *vm, Appearance::light, 3);
    QQuickItem* root = view.rootObject();
    QMetaObject::invokeMethod(
        root, "askCompress",
        Q_ARG(QVariant,
              QVariantList({QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("u2")})));
    QTRY_VERIFY(
        root->findChild<QObject*>(QStringLiteral("compressDialog"))->property("opened").toBool());
    QList<QQuickItem*> lines;
    // Walks the window's whole tree for visible compressFileLine items, retrying until exactly
    // three exist, one per chosen recording.
    QTRY_VERIFY((lines =
                     [&] {
                         QList<QQuickItem*> found;
                         std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                             if (item->objectName() == QLatin1String("compressFileLine") &&
                                 item->isVisible()) {
                                 found << item;
                             }
                             for (QQuickItem* child : item->childItems()) {
                                 walk(child);
                             }
                         };
                         walk(view.contentItem());
                         return found;
                     }())
                    .size() == 3);
    // Sorted top to bottom by their position in the window, since tree order need not match screen
    // order.
    std::sort(lines.begin(), lines.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    // From one entry's file line to the next one's: the entry's size line, the next one's
    // tracking number and a clear gap between the two entries.
    const double lineHeight = lines.first()->height();
    for (int i = 1; i < lines.size(); ++i) {
        const double step =
            lines[i]->mapToScene(QPointF()).y() - lines[i - 1]->mapToScene(QPointF()).y();
        QVERIFY2(step >= 3 * lineHeight + 12, qPrintable(QString::number(step)));
    }
}

// The picker names months and weekdays in Thai on the Gregorian calendar; the chosen day is
// stored and shown as the same Gregorian numbers as every other date.
void TestRecordingsScreen::datePickerSpeaksThai() {
    auto vm = viewModel();
    const auto view = showScreen(*vm, QSize(1280, 760));
    QVERIFY(view && view->status() == QQuickView::Ready);
    QQuickItem* root = view->rootObject();
    QObject* picker = root->findChild<QObject*>(QStringLiteral("datePicker"));
    QVERIFY(picker);
    // Opens at 10 March 2025. The month label reads March in Thai, with the year written 2025.
    QMetaObject::invokeMethod(picker, "openAt", Q_ARG(QVariant, 20250310));
    QTRY_VERIFY(picker->property("opened").toBool());
    // The picker's items live in its popup, outside the screen's tree.
    QQuickItem* content = picker->property("contentItem").value<QQuickItem*>();
    QVERIFY(content);
    QCOMPARE(findItem(content, QStringLiteral("monthLabel"))->property("text").toString(),
             QStringLiteral("มีนาคม 2025"));

    QQuickItem* weekdays = findItem(content, QStringLiteral("weekdayRow"));
    QVERIFY(weekdays);
    QVERIFY(findItem(content, QStringLiteral("monthLabel")));
    QStringList names;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty()) {
            names << text;
        }
        for (QQuickItem* child : item->childItems()) {
            collect(child);
        }
    };
    // Texts are gathered depth-first from the weekday row and must be exactly these seven
    // abbreviations, in this order.
    collect(weekdays);
    QCOMPARE(names, (QStringList{QStringLiteral("อา."), QStringLiteral("จ."), QStringLiteral("อ."),
                                 QStringLiteral("พ."), QStringLiteral("พฤ."), QStringLiteral("ศ."),
                                 QStringLiteral("ส.")}));

    // Back a month, then a day: the stored date and its button stay in Gregorian numbers.
    QQuickItem* previous = findItem(content, QStringLiteral("previousMonthButton"));
    // The button's clicked signal is invoked directly, and the label moves to February 2025.
    QMetaObject::invokeMethod(previous, "clicked");
    QTRY_COMPARE(findItem(content, QStringLiteral("monthLabel"))->property("text").toString(),
                 QStringLiteral("กุมภาพันธ์ 2025"));
    QQuickItem* day = findItem(content, QStringLiteral("day_28"));
    QVERIFY(day);
    // Choosing day 28 closes the picker and stores 28 February 2025, shown on the date button as
    // 28/02/2025 after its symbol.
    QMetaObject::invokeMethod(day, "choose");
    QTRY_VERIFY(!picker->property("visible").toBool());
    QCOMPARE(vm->selectedDate(), QDate(2025, 2, 28));
    QCOMPARE(findItem(root, QStringLiteral("dateButton"))->property("text").toString(),
             QStringLiteral("▦  28/02/2025"));
}

// Pictures for the documentation, only when VANTORO_SCREENSHOT_DIR names a folder; the theme
// comes from QT_QUICK_CONTROLS_MATERIAL_THEME (one run per theme).
void TestRecordingsScreen::screenshots() {
    const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        QSKIP("VANTORO_SCREENSHOT_DIR is not set");
    }
    // The screen takes the program's theme, which follows the system's appearance here.
    const Appearance appearance = picturesAppearance();
    // picturesAppearance gives the theme for this run. It is set on the system before the view is
    // made, so the screen is built in it.
    useSystemAppearance(appearance);
    const QString suffix =
        appearance == Appearance::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    auto vm = viewModel();
    QQuickView view;
    prepareQmlEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 760);
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/RecordingsScreen.qml")));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The library is still empty, which gives the empty-screen picture before any row is added.
    QTRY_VERIFY(findItem(view.contentItem(), QStringLiteral("emptyLabel"))->isVisible());
    view.grabWindow().save(QDir(folder).filePath(QStringLiteral("recordings-empty") + suffix));

    const char* numbers[] = {"TH240101000123", "TH240101000456", "KEX9981230001",
                             "TH240101000789", "SPX0012345678",  "TH240101000999"};
    for (int i = 0; i < 6; ++i) {
        // Six recordings 437 s apart, with files of 1024 × (700 + 97i) bytes: 716800 for u0, up to
        // 1213440 for u5.
        Recording r = fx_->fileVideo(QStringLiteral("u%1").arg(i), QString::fromLatin1(numbers[i]),
                                     at("2025-03-10T09:00:00.000").addSecs(i * 437),
                                     QByteArray(1024 * (700 + 97 * i), 'v'));
        // Odd rows get the order numbers SO-2503-41, -43 and -45, and u2 is the returned product.
        // Weights go from 0.25 to 3.905 kg in steps of 0.731, and durations from 35 to 120 s in
        // steps of 17.
        r.orderNumber =
            i % 2 ? std::optional<QString>(QStringLiteral("SO-2503-%1").arg(40 + i)) : std::nullopt;
        r.isReturnedProduct = i == 2;
        r.weightValue = 0.25 + i * 0.731;
        r.weightUnit = QStringLiteral("kg");
        r.weightMeasuredAt = r.finishedAt.addSecs(-1);
        r.durationSeconds = 35 + i * 17;
        // Every sync state appears: u1 uploaded and also compressed, u3 failed, u4 pending, and
        // the others local only.
        r.syncStatus = i == 1   ? SyncStatusWords::uploaded
                       : i == 3 ? SyncStatusWords::failed
                       : i == 4 ? SyncStatusWords::pending
                                : SyncStatusWords::localOnly;
        if (i == 1) {
            r.compressionStatus = CompressionStatusWords::compressed;
            r.compressedPath = compressedCopyPath(r.localPath);
            r.compressedSize = 412345;
        }
        await(fx_->repository()->insert(r));
    }
    loadList();
    // u4 is selected, so the picture shows a checked card.
    vm->setSelected(QStringLiteral("u4"), true);
    QTRY_VERIFY(findItem(view.contentItem(), QStringLiteral("card_u5")));
    QTest::qWait(50);
    view.grabWindow().save(QDir(folder).filePath(QStringLiteral("recordings-page") + suffix));

    QObject* picker = view.rootObject()->findChild<QObject*>(QStringLiteral("datePicker"));
    QMetaObject::invokeMethod(picker, "openAt", Q_ARG(QVariant, 20250310));
    QTRY_VERIFY(picker->property("opened").toBool());
    QTest::qWait(300);
    view.grabWindow().save(
        QDir(folder).filePath(QStringLiteral("recordings-date-picker") + suffix));
    QMetaObject::invokeMethod(picker, "close");
    QTRY_VERIFY(!picker->property("visible").toBool());

    // u5 is compressed with the fake ffmpeg, whose steady progress lines let the job label show an
    // estimate of the time left.
    vm->confirmCompress({QStringLiteral("u5")});
    QTRY_VERIFY(
        findItem(view.contentItem(), QStringLiteral("cancelCompressionButton"))->isVisible());
    QTRY_VERIFY(findItem(findItem(view.contentItem(), QStringLiteral("card_u5")),
                         QStringLiteral("jobLabel"))
                    ->property("text")
                    .toString()
                    .contains(QStringLiteral("เหลือประมาณ")));
    // Long enough for the estimate of the remaining time to mean something.
    QTest::qWait(1500);
    view.grabWindow().save(
        QDir(folder).filePath(QStringLiteral("recordings-compressing") + suffix));
    // Cancelled and waited on, so cleanup finds the controller idle.
    vm->cancelCompression();
    QTRY_VERIFY_WITH_TIMEOUT(!compression_->isBusy(), 10000);
}

// Makes the application object the Qt Quick tests need and runs every private slot of the class,
// each _data slot feeding the slot of the same name.
QTEST_MAIN(TestRecordingsScreen)
#include "tst_recordings_screen.moc"
