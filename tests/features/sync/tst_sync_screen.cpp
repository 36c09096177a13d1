/*
 * Tests the sync controller's state rules, error wording, sign-in and sign-out, account refresh,
 * upload queue and remote delete against an in-memory Drive fake and a real recordings database,
 * then runs this group and two others from one main. Each slot gets a fresh fixture, repository
 * and fake from init() and builds the controller through make() or signedIn(). Timing is steered
 * with gates the test opens to release a held step, a clock the test sets, and hooks around each
 * progress report. The controller reads auth, settings and time through lambdas over this object's
 * fields, so changing auth_ or clockMs_ mid-test changes what its next call sees.
 */
#include "core/errors/app_error.h"
#include "features/auth/domain/auth_state.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/sync/data/google_api_error.h"
#include "features/sync/domain/sync_state.h"
#include "features/sync/presentation/sync_controller.h"

#include "support/fake_auth.h"
#include "support/recordings_library_fixture.h"
#include "support/test_support.h"

#include "tst_sync_screen_fakes.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

// Needed so QTest data tables can hold a std::exception_ptr column, as friendlyErrors_data does.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Parses ISO text with milliseconds and no zone, so the result is in local time; text that does
// not parse gives an invalid QDateTime.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Throws through raise() and captures what is thrown, so the pointer holds the exception's thrown
// type; std::make_exception_ptr on this const AppError& would copy only the AppError part.
std::exception_ptr errorOf(const AppError& error) {
    try {
        error.raise();
    } catch (...) {
        return std::current_exception();
    }
    // Reached only if raise() returns without throwing; the null pointer is the same value used
    // elsewhere here to mean no failure.
    return nullptr;
}

} // namespace

// The sync controller against a Drive client in memory and a real SQLite recordings database.
class TestSyncController : public QObject {
    Q_OBJECT

private:
    // Owns the SQLite database and the recordings' files; it is destroyed last in cleanup().
    std::unique_ptr<RecordingsLibraryFixture> fx_;
    // Wraps the fixture's repository and is shared with the controller; tests read its log and set
    // its gates and failures to hold or break reads and writes.
    std::shared_ptr<SyncLogRepository> repository_;
    std::shared_ptr<FakeDrive> drive_;
    // Returned by value on each authState call, so reassigning it mid-test changes the permissions
    // the controller checks on its next action.
    AuthState auth_;
    // Counts recordingsChanged callbacks; listRefreshesAreSpaced resets it before the run it
    // measures.
    int listRefreshes_ = 0;
    // Fed to the controller as nowMs; listRefreshesAreSpaced moves it before each progress report.
    qint64 clockMs_ = 1000;
    // Destroyed first in cleanup(), while the repository, fake and database it uses still exist.
    std::unique_ptr<SyncController> controller_;

    // Replaces any earlier controller; the controller starts restoring at once, which is why
    // restore() sees restoringState right after this returns.
    SyncController& make() {
        controller_ = std::make_unique<SyncController>(SyncControllerDependencies{
            .drive = drive_,
            .repository = repository_,
            .authState = [this] { return auth_; },
            .settings =
                [] {
                    AppSettings settings;
                    // Uploads join the shop and station names as shop/station, which
                    // uploadTakesPendingAndFailedOneAtATime compares.
                    settings.shopName = QStringLiteral("ร้านทดสอบ");
                    settings.stationName = QStringLiteral("โต๊ะ 2");
                    return settings;
                },
            .recordingsChanged = [this] { ++listRefreshes_; },
            .logger = nullptr,
            .nowMs = [this] { return clockMs_; },
        });
        return *controller_;
    }
    // Made and restored into a signed-in account.
    SyncController& signedIn() {
        // Must be set before make(), since restoring begins in the constructor.
        drive_->keptSessionWorks = true;
        SyncController& controller = make();
        // QTRY_VERIFY returns from its enclosing function on timeout and that function must return
        // void, so it runs in a lambda; a timeout records the failure but signedIn() carries on.
        [&] { QTRY_VERIFY(controller.state().signedIn); }();
        // Waits for the start-up repair too, so a test's own upload run begins only after rows
        // left as uploading have been marked failed.
        await(waitRepaired(controller));
        return controller;
    }
    // Polls every millisecond until no progress write is running; used as the afterReport hook so
    // each report waits until the database has caught up.
    static QCoro::Task<> writesEnded(std::shared_ptr<SyncLogRepository> repository) {
        while (repository->progressWritesRunning > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }
    }
    // Wraps the controller's awaitable in a task so it can be passed to await().
    static QCoro::Task<> waitRepaired(SyncController& controller) {
        co_await controller.interruptedUploadsRepaired();
    }
    // Adds a file-backed recording named by uuid, with a plate-like second field "TH" + uuid and
    // the given finish time, sets its status, lets the caller edit it, then inserts it and returns
    // the inserted copy.
    Recording add(const QString& uuid, const QString& status, const char* finished,
                  std::function<void(Recording&)> edit = {}) {
        Recording r = fx_->fileVideo(uuid, QStringLiteral("TH") + uuid, at(finished));
        r.syncStatus = status;
        if (edit) {
            edit(r);
        }
        await(repository_->insert(r));
        return r;
    }
    // Looks the row up among the newest 1000; returns a default Recording when the uuid is not
    // found.
    Recording row(const QString& uuid) {
        const auto list = await(repository_->getRecent(1000));
        for (const Recording& r : *list) {
            if (r.uuid == uuid) {
                return r;
            }
        }
        return {};
    }

private slots:
    // The test object is reused for every slot, so each one gets a new database, repository, fake
    // and fully-permitted auth, and the counter and clock go back to their start values.
    void init() {
        fx_ = std::make_unique<RecordingsLibraryFixture>();
        repository_ = std::make_shared<SyncLogRepository>(fx_->repository());
        drive_ = std::make_shared<FakeDrive>();
        auth_ = signedInWith(allAppPermissions());
        listRefreshes_ = 0;
        clockMs_ = 1000;
    }
    // Reverse order of dependence: the controller first, the fixture that owns the database last.
    void cleanup() {
        controller_.reset();
        drive_.reset();
        repository_.reset();
        fx_.reset();
    }

    // Traced rows: 50 of 100 gives 0.5; 150 of 100 clamps to 1.0; usage -5 clamps to 0.0; a limit
    // of 0 or below, or an unknown usage or limit, gives no fraction.
    void stateFractionAndCopy_data() {
        QTest::addColumn<qint64>("usage");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("usageKnown");
        QTest::addColumn<bool>("limitKnown");
        QTest::addColumn<double>("fraction"); // -1: none
        QTest::newRow("half") << qint64(50) << qint64(100) << true << true << 0.5;
        QTest::newRow("over the limit") << qint64(150) << qint64(100) << true << true << 1.0;
        QTest::newRow("negative usage") << qint64(-5) << qint64(100) << true << true << 0.0;
        QTest::newRow("limit 0") << qint64(5) << qint64(0) << true << true << -1.0;
        QTest::newRow("limit below 0") << qint64(5) << qint64(-1) << true << true << -1.0;
        QTest::newRow("no limit") << qint64(5) << qint64(0) << true << false << -1.0;
        QTest::newRow("no usage") << qint64(0) << qint64(100) << false << true << -1.0;
    }
    void stateFractionAndCopy() {
        QFETCH(qint64, usage);
        QFETCH(qint64, limit);
        QFETCH(bool, usageKnown);
        QFETCH(bool, limitKnown);
        QFETCH(double, fraction);
        SyncState state;
        if (usageKnown) {
            state.storageUsage = usage;
        }
        if (limitKnown) {
            state.storageLimit = limit;
        }
        const auto got = state.storageFraction();
        // A row with -1 requires an empty optional; any other row requires a value equal to it.
        QCOMPARE(got.has_value(), fraction >= 0);
        if (got) {
            QCOMPARE(*got, fraction);
        }
        // copyWith keeps every other field and always replaces the error.
        state.error = QStringLiteral("old");
        state.signedIn = true;
        // Only uploading is given, so the old error must be gone while signedIn and the storage
        // usage carry over.
        const SyncState next = state.copyWith({.uploading = true});
        QVERIFY(!next.error);
        QVERIFY(next.signedIn && next.uploading && !next.signingIn && !next.storageLoading);
        QCOMPARE(next.storageUsage, state.storageUsage);
        // An error given in the change replaces it, and the earlier uploading flag is kept.
        const SyncState withError = next.copyWith({.error = QStringLiteral("new")});
        QVERIFY(withError.uploading);
        QCOMPARE(withError.error, std::optional<QString>(QStringLiteral("new")));
    }

    // Rows cover a StateError shown as its text, a "Bad state: " prefix stripped once only ("Bad
    // state: a Bad state: b" gives "a Bad state: b"), the quota message chosen by reason, by
    // status 507 or by quota text inside a StateError, and another API error shown in its full
    // description.
    void friendlyErrors_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        const QString quota = SyncController::quotaMessage;
        QTest::newRow("state error")
            << errorOf(StateError(QStringLiteral("ไม่พร้อม"))) << QStringLiteral("ไม่พร้อม");
        QTest::newRow("prefix twice")
            << errorOf(AppError(QStringLiteral("Bad state: a Bad state: b")))
            << QStringLiteral("a Bad state: b");
        QTest::newRow("plain") << errorOf(AppError(QStringLiteral("boom")))
                               << QStringLiteral("boom");
        QTest::newRow("quota reason")
            << errorOf(GoogleApiError(403, QStringLiteral("Forbidden"), QStringLiteral("full"),
                                      {QStringLiteral("storageQuotaExceeded")}))
            << quota;
        QTest::newRow("507") << errorOf(GoogleApiError(507, QStringLiteral("Insufficient Storage"),
                                                       QStringLiteral("no room"), {}))
                             << quota;
        QTest::newRow("quota inside a state error")
            << errorOf(StateError(QStringLiteral("x storageQuotaExceeded"))) << quota;
        QTest::newRow("other api error")
            << errorOf(GoogleApiError(500, QStringLiteral("Internal Server Error"),
                                      QStringLiteral("oops"), {}))
            << QStringLiteral("DetailedApiRequestError(status: 500 Internal Server Error, "
                              "message: oops)");
    }
    void friendlyErrors() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        // The mapping is static, so it is called without a controller.
        QCOMPARE(SyncController::_friendlyError(error), text);
    }

    // Rows cover no kept session, a working session, a failing restore whose text becomes the
    // error, and a working session whose account read fails, which leaves the user signed out with
    // the prefix stripped.
    void restore_data() {
        QTest::addColumn<bool>("works");
        QTest::addColumn<QString>("restoreError");
        QTest::addColumn<QString>("accountError");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::newRow("no kept session") << false << QString() << QString() << false << QString();
        QTest::newRow("kept session works") << true << QString() << QString() << true << QString();
        QTest::newRow("keychain unreadable")
            << false << QStringLiteral("keychain locked") << QString() << false
            << QStringLiteral("keychain locked");
        QTest::newRow("account read fails")
            << true << QString() << QStringLiteral("Bad state: offline") << false
            << QStringLiteral("offline");
    }
    void restore() {
        QFETCH(bool, works);
        QFETCH(QString, restoreError);
        QFETCH(QString, accountError);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        drive_->keptSessionWorks = works;
        if (!restoreError.isEmpty()) {
            drive_->restoreFailure = errorOf(AppError(restoreError));
        }
        if (!accountError.isEmpty()) {
            drive_->accountFailure = errorOf(AppError(accountError));
        }
        // Set before make() so the restore started by the constructor is held, letting the test
        // see the restoring state first.
        drive_->restoreGate = std::make_shared<Gate>();
        SyncController& controller = make();
        QCOMPARE(controller.state(), SyncState::restoringState());
        drive_->restoreGate->open();
        // QTRY polls while running the event loop until the restore has finished.
        QTRY_VERIFY(!controller.state().restoring);
        QCOMPARE(controller.state().signedIn, signedIn);
        QCOMPARE(controller.state().error.value_or(QString()), error);
        if (signedIn) {
            // When signed in, the whole state must equal the one built from the account, with no
            // error or leftover flags.
            QCOMPARE(controller.state(), SyncState::fromAccount(drive_->account));
        }
    }

    // A refused sign-in never sets signingIn and shows the refused message; a failed one shows the
    // failure with its prefix stripped.
    void signIn_data() {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << true << QString() << true << QString();
        QTest::newRow("failure") << true << QStringLiteral("Bad state: เบราว์เซอร์ปิด") << false
                                 << QStringLiteral("เบราว์เซอร์ปิด");
        QTest::newRow("refused") << false << QString() << false << SyncController::refusedMessage;
    }
    void signIn() {
        QFETCH(bool, allowed);
        QFETCH(QString, failure);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        if (!allowed) {
            auth_ = signedInWith(allPermissionsBut(AppPermission::syncGoogleSignIn));
        }
        if (!failure.isEmpty()) {
            drive_->signInFailure = errorOf(AppError(failure));
        }
        SyncController& controller = make();
        // Waits for the start-up restore so its outcome cannot overwrite the sign-in state checked
        // below.
        QTRY_VERIFY(!controller.state().restoring);
        drive_->signInGate = std::make_shared<Gate>();
        auto task = controller.signIn();
        // The flag is set as soon as an allowed sign-in starts, while the fake is still held.
        QCOMPARE(controller.state().signingIn, allowed);
        drive_->signInGate->open();
        await(std::move(task));
        QVERIFY(!controller.state().signingIn);
        QCOMPARE(controller.state().signedIn, signedIn);
        QCOMPARE(controller.state().error.value_or(QString()), error);
        // Exactly one account read follows a successful sign-in, and none follow a failed or
        // refused one.
        QCOMPARE(drive_->accountReads, signedIn ? 1 : 0);
    }

    // Without the sign-in permission, sign-out is refused: the user stays signed in, the refused
    // message shows and Drive is not asked to sign out.
    void signOut() {
        SyncController& controller = signedIn();
        auth_ = signedInWith(allPermissionsBut(AppPermission::syncGoogleSignIn));
        await(controller.signOut());
        QVERIFY(controller.state().signedIn);
        QCOMPARE(controller.state().error, std::optional(SyncController::refusedMessage));
        QCOMPARE(drive_->signOuts, 0);

        // With the permission back, sign-out reaches Drive once and the state is exactly the
        // signed-out one.
        auth_ = signedInWith(allAppPermissions());
        await(controller.signOut());
        QCOMPARE(controller.state(), SyncState::signedOut());
        QCOMPARE(drive_->signOuts, 1);
    }

    // The session is gone but the token is kept: the screen follows the service and says why.
    void signOutThatCannotForgetTheTokenSaysSo() {
        SyncController& controller = signedIn();
        drive_->signOutFailure = errorOf(AppError(QStringLiteral("keychain refused")));
        await(controller.signOut());
        QCOMPARE(drive_->signOuts, 1);
        // The state follows whatever the service reports afterwards, and the failure's text is
        // shown as is.
        QCOMPARE(controller.state().signedIn, drive_->isSignedIn());
        QCOMPARE(controller.state().error, std::optional(QStringLiteral("keychain refused")));
    }

    // A refresh that starts while one is running returns without reading; a failed refresh keeps
    // the sign-in; starting a new refresh clears an earlier error.
    void refresh() {
        SyncController& controller = signedIn();
        drive_->account.storageUsage = 77;
        drive_->accountGate = std::make_shared<Gate>();
        // Held at the account gate, so storageLoading stays set while the second call is made.
        auto first = controller.refreshAccountInfo();
        QVERIFY(controller.state().storageLoading);
        auto second = controller.refreshAccountInfo();
        await(std::move(second));
        // Two reads means the second refresh did not read while the first was running.
        QCOMPARE(drive_->accountReads, 2); // the restore's and the first refresh's
        drive_->accountGate->open();
        await(std::move(first));
        QVERIFY(!controller.state().storageLoading);
        QCOMPARE(controller.state().storageUsage, std::optional<std::int64_t>(77));

        // A failed read must leave the user signed in, clear the loading flag and show the
        // failure's text.
        drive_->accountFailure = errorOf(StateError(QStringLiteral("no network")));
        await(controller.refreshAccountInfo());
        QVERIFY(controller.state().signedIn);
        QVERIFY(!controller.state().storageLoading);
        QCOMPARE(controller.state().error, std::optional(QStringLiteral("no network")));
        // The next action clears the banner.
        drive_->accountFailure = nullptr;
        drive_->accountGate = std::make_shared<Gate>();
        auto third = controller.refreshAccountInfo();
        // The error clears when the refresh starts, before the held read returns.
        QVERIFY(!controller.state().error);
        drive_->accountGate->open();
        await(std::move(third));
    }

    // Built with make(), not signedIn(): the repair runs at start whether or not anyone is signed
    // in, turns uploading rows into failed ones with the interrupted message, and leaves pending
    // rows alone.
    void interruptedUploadsBecomeFailedAtStart() {
        add(QStringLiteral("a"), SyncStatusWords::uploading, "2025-03-10T09:00:00.000");
        add(QStringLiteral("b"), SyncStatusWords::pending, "2025-03-10T09:05:00.000");
        SyncController& controller = make();
        await(waitRepaired(controller));
        QCOMPARE(row(QStringLiteral("a")).syncStatus, SyncStatusWords::failed);
        QCOMPARE(row(QStringLiteral("a")).syncError, std::optional(kInterruptedUploadMessage));
        QCOMPARE(row(QStringLiteral("b")).syncStatus, SyncStatusWords::pending);
    }

    // Rows: an older pending, a failed one with an earlier error, one left uploading, one local
    // only and a newer pending; all but the local-only row are sent.
    void uploadTakesPendingAndFailedOneAtATime() {
        add(QStringLiteral("old"), SyncStatusWords::pending, "2025-03-10T08:00:00.000");
        add(QStringLiteral("failed"), SyncStatusWords::failed, "2025-03-10T09:00:00.000",
            [](Recording& r) { r.syncError = QStringLiteral("earlier"); });
        add(QStringLiteral("left"), SyncStatusWords::uploading, "2025-03-10T09:30:00.000");
        add(QStringLiteral("local"), SyncStatusWords::localOnly, "2025-03-10T10:00:00.000");
        add(QStringLiteral("new"), SyncStatusWords::pending, "2025-03-10T11:00:00.000");
        // Keeps the local file's bytes so the test can check that uploading does not change the
        // file.
        const QByteArray before = [&] {
            QFile file(row(QStringLiteral("new")).localPath);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        SyncController& controller = signedIn();
        await(controller.uploadPending());

        // Newest finish first; the one a quit left half-sent goes again.
        QCOMPARE(drive_->uploadedUuids,
                 (QStringList{QStringLiteral("new"), QStringLiteral("left"),
                              QStringLiteral("failed"), QStringLiteral("old")}));
        // The fake records the most uploads running together; 1 means the queue sends one
        // recording at a time.
        QCOMPARE(drive_->mostUploadsAtOnce, 1);
        QCOMPARE(drive_->uploadShopStation.first(), QStringLiteral("ร้านทดสอบ/โต๊ะ 2"));
        // Each sent row must be uploaded with its Drive id, the account key as its email, a share
        // link equal to its Drive link, and no error, including the earlier one.
        for (const QString& uuid : drive_->uploadedUuids) {
            const Recording r = row(uuid);
            QCOMPARE(r.syncStatus, SyncStatusWords::uploaded);
            QCOMPARE(r.driveFileId, std::optional(QStringLiteral("file-") + uuid));
            QVERIFY(drive_->driveFiles.count(*r.driveFileId));
            QCOMPARE(r.googleAccountEmail, std::optional(drive_->account.accountKey));
            QCOMPARE(r.shareUrl, r.driveUrl);
            QVERIFY(!r.syncError);
        }
        QCOMPARE(row(QStringLiteral("local")).syncStatus, SyncStatusWords::localOnly);
        QVERIFY(!controller.state().uploading);
        QFile file(row(QStringLiteral("new")).localPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Even with nothing to send, a run refreshes the list, reads the account once more and
    // publishes state at least three times.
    void emptyQueueStillRefreshes() {
        SyncController& controller = signedIn();
        QSignalSpy published(&controller, &SyncController::stateChanged);
        const int readsBefore = drive_->accountReads;
        // Holds the list read so the test can see uploading set before the run ends.
        repository_->readGate = std::make_shared<Gate>();
        auto task = controller.uploadPending();
        QVERIFY(controller.state().uploading);
        repository_->readGate->open();
        await(std::move(task));
        QVERIFY(!controller.state().uploading);
        QVERIFY(listRefreshes_ >= 1);
        QCOMPARE(drive_->accountReads, readsBefore + 1);
        // At least three: the published states include the start and the end of the run.
        QVERIFY(published.count() >= 3);
    }

    void progressIsWrittenInOrderBeforeTheResult() {
        add(QStringLiteral("a"), SyncStatusWords::pending, "2025-03-10T09:00:00.000");
        SyncController& controller = signedIn();
        // Reports come far faster than the database writes them: while one write is held, only
        // the latest report waits behind it, and the result follows the last write.
        drive_->fractions = {0.25, 0.5, 0.75, 0.9, 1.0};
        auto slowWrite = std::make_shared<Gate>();
        repository_->progressGates[0.25] = slowWrite;
        auto task = controller.uploadPending();
        // The upload has ended and reported everything; its writes wait behind the first.
        QTRY_COMPARE(drive_->uploadedUuids.size(), 1);
        // Only the write for fraction 0 has been logged; the write for 0.25 is held at its gate.
        QCOMPARE(repository_->log, QStringList{QStringLiteral("progress a 0")});
        slowWrite->open();
        await(std::move(task));
        // Trace: 0 is written, 0.25 is held, 0.5, 0.75 and 0.9 are each replaced by the next
        // report, so only 1 follows; the uploaded result comes after the last write.
        QCOMPARE(repository_->log,
                 (QStringList{QStringLiteral("progress a 0"), QStringLiteral("progress a 0.25"),
                              QStringLiteral("progress a 1"), QStringLiteral("uploaded a")}));
    }

    // Reports come with every few KiB: even when the database keeps up with each one, an
    // upload's writes stay bounded by the steps the bar can show, and still end at 1.
    void progressWritesFollowTheBarSteps() {
        add(QStringLiteral("a"), SyncStatusWords::pending, "2025-03-10T09:00:00.000");
        SyncController& controller = signedIn();
        // A thousand reports at steps of 0.001, each waiting for writes to end, so no report is
        // replaced by a later one while a write is held.
        drive_->fractions.clear();
        for (int i = 1; i <= 1000; ++i) {
            drive_->fractions.push_back(i / 1000.0);
        }
        drive_->afterReport = [repository = repository_] { return writesEnded(repository); };
        await(controller.uploadPending());

        QCOMPARE(repository_->log.back(), QStringLiteral("uploaded a"));
        std::vector<double> written;
        for (const QString& line : std::as_const(repository_->log)) {
            if (line.startsWith(QLatin1String("progress a "))) {
                written.push_back(line.section(QLatin1Char(' '), 2).toDouble());
            }
        }
        // The written count must stay within these bounds, far below the thousand reports; the
        // count is printed on failure.
        QVERIFY2(written.size() >= 150 && written.size() <= 202,
                 qPrintable(QString::number(written.size())));
        QCOMPARE(written.front(), 0.0);
        QCOMPARE(written.back(), 1.0);
        // The last gap is left out, since the final 1 can be closer than a step to the write
        // before it; the small tolerance absorbs floating-point error.
        for (std::size_t i = 1; i + 1 < written.size(); ++i) {
            QVERIFY(written[i] - written[i - 1] >= SyncController::kProgressStepFraction - 1e-9);
        }
    }

    void listRefreshesAreSpaced() {
        add(QStringLiteral("a"), SyncStatusWords::pending, "2025-03-10T09:00:00.000");
        SyncController& controller = signedIn();
        // The list is read again as the recording starts (the clock says 1000), then at the
        // reports 300 ms apart at least.
        const std::map<double, qint64> reportedAt{
            {0.1, 1000}, {0.2, 1299}, {0.3, 1300}, {0.4, 1400}, {0.5, 1600}};
        drive_->fractions = {0.1, 0.2, 0.3, 0.4, 0.5};
        // Runs before each report, so the time the controller reads for that report is the mapped
        // one; an unmapped fraction makes std::map::at throw.
        drive_->beforeReport = [this, reportedAt](double fraction) {
            clockMs_ = reportedAt.at(fraction);
        };
        // Counts only this run's refreshes. Trace: 0.1 at 1000 gives 0 ms since the start, 0.2 at
        // 1299 gives 299 ms, 0.3 at 1300 gives 300 ms and refreshes, 0.4 at 1400 gives 100 ms, 0.5
        // at 1600 gives 300 ms and refreshes.
        listRefreshes_ = 0;
        await(controller.uploadPending());
        // 1000 (the start), 1300 and 1600; then after the recording and after the run.
        QCOMPARE(listRefreshes_, 3 + 1 + 1);
    }

    // While a run is held inside its upload, a second upload call and a sign-out return without
    // publishing any state or reaching Drive; the held run then finishes normally.
    void secondRunAndSignOutDuringARunDoNothing() {
        add(QStringLiteral("a"), SyncStatusWords::pending, "2025-03-10T09:00:00.000");
        SyncController& controller = signedIn();
        drive_->uploadGate = std::make_shared<Gate>();
        auto run = controller.uploadPending();
        // QTRY waits until the fake reports the upload running, so both calls below land mid-run.
        QTRY_COMPARE(drive_->uploadsRunning, 1);
        QSignalSpy published(&controller, &SyncController::stateChanged);
        await(controller.uploadPending());
        await(controller.signOut());
        QCOMPARE(published.count(), 0);
        QCOMPARE(drive_->signOuts, 0);
        drive_->uploadGate->open();
        await(std::move(run));
        QCOMPARE(drive_->uploadedUuids, QStringList{QStringLiteral("a")});
        QVERIFY(controller.state().signedIn);
    }

    // Without the upload permission the refused message shows; when signed out the sign-in-first
    // message shows; in both cases nothing is sent and the row stays pending.
    void uploadRefusedOrSignedOut_data() {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << false << true << SyncController::refusedMessage;
        QTest::newRow("signed out") << true << false << SyncController::signInFirstMessage;
    }
    void uploadRefusedOrSignedOut() {
        QFETCH(bool, allowed);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        add(QStringLiteral("a"), SyncStatusWords::pending, "2025-03-10T09:00:00.000");
        if (!allowed) {
            auth_ = signedInWith(allPermissionsBut(AppPermission::syncUpload));
        }
        drive_->keptSessionWorks = signedIn;
        SyncController& controller = make();
        // Waits for the restore so the signed-in state is settled before uploading.
        QTRY_VERIFY(!controller.state().restoring);
        await(controller.uploadPending());
        QCOMPARE(controller.state().error, std::optional(error));
        QVERIFY(!controller.state().uploading);
        QVERIFY(drive_->uploadedUuids.isEmpty());
        QCOMPARE(row(QStringLiteral("a")).syncStatus, SyncStatusWords::pending);
    }

    // Drive failures store the quota message or the error's text; a failed result or progress
    // write stores "disk full" and the copy already in Drive is deleted.
    void failedUploads_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("copyRemoved");
        QTest::newRow("quota reason") << "quota" << SyncController::quotaMessage << false;
        QTest::newRow("insufficient storage") << "507" << SyncController::quotaMessage << false;
        QTest::newRow("state error") << "state" << QStringLiteral("ไฟล์หาย") << false;
        QTest::newRow("result not stored") << "markUploaded" << QStringLiteral("disk full") << true;
        QTest::newRow("progress not stored") << "progress" << QStringLiteral("disk full") << true;
    }
    void failedUploads() {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(bool, copyRemoved);
        add(QStringLiteral("a"), SyncStatusWords::pending, "2025-03-10T09:00:00.000");
        add(QStringLiteral("b"), SyncStatusWords::pending, "2025-03-10T08:00:00.000");
        const auto a = QStringLiteral("a");
        if (kind == QLatin1String("quota")) {
            drive_->uploadFailures[a] =
                errorOf(GoogleApiError(403, QStringLiteral("Forbidden"), QStringLiteral("full"),
                                       {QStringLiteral("storageQuotaExceeded")}));
        } else if (kind == QLatin1String("507")) {
            drive_->uploadFailures[a] = errorOf(GoogleApiError(
                507, QStringLiteral("Insufficient Storage"), QStringLiteral("full"), {}));
        } else if (kind == QLatin1String("state")) {
            drive_->uploadFailures[a] = errorOf(StateError(QStringLiteral("ไฟล์หาย")));
        } else if (kind == QLatin1String("markUploaded")) {
            repository_->markUploadedFailure = errorOf(AppError(QStringLiteral("disk full")));
        } else {
            repository_->progressFailure = errorOf(AppError(QStringLiteral("disk full")));
        }
        SyncController& controller = signedIn();
        await(controller.uploadPending());
        const Recording r = row(a);
        QCOMPARE(r.syncStatus, SyncStatusWords::failed);
        QCOMPARE(r.syncError, std::optional(stored));
        QVERIFY(!r.driveFileId);
        // Never "uploaded" without its file in Drive, and no unseen copy left there.
        QCOMPARE(drive_->driveFiles.count(QStringLiteral("file-a")), 0u);
        QCOMPARE(drive_->deletedIds.contains(QStringLiteral("file-a")), copyRemoved);
        // The failure write is the recording's last, and the run went on.
        QCOMPARE(repository_->log.filter(QStringLiteral(" a")).last(), QStringLiteral("failed a"));
        // Only Drive-side failures must leave b uploaded; with a repository failure b is not
        // checked.
        if (kind != QLatin1String("markUploaded") && kind != QLatin1String("progress")) {
            QCOMPARE(row(QStringLiteral("b")).syncStatus, SyncStatusWords::uploaded);
        }
        QVERIFY(!controller.state().uploading);
    }

    // A failed read of the queue reaches the caller of uploadPending, clears uploading and sets no
    // error banner.
    void aFailedListReadEndsTheRunAndReachesTheCaller() {
        SyncController& controller = signedIn();
        repository_->readFailure = errorOf(AppError(QStringLiteral("locked")));
        const auto failure = failureOf(controller.uploadPending());
        QVERIFY(failure);
        QCOMPARE(errorText(failure), QStringLiteral("locked"));
        QVERIFY(!controller.state().uploading);
        QVERIFY(!controller.state().error);
    }

    // Rows: a normal delete, a recording passed without a Drive id, a refused delete and a delete
    // Drive fails.
    void deleteRemote_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("deleted") << "ok";
        QTest::newRow("no drive file id") << "noId";
        QTest::newRow("refused") << "refused";
        QTest::newRow("drive refuses") << "fails";
    }
    // Only a normal delete changes the row, to local only with its id and email cleared and its
    // Drive file gone; only a Drive failure reaches the caller; only a refused delete shows an
    // error.
    void deleteRemote() {
        QFETCH(QString, kind);
        add(QStringLiteral("a"), SyncStatusWords::pending, "2025-03-10T09:00:00.000");
        SyncController& controller = signedIn();
        await(controller.uploadPending());
        Recording uploaded = row(QStringLiteral("a"));
        QCOMPARE(uploaded.syncStatus, SyncStatusWords::uploaded);
        if (kind == QLatin1String("noId")) {
            // Only the copy passed in loses its id; the stored row keeps it, so the controller
            // must go by the argument it is given.
            uploaded.driveFileId = QString();
        } else if (kind == QLatin1String("refused")) {
            auth_ = signedInWith(allPermissionsBut(AppPermission::syncRemoteDelete));
        } else if (kind == QLatin1String("fails")) {
            drive_->deleteFailure = errorOf(AppError(QStringLiteral("503")));
        }
        const Recording before = row(QStringLiteral("a"));
        // The recording is uploaded first so there is a Drive file to delete.
        const auto failure = failureOf(controller.deleteRemote(uploaded));
        QCOMPARE(bool(failure), kind == QLatin1String("fails"));
        const Recording after = row(QStringLiteral("a"));
        if (kind == QLatin1String("ok")) {
            QCOMPARE(after.syncStatus, SyncStatusWords::localOnly);
            QVERIFY(!after.driveFileId && !after.googleAccountEmail);
            QVERIFY(drive_->driveFiles.empty());
        } else {
            QCOMPARE(after, before);
            QCOMPARE(after.syncStatus, SyncStatusWords::uploaded);
            QCOMPARE(drive_->driveFiles.size(), 1u);
        }
        QCOMPARE(controller.state().error.value_or(QString()),
                 kind == QLatin1String("refused") ? SyncController::refusedMessage : QString());
    }
};

// Run the reliability and screen groups with the argument list as filtered in main.
int runSyncReliabilityTests(int argc, char** argv);
int runSyncScreenTests(int argc, char** argv);

// Three groups in one binary. A first argument "controller", "reliability" or "screen" runs only
// that group, with the remaining arguments (test functions, options) handed to it.
int main(int argc, char** argv) {
    // The event loop this starts serves the QTRY waits and awaited tasks in every group.
    QGuiApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    QString only;
    // A copy, so the group word can be removed without touching argv.
    std::vector<char*> args(argv, argv + argc);
    if (argc > 1) {
        const QString first = QString::fromLocal8Bit(argv[1]);
        if (first == QLatin1String("controller") || first == QLatin1String("reliability") ||
            first == QLatin1String("screen")) {
            only = first;
            // The group word is removed so QTest does not take it for a test function name.
            args.erase(args.begin() + 1);
        }
    }
    const int count = static_cast<int>(args.size());
    // qExec returns the failed-test count, so OR-ing keeps the result nonzero when any group
    // fails, though it is no longer a count.
    int status = 0;
    if (only.isEmpty() || only == QLatin1String("controller")) {
        // Created only when this group is run.
        TestSyncController controller;
        status |= QTest::qExec(&controller, count, args.data());
    }
    if (only.isEmpty() || only == QLatin1String("reliability")) {
        status |= runSyncReliabilityTests(count, args.data());
    }
    if (only.isEmpty() || only == QLatin1String("screen")) {
        status |= runSyncScreenTests(count, args.data());
    }
    return status;
}

#include "tst_sync_screen.moc"
