/*
 * Runs the sync screen through SyncController and SyncViewModel on a real recordings library, with
 * FakeDrive as the Drive service and FakeAuth granting permissions. init builds a fresh fixture,
 * fake drive, recent-recordings list and auth for each test. make builds the controller and view
 * model and waits until the session restore ends. add stores rows through the repository with the
 * same writes a sync would make, and show loads the QML screen bound to the view model. Some tests
 * check view-model values directly, while others click items found by object name and wait on the
 * screen with QTRY macros.
 */
#include "app/app_entry.h"
#include "core/errors/app_error.h"
#include "core/state/state_notifier.h"
#include "features/auth/domain/auth_state.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/recording_auto_delete_service.h"
#include "features/settings/presentation/settings_controller.h"
#include "features/sync/presentation/sync_controller.h"
#include "features/sync/presentation/sync_format.h"
#include "features/sync/presentation/sync_view_model.h"

#include "support/contrast.h"
#include "support/drawn_pixels.h"
#include "support/fake_auth.h"
#include "support/find_item.h"
#include "support/recordings_library_fixture.h"
#include "support/screen_fixture.h"
#include "support/system_appearance.h"
#include "support/test_support.h"

#include "tst_sync_screen_fakes.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

namespace {

QDateTime at(const char* text) {
    // Parses ISO text with milliseconds. Text that fails to parse gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

std::exception_ptr failureWith(const QString& text) {
    // Wraps the text in an AppError so the fakes can rethrow it as a failure pointer.
    return std::make_exception_ptr(AppError(text));
}

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    // Cards a list keeps for reuse are hidden and may carry an old name.
    return findItemNamed(from, name, [](const QQuickItem& item) {
        // An item is skipped only when it is both hidden and has a name containing "Card_". Hidden
        // non-card items, such as a label not yet shown, are still found, which the later
        // visibility checks need.
        return !item.isVisible() && item.objectName().contains(QLatin1String("Card_"));
    });
}

void click(QQuickItem* item) {
    QVERIFY(item);
    QVERIFY(item->isVisible());
    QVERIFY(item->isEnabled());
    // Emits clicked directly rather than sending a mouse event. The checks above make a hidden or
    // disabled target fail instead of silently doing nothing.
    QMetaObject::invokeMethod(item, "clicked");
}

} // namespace

// Needed so Appearance can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Appearance)

class TestSyncScreen : public QObject {
    Q_OBJECT

private:
    // Owns the repository and the root folder recordings are placed in. It is replaced for each
    // test in init.
    std::unique_ptr<RecordingsLibraryFixture> fx_;
    // Shared with the controller built in make, so a test can change its fields after the
    // controller exists.
    std::shared_ptr<FakeDrive> drive_;
    std::unique_ptr<RecentRecordings> recent_;
    std::unique_ptr<FakeAuth> auth_;
    std::shared_ptr<RecordingOpener> opener_;
    std::unique_ptr<SyncController> controller_;
    std::unique_ptr<SyncViewModel> vm_;
    std::unique_ptr<QQuickView> view_;
    // Every text the view model sends through noticeRequested, in order. It is cleared in init.
    QStringList notices_;

    void make(bool signedIn) {
        // Decides whether the restore the controller runs on creation signs the fake in.
        drive_->keptSessionWorks = signedIn;
        // The lambdas capture raw pointers. The auth object and recent list outlive the controller
        // and view model, because cleanup resets vm_ and controller_ before recent_, and auth_ is
        // replaced only by the next init.
        FakeAuth* auth = auth_.get();
        RecentRecordings* recent = recent_.get();
        controller_ = std::make_unique<SyncController>(SyncControllerDependencies{
            .drive = drive_,
            .repository = fx_->repository(),
            .authState = [auth] { return auth->state(); },
            .settings = [] { return AppSettings{}; },
            .recordingsChanged = [recent] { recent->invalidate(); },
            .logger = nullptr,
            .nowMs = {},
        });
        vm_ = std::make_unique<SyncViewModel>(SyncScreenDependencies{
            .controller = controller_.get(),
            .recordings = recent_.get(),
            .authNotifier = auth,
            .authState = [auth] { return auth->state(); },
            .repository = fx_->repository(),
            .opener = opener_,
            .clock = [] { return at("2025-03-10T10:00:00.000"); },
        });
        connect(vm_.get(), &SyncViewModel::noticeRequested, this,
                [this](const QString& text) { notices_ << text; });
        // Waits until the controller leaves its restoring state, so later checks see the outcome
        // of the restore.
        QTRY_VERIFY(!controller_->state().restoring);
    }
    // Builds a completed 30-second recording of 2048 bytes that finished at the given time. The
    // tracking number is "TH" plus the uuid, so uuid b becomes "THb" in notices. An uploaded row
    // gets the file id "file-" plus the uuid and the fake account's key, which puts it in this
    // account's list. It is also registered in the fake's driveFiles. edit runs last and can
    // override any of this.
    Recording add(const QString& uuid, const QString& status, const QDateTime& finished,
                  std::function<void(Recording&)> edit = {}) {
        Recording r;
        r.uuid = uuid;
        r.trackingNumber = QStringLiteral("TH") + uuid;
        r.fileName = uuid + QStringLiteral(".mp4");
        r.localPath = fx_->root() + QLatin1Char('/') + r.fileName;
        r.startedAt = finished.addSecs(-30);
        r.finishedAt = finished;
        r.durationSeconds = 30;
        r.fileSize = 2048;
        r.sha256 = QString(64, QLatin1Char('a'));
        r.recordingStatus = RecordingStatusWords::completed;
        r.syncStatus = status;
        if (status == SyncStatusWords::uploaded) {
            r.driveFileId = QStringLiteral("file-") + uuid;
            r.driveUrl = QStringLiteral("https://drive.example.com/file/d/file-") + uuid;
            r.shareUrl = r.driveUrl;
            r.googleAccountEmail = drive_->account.accountKey;
            r.uploadedAt = finished.addSecs(60);
            drive_->driveFiles[*r.driveFileId] = uuid;
        }
        if (edit) {
            edit(r);
        }
        // A new row is stored without its upload fields: they are written as the sync writes them.
        auto repository = fx_->repository();
        // Inserted first, then given the same follow-up writes a sync would make. Uploading and
        // failed rows get a progress write, defaulting to 0. Failed rows then get the failure
        // write, with syncError or a default text.
        await(repository->insert(r));
        if (r.syncStatus == SyncStatusWords::uploaded) {
            await(repository->markUploaded(UploadedRecording{
                r.driveFileId.value_or(QString()), r.driveUrl.value_or(QString()),
                r.googleAccountEmail.value_or(QString()), r.shareUrl.value_or(QString()), uuid}));
        } else if (r.syncStatus == SyncStatusWords::uploading ||
                   r.syncStatus == SyncStatusWords::failed) {
            await(repository->updateUploadProgress(uuid, r.syncProgress.value_or(0.0)));
            if (r.syncStatus == SyncStatusWords::failed) {
                await(repository->markUploadFailed(
                    uuid, r.syncError.value_or(QStringLiteral("อัปโหลดไม่สำเร็จ"))));
            }
        }
        return r;
    }
    void reload() {
        // Invalidation makes the list read the repository again. The wait ends once that read has
        // finished loading.
        recent_->invalidate();
        QTRY_VERIFY(!recent_->state().isLoading);
    }
    QStringList uuidsOf(SyncCardModel* model) {
        QStringList uuids;
        for (const Recording& r : model->rows()) {
            uuids << r.uuid;
        }
        return uuids;
    }
    // Loads the screen with the view model as an initial property, so it is bound before the first
    // binding is evaluated. The root item is sized to the window.
    QQuickView& show(QSize size = QSize(1280, 800)) {
        view_ = std::make_unique<QQuickView>();
        prepareQmlEngine(*view_->engine());
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(size);
        view_->setInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue(vm_.get())}});
        view_->setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/SyncScreen.qml")));
        view_->show();
        // QVERIFY returns void on failure, so it runs inside a lambda because show itself returns
        // a reference.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(view_.get())); }();
        return *view_;
    }
    QQuickItem* find(const QString& name) { return findItem(view_->contentItem(), name); }
    QQuickItem* findIn(const QString& parent, const QString& name) {
        // Searches only under the item with the parent's name, so card-local names such as
        // statusLabel resolve to one card.
        return findItem(find(parent), name);
    }

private slots:
    void init() {
        fx_ = std::make_unique<RecordingsLibraryFixture>();
        drive_ = std::make_shared<FakeDrive>();
        recent_ = std::make_unique<RecentRecordings>(fx_->repository());
        // Waits for the list's first read to finish before a test adds rows, so the later reload
        // reads the rows the test added.
        QTRY_VERIFY(!recent_->state().isLoading);
        auth_ = std::make_unique<FakeAuth>();
        // Starts each test with every permission. Tests narrow this later with allPermissionsBut.
        auth_->grant(allAppPermissions());
        opener_ = std::make_shared<RecordingOpener>();
        notices_.clear();
    }
    void cleanup() {
        // The view goes first, so the QML releases the view model before vm_ is destroyed. vm_
        // goes before controller_ because it holds the controller as a raw pointer. The appearance
        // is put back to light for the next test.
        view_.reset();
        useSystemAppearance(Appearance::light);
        vm_.reset();
        controller_.reset();
        recent_.reset();
        drive_.reset();
        fx_.reset();
    }

    void bytes_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // Below 1024 a count is shown as whole bytes. From 1024 up it is divided by 1024 per unit,
        // for example 1536 / 1024 = 1.5 gives "1.5 KB".
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.0 KB");
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.5 KB");
        QTest::newRow("1 MB") << qint64(1048576) << QStringLiteral("1.0 MB");
        // GB and TB take two decimals, for example 1610612736 / 1024³ = 1.5 gives "1.50 GB".
        QTest::newRow("1.5 GB") << qint64(1610612736) << QStringLiteral("1.50 GB");
        QTest::newRow("15 GB") << qint64(16106127360) << QStringLiteral("15.00 GB");
        QTest::newRow("2 TB") << qint64(2199023255552) << QStringLiteral("2.00 TB");
    }
    void bytes() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(SyncFormat::bytes(count), text);
        // A missing size is shown as "-".
        QCOMPARE(SyncFormat::bytes(std::nullopt), QStringLiteral("-"));
    }

    void names_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("name");
        // The part before '@' is split on runs of dots, underscores and dashes, and each word is
        // capitalised. A text without '@' is split the same way.
        QTest::newRow("e-mail") << "packing.station_01@example.com"
                                << "Packing Station 01";
        QTest::newRow("key") << "google-drive-account"
                             << "Google Drive Account";
        QTest::newRow("runs of separators") << "a..b__-c@x"
                                            << "A B C";
        // When no word is left, as with "-" or a blank before '@', the fixed name "Google Account"
        // is used.
        QTest::newRow("dash") << "-"
                              << "Google Account";
        QTest::newRow("nothing before @") << " @example.com"
                                          << "Google Account";
        QTest::newRow("thai") << "ร้าน.ดี@example.com"
                              << "ร้าน ดี";
    }
    void names() {
        QFETCH(QString, account);
        QFETCH(QString, name);
        QCOMPARE(SyncFormat::nameFromEmail(account), name);
    }

    void storage_data() {
        QTest::addColumn<qint64>("usage");
        QTest::addColumn<qint64>("limit"); // -1: none
        QTest::addColumn<QString>("percent");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("summary");
        // 4567 / 10000 gives 45.7% with level 0. The summary shows 4567 B as 4.5 KB and 10000 B as
        // 9.8 KB.
        QTest::newRow("0.4567") << qint64(4567) << qint64(10000) << "45.7% USED" << 0
                                << "4.5 KB / 9.8 KB";
        // Exactly 85% already reaches level 1, and exactly 100% reaches level 2.
        QTest::newRow("exactly 85 %")
            << qint64(85) << qint64(100) << "85.0% USED" << 1 << "85 B / 100 B";
        QTest::newRow("100 %") << qint64(100) << qint64(100) << "100.0% USED" << 2
                               << "100 B / 100 B";
        // With no limit, or a limit of 0, the percentage gives way to the reading placeholder and
        // the summary shows only the usage.
        QTest::newRow("no limit") << qint64(2048) << qint64(-1) << "กำลังอ่านพื้นที่..." << 0 << "2.0 KB";
        QTest::newRow("limit 0") << qint64(2048) << qint64(0) << "กำลังอ่านพื้นที่..." << 0 << "2.0 KB";
    }
    void storage() {
        QFETCH(qint64, usage);
        QFETCH(qint64, limit);
        QFETCH(QString, percent);
        QFETCH(int, level);
        QFETCH(QString, summary);
        drive_->account.storageUsage = usage;
        drive_->account.storageLimit =
            limit < 0 ? std::nullopt : std::optional<std::int64_t>(limit);
        make(true);
        QCOMPARE(vm_->storagePercentText(), percent);
        QCOMPARE(vm_->storageLevel(), level);
        QCOMPARE(vm_->storageSummary(), summary);
        // Storage counts as known only with a limit above zero.
        QCOMPARE(vm_->storageKnown(), limit > 0);
    }

    void queueAndDateFilter() {
        add(QStringLiteral("p1"), SyncStatusWords::pending, at("2025-03-09T23:30:00.000"));
        add(QStringLiteral("f1"), SyncStatusWords::failed, at("2025-03-10T08:00:00.000"),
            [](Recording& r) {
                r.syncProgress = 0.37;
                r.syncError = QStringLiteral("พื้นที่เต็ม");
            });
        add(QStringLiteral("l1"), SyncStatusWords::localOnly, at("2025-03-10T09:00:00.000"));
        add(QStringLiteral("u1"), SyncStatusWords::uploaded, at("2025-03-10T09:30:00.000"));
        make(true);
        reload();
        // Only pending and failed rows are queued, newest first: f1, which finished at 08:00 on
        // the 10th, comes before p1, which finished on the 9th. The local-only and uploaded rows
        // are left out.
        QCOMPARE(uuidsOf(vm_->queue()), (QStringList{QStringLiteral("f1"), QStringLiteral("p1")}));
        QCOMPARE(vm_->queueCount(), 2);
        // A failed upload that stopped at 37 %: an empty bar and "37%".
        const QModelIndex failed = vm_->queue()->index(0);
        // The failed row stored progress 0.37, but its bar reads 0 while its text still reads
        // "37%". Its status text is the row's own error.
        QCOMPARE(failed.data(SyncCardModel::ProgressRole).toDouble(), 0.0);
        QCOMPARE(failed.data(SyncCardModel::PercentTextRole).toString(), QStringLiteral("37%"));
        QCOMPARE(failed.data(SyncCardModel::StatusTextRole).toString(), QStringLiteral("พื้นที่เต็ม"));
        QCOMPARE(vm_->queue()->index(1).data(SyncCardModel::StatusTextRole).toString(),
                 QStringLiteral("รออัปโหลด"));

        QCOMPARE(vm_->dateText(), QStringLiteral("ค้นหาจากวันที่"));
        // The chooser opens on the day of the fixed clock.
        QCOMPARE(vm_->pickerStartDayKey(), 20250310);
        QCOMPARE(vm_->latestDayKey(), 20250311);
        vm_->selectDay(2025, 3, 9);
        QCOMPARE(vm_->dateText(), QStringLiteral("09/03/2025"));
        // p1, which finished at 23:30 on the 9th, is the only row for that day.
        QCOMPARE(uuidsOf(vm_->queue()), QStringList{QStringLiteral("p1")});
        vm_->selectDay(2025, 3, 1);
        QVERIFY(uuidsOf(vm_->queue()).isEmpty());
        // Choosing a day with no rows empties the list, but queueCount still counts the whole
        // queue.
        QCOMPARE(vm_->queueCount(), 2); // the button and the chooser stay
        vm_->clearDate();
        QCOMPARE(vm_->queue()->rowCount(), 2);
    }

    void uploadedListSearchPagesAndSelection() {
        // 120 uploaded rows one minute apart. Every tenth, from i = 0 up to 110, gets the order
        // number ORD-i.
        for (int i = 0; i < 120; ++i) {
            add(QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')), SyncStatusWords::uploaded,
                at("2025-03-01T08:00:00.000").addSecs(i * 60), [i](Recording& r) {
                    if (i % 10 == 0) {
                        r.orderNumber = QStringLiteral("ORD-%1").arg(i);
                    }
                });
        }
        // Uploaded with another account: not listed here.
        add(QStringLiteral("other"), SyncStatusWords::uploaded, at("2025-03-02T08:00:00.000"),
            [](Recording& r) { r.googleAccountEmail = QStringLiteral("someone@else.com"); });
        make(true);
        reload();
        QCOMPARE(vm_->filteredCount(), 120);
        // 50 cards per page: 120 rows make 3 pages, and the last page holds 120 - 100 = 20.
        QCOMPARE(vm_->pageCount(), 3);
        QCOMPARE(vm_->footerText(), QStringLiteral("ทั้งหมด 120 รายการ  •  หน้า 1/3"));
        QCOMPARE(vm_->uploaded()->rowCount(), 50);
        vm_->nextPage();
        vm_->nextPage();
        QCOMPARE(vm_->currentPage(), 3);
        QCOMPARE(vm_->uploaded()->rowCount(), 20);

        // Select all takes every filtered recording, on every page.
        vm_->toggleSelectAll();
        // selectAllState reads 0 with none selected, 1 with some and 2 with all. A toggle from 1
        // selects all, and a toggle from 2 clears all.
        QCOMPARE(vm_->selectAllState(), 2);
        QCOMPARE(vm_->selectedCount(), 120);
        vm_->setSelected(QStringLiteral("u005"), false);
        QCOMPARE(vm_->selectAllState(), 1);
        vm_->toggleSelectAll();
        QCOMPARE(vm_->selectAllState(), 2);
        vm_->toggleSelectAll();
        QCOMPARE(vm_->selectAllState(), 0);
        QVERIFY(!vm_->anySelected());

        // Search by order number, case ignored; the page goes back to 1.
        vm_->setSelected(QStringLiteral("u001"), true);
        // The leading space is dropped and case is ignored. "ord-1" matches ORD-10, ORD-100 and
        // ORD-110.
        vm_->setSearchText(QStringLiteral(" ord-1"));
        QCOMPARE(vm_->currentPage(), 1);
        QCOMPARE(vm_->filteredCount(), 3); // ORD-10, ORD-100, ORD-110
        // selectedCount covers only listed rows, while anySelected and selectedUuids still include
        // the hidden u001.
        QCOMPARE(vm_->selectedCount(), 0);
        QVERIFY(vm_->anySelected());
        // A hidden selected recording is still among those a bulk deletion takes.
        QCOMPARE(vm_->selectedUuids(), QStringList{QStringLiteral("u001")});
        vm_->setSearchText(QStringLiteral("nothing"));
        QCOMPARE(vm_->footerText(), QStringLiteral("ทั้งหมด 0 รายการ  •  หน้า 1/1"));
        QCOMPARE(vm_->selectAllState(), 0);
        vm_->setSearchText(QString());

        // After deletions leave 40, a stored page 3 shows 1/1.
        vm_->setPage(3);
        QStringList doomed;
        for (int i = 40; i < 120; ++i) {
            doomed << QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0'));
        }
        for (const QString& uuid : doomed) {
            // Marking u040 to u119 as deleted from Drive leaves 40 rows, which fit on a single
            // page.
            await(fx_->repository()->markRemoteDeleted(uuid));
        }
        reload();
        QCOMPARE(vm_->footerText(), QStringLiteral("ทั้งหมด 40 รายการ  •  หน้า 1/1"));
    }

    void removalFromTheQueue() {
        add(QStringLiteral("p1"), SyncStatusWords::pending, at("2025-03-10T08:00:00.000"));
        add(QStringLiteral("up"), SyncStatusWords::uploading, at("2025-03-10T09:00:00.000"));
        make(true);
        // The one a quit left "uploading" has become "failed" and can be taken out.
        await([](SyncController* c) -> QCoro::Task<> {
            co_await c->interruptedUploadsRepaired();
        }(controller_.get()));
        reload();

        // Without the queue-upload permission, removal changes nothing and sends no notice.
        auth_->grant(allPermissionsBut(AppPermission::recordingsQueueUpload));
        vm_->removeFromQueue(QStringLiteral("p1"));
        QTRY_VERIFY(!vm_->isActing());
        QCOMPARE(vm_->queue()->rowCount(), 2);
        QVERIFY(notices_.isEmpty());

        auth_->grant(allAppPermissions());
        // The repaired row, now failed, can be removed. It leaves the queue and one notice is
        // sent.
        vm_->removeFromQueue(QStringLiteral("up"));
        QTRY_COMPARE(vm_->queue()->rowCount(), 1);
        QCOMPARE(notices_, QStringList{QStringLiteral("นำรายการออกจากคิวแล้ว")});
    }

    // The start-up repair of an upload a quit left "uploading" reaches the queue already shown,
    // without anything else reading the list again.
    void repairedUploadShowsAtOnce() {
        failOnQmlWarnings();
        add(QStringLiteral("up"), SyncStatusWords::uploading, at("2025-03-10T09:00:00.000"),
            [](Recording& r) { r.syncProgress = 0.4; });
        // The list is read before the controller exists, so the screen first shows the row as
        // uploading. The repair must then reach it without another reload.
        reload();
        QCOMPARE(recent_->state().recordings->front().syncStatus, SyncStatusWords::uploading);
        make(true);
        show();
        auto card = [this](const QString& name) {
            return findIn(QStringLiteral("queueCard_up"), name);
        };
        QTRY_VERIFY(card(QStringLiteral("statusLabel")));
        // The repaired card shows the interrupted-upload message, a warning icon and a remove
        // button that is enabled.
        QTRY_COMPARE(card(QStringLiteral("statusLabel"))->property("text").toString(),
                     kInterruptedUploadMessage);
        QVERIFY(card(QStringLiteral("removeButton"))->isEnabled());
        QCOMPARE(card(QStringLiteral("statusIcon"))->property("text").toString(),
                 QStringLiteral("⚠"));
    }

    // A recording the automatic deletion removed leaves the shared list at once, so that no
    // screen offers a video whose file is gone.
    void autoDeletionReachesTheLists() {
        // A whole application container, so deletion and the shared recent list are the ones the
        // application itself uses.
        ScreenFixture app;
        const QString folder = app.work.filePath(QStringLiteral("recordings"));
        Recording r;
        r.uuid = QStringLiteral("old");
        r.trackingNumber = QStringLiteral("THOLD");
        r.fileName = QStringLiteral("Vantoro_20250101_100000.mp4");
        r.localPath = folder + QStringLiteral("/2025/01/01/THOLD/") + r.fileName;
        r.startedAt = at("2025-01-01T09:59:30.000");
        r.finishedAt = at("2025-01-01T10:00:00.000");
        r.durationSeconds = 30;
        r.fileSize = 5;
        r.sha256 = QString(64, QLatin1Char('a'));
        r.recordingStatus = RecordingStatusWords::completed;
        r.syncStatus = SyncStatusWords::localOnly;
        // A real file is written, so the check below can see that the deletion removed it.
        RecordingsLibraryFixture::write(r.localPath, "video");
        await(app.container->recordingRepository()->insert(r));
        RecentRecordings& list = app.container->recentRecordings();
        QTRY_VERIFY(!list.state().isLoading && list.state().recordings &&
                    list.state().recordings->size() == 1);

        AppSettings settings = app.container->settingsController().state();
        settings.videoAutoDeleteEnabled = true;
        // With 30 days kept, a recording that finished on 2025-01-01 is past its retention when
        // the cleanup runs at 2025-03-10.
        settings.videoAutoDeleteRetentionDays = 30;
        RecordingAutoDeleteService& deletion = app.container->recordingAutoDeleteService();
        await(deletion.applySettings(settings));
        await(deletion.runCleanup(at("2025-03-10T10:00:00.000")));
        QTRY_VERIFY(!deletion.isRunning());
        QVERIFY(!QFileInfo::exists(r.localPath));
        // The shared list empties without reload being called.
        QTRY_VERIFY(!list.state().isLoading && list.state().recordings &&
                    list.state().recordings->empty());
        // Stops the service before the fixture is destroyed.
        deletion.dispose();
    }

    // The texts of an empty list stand in the middle of the list's space, clear of the controls
    // above it.
    void emptyTextsInTheMiddle_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("label");
        QTest::newRow("queue") << 0 << QStringLiteral("emptyQueueLabel");
        QTest::newRow("uploaded") << 1 << QStringLiteral("emptyUploadedLabel");
    }
    void emptyTextsInTheMiddle() {
        QFETCH(int, tab);
        QFETCH(QString, label);
        failOnQmlWarnings();
        make(true);
        show(QSize(1366, 768));
        find(QStringLiteral("syncTabs"))->setProperty("currentIndex", tab);
        QQuickItem* text = nullptr;
        // Waits for a real layout: the label must exist, be visible and have a width before its
        // position is measured.
        QTRY_VERIFY((text = find(label)) && text->isVisible() && text->width() > 0);
        QQuickItem* area = text->parentItem();
        const QRectF shown = text->mapRectToScene(text->boundingRect());
        const QRectF space = area->mapRectToScene(area->boundingRect());
        // A minimum height, so a collapsed list area cannot pass the centring checks by chance.
        QVERIFY2(space.height() > 300, qPrintable(QString::number(space.height())));
        // Centres within 2 pixels on both axes count as centred.
        QVERIFY(qAbs(shown.center().x() - space.center().x()) < 2);
        QVERIFY(qAbs(shown.center().y() - space.center().y()) < 2);
        if (tab == 1) {
            QQuickItem* box = find(QStringLiteral("selectAllBox"));
            // On the uploaded tab, the label must not overlap the select-all box above the list.
            QVERIFY(!box->mapRectToScene(box->boundingRect()).intersects(shown));
        }
    }

    // Another page or search shows its cards from the first one.
    void newPageStartsAtTheTop() {
        for (int i = 0; i < 120; ++i) {
            add(QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')), SyncStatusWords::uploaded,
                at("2025-03-01T08:00:00.000").addSecs(i * 60));
        }
        make(true);
        reload();
        show(QSize(1366, 768));
        find(QStringLiteral("syncTabs"))->setProperty("currentIndex", 1);
        QQuickItem* list = nullptr;
        QTRY_VERIFY((list = find(QStringLiteral("uploadedList"))) &&
                    list->property("count").toInt() == 50);
        // Reports success only when the list is at its end and not also at its start. This rules
        // out content short enough to fit without scrolling.
        const auto scrollToEnd = [list] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            return list->property("atYEnd").toBool() && !list->property("atYBeginning").toBool();
        };
        QTRY_VERIFY(scrollToEnd());
        vm_->nextPage();
        // Moving to the next page puts the list back at its first card.
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        QTRY_VERIFY(scrollToEnd());
        vm_->setSearchText(QStringLiteral("u0"));
        // A new search does the same.
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        // A new reading of the same list keeps the place.
        vm_->setSearchText(QString());
        QTRY_VERIFY(scrollToEnd());
        reload();
        // A short wait gives any reset the time to show before the position is read.
        QTest::qWait(50);
        QVERIFY(!list->property("atYBeginning").toBool());
    }

    void linksAndStorage() {
        add(QStringLiteral("u1"), SyncStatusWords::uploaded, at("2025-03-10T08:00:00.000"),
            [](Recording& r) { r.orderNumber = QStringLiteral("SO-1"); });
        add(QStringLiteral("bad"), SyncStatusWords::uploaded, at("2025-03-10T07:00:00.000"),
            [](Recording& r) {
                // A link whose scheme is not https.
                r.shareUrl = QStringLiteral("javascript:alert(1)");
                r.driveUrl = r.shareUrl;
            });
        make(true);
        reload();
        const QModelIndex card = vm_->uploaded()->index(0);
        const Recording& shown = vm_->uploaded()->rows().front();
        QVERIFY(shown.uploadedAt);
        // The details line is the upload time in dd/MM/yyyy HH:mm, followed by the order number.
        QCOMPARE(card.data(SyncCardModel::DetailsRole).toString(),
                 shown.uploadedAt->toString(QStringLiteral("dd/MM/yyyy HH:mm")) +
                     QStringLiteral("  •  SO-1"));
        vm_->openLink(QStringLiteral("u1"));
        vm_->openLink(QStringLiteral("bad"));
        // Only u1's link was opened, so the call for the row with the non-https link opened
        // nothing.
        QCOMPARE(opener_->opened,
                 QStringList{QStringLiteral("https://drive.example.com/file/d/file-u1")});
        vm_->copyLink(QStringLiteral("u1"));
        QCOMPARE(opener_->copied.last(),
                 QStringLiteral("https://drive.example.com/file/d/file-u1"));
        // Copying a link also sends a notice.
        QCOMPARE(notices_.last(), QStringLiteral("คัดลอกลิงก์แล้ว"));
        vm_->openBuyStorage();
        QCOMPARE(opener_->opened.last(), QStringLiteral("https://one.google.com/storage"));
    }

    void photoOnlyOverHttps_data() {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("https") << "https://lh3.example.com/a.png"
                               << "https://lh3.example.com/a.png";
        QTest::newRow("http") << "http://lh3.example.com/a.png"
                              << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("blank") << "  "
                               << "";
    }
    void photoOnlyOverHttps() {
        QFETCH(QString, photo);
        QFETCH(QString, loaded);
        drive_->account.photoUrl = photo;
        // A blank display name makes the name come from the account key: "Packing Station 01",
        // with the letter "P".
        drive_->account.displayName = QStringLiteral(" ");
        make(true);
        // Only an https photo address is kept. An http, file or blank address gives an empty URL.
        QCOMPARE(vm_->photoUrl(), loaded);
        QCOMPARE(vm_->nameText(), QStringLiteral("Packing Station 01"));
        QCOMPARE(vm_->avatarLetter(), QStringLiteral("P"));
    }

    void signInFromTheScreen() {
        failOnQmlWarnings();
        make(false);
        show();
        QVERIFY(find(QStringLiteral("loginView"))->isVisible());
        QVERIFY(!find(QStringLiteral("workspace"))->isVisible());
        // The gate holds signIn, so the signing-in state can be checked while it lasts.
        drive_->signInGate = std::make_shared<Gate>();
        click(find(QStringLiteral("signInButton")));
        QTRY_VERIFY(find(QStringLiteral("signingInLabel"))->isVisible());
        QVERIFY(!find(QStringLiteral("signInButton"))->isEnabled());
        drive_->signInGate->open();
        QTRY_VERIFY(find(QStringLiteral("workspace"))->isVisible());
        // The name comes from the account's display name, and the percentage from the fake's 40 of
        // 100.
        QCOMPARE(find(QStringLiteral("accountName"))->property("text").toString(),
                 QStringLiteral("Packing Station"));
        QCOMPARE(find(QStringLiteral("storagePercent"))->property("text").toString(),
                 QStringLiteral("40.0% USED"));
        QVERIFY(find(QStringLiteral("emptyQueueLabel"))->isVisible());

        click(find(QStringLiteral("signOutButton")));
        QTRY_VERIFY(find(QStringLiteral("loginView"))->isVisible());
        // Exactly one sign-out call reached the fake.
        QCOMPARE(drive_->signOuts, 1);
    }

    void signInRefusedOrFailed() {
        failOnQmlWarnings();
        drive_->signInFailure = failureWith(QStringLiteral("Bad state: ผู้ใช้ยกเลิก"));
        make(false);
        show();
        click(find(QStringLiteral("signInButton")));
        QTRY_COMPARE(find(QStringLiteral("loginError"))->property("text").toString(),
                     QStringLiteral("ผู้ใช้ยกเลิก"));
        QVERIFY(!find(QStringLiteral("signInRefusedLabel"))->isVisible());
        // Losing the sign-in permission while the screen is open disables the button and shows the
        // reason label in its place.
        auth_->grant(allPermissionsBut(AppPermission::syncGoogleSignIn));
        QTRY_VERIFY(!find(QStringLiteral("signInButton"))->isEnabled());
        // A greyed button takes no hover: its reason stands beside it.
        QObject* reason = find(QStringLiteral("signInRefusedLabel"));
        QTRY_VERIFY(reason->property("visible").toBool());
        QVERIFY(reason->property("text").toString().contains(
            QStringLiteral("ไม่มีสิทธิ์เชื่อมต่อหรือออกจาก Google")));
    }

    void uploadFromTheScreen() {
        failOnQmlWarnings();
        add(QStringLiteral("p1"), SyncStatusWords::pending, at("2025-03-10T08:00:00.000"));
        add(QStringLiteral("p2"), SyncStatusWords::pending, at("2025-03-10T09:00:00.000"));
        make(true);
        reload();
        show();
        QTRY_VERIFY(findIn(QStringLiteral("queueList"), QStringLiteral("queueCard_p2")));
        // The gate holds the first upload after its first progress report, so the busy state stays
        // in place for the checks below.
        drive_->uploadGate = std::make_shared<Gate>();
        click(find(QStringLiteral("uploadAllButton")));
        QTRY_COMPARE(find(QStringLiteral("uploadAllButton"))->property("text").toString(),
                     QStringLiteral("กำลังอัปโหลด"));
        QVERIFY(!find(QStringLiteral("uploadAllButton"))->isEnabled());
        QVERIFY(!find(QStringLiteral("signOutButton"))->isEnabled());
        // The card being sent says so and cannot be taken out.
        QTRY_COMPARE(findIn(QStringLiteral("queueCard_p2"), QStringLiteral("statusLabel"))
                         ->property("text")
                         .toString(),
                     QStringLiteral("กำลังอัปโหลด"));
        QVERIFY(
            !findIn(QStringLiteral("queueCard_p2"), QStringLiteral("removeButton"))->isEnabled());
        drive_->uploadGate->open();
        // Once the gate opens, both uploads finish and the queue empties.
        QTRY_VERIFY(find(QStringLiteral("emptyQueueLabel"))->isVisible());
        QVERIFY(!controller_->state().uploading);

        // The uploaded tab lists them with their links.
        find(QStringLiteral("syncTabs"))->setProperty("currentIndex", 1);
        QTRY_VERIFY(findIn(QStringLiteral("uploadedList"), QStringLiteral("uploadedCard_p1")));
        // Both rows now appear as uploaded on one page.
        QCOMPARE(find(QStringLiteral("footerLabel"))->property("text").toString(),
                 QStringLiteral("ทั้งหมด 2 รายการ  •  หน้า 1/1"));
    }

    void deleteFromDriveWithConfirmation() {
        failOnQmlWarnings();
        add(QStringLiteral("a"), SyncStatusWords::uploaded, at("2025-03-10T08:00:00.000"));
        add(QStringLiteral("b"), SyncStatusWords::uploaded, at("2025-03-10T09:00:00.000"));
        make(true);
        reload();
        show();
        find(QStringLiteral("syncTabs"))->setProperty("currentIndex", 1);
        QTRY_VERIFY(findIn(QStringLiteral("uploadedList"), QStringLiteral("uploadedCard_a")));
        // Select-all selects both rows, and its label changes to the all-selected text.
        click(find(QStringLiteral("selectAllBox")));
        QTRY_COMPARE(find(QStringLiteral("selectionLabel"))->property("text").toString(),
                     QStringLiteral("เลือก 2 รายการ"));
        QCOMPARE(find(QStringLiteral("selectAllBox"))->property("text").toString(),
                 QStringLiteral("เลือกทั้งหมดแล้ว"));

        // Cancelled: nothing happens.
        click(find(QStringLiteral("deleteSelectedButton")));
        QObject* dialog =
            view_->rootObject()->findChild<QObject*>(QStringLiteral("deleteRemoteDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Rejecting the dialog leaves both Drive files in place.
        QCOMPARE(drive_->driveFiles.size(), 2u);

        // Confirmed, with Drive refusing: one notice per recording, the selection emptied.
        drive_->deleteFailure = failureWith(QStringLiteral("503"));
        click(find(QStringLiteral("deleteSelectedButton")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(notices_.size(), 2);
        // Each deletion fails with the set error. The first notice is for b, the newer row, named
        // by its tracking number "THb" from add.
        QCOMPARE(notices_.first(), QStringLiteral("ลบ THb ไม่สำเร็จ: 503"));
        QTRY_VERIFY(!vm_->anySelected());

        drive_->deleteFailure = nullptr;
        click(findIn(QStringLiteral("uploadedCard_a"), QStringLiteral("deleteRemoteButton")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(vm_->filteredCount(), 1);
        // A single deletion of a succeeds, removes its file id and leaves one row listed.
        QCOMPARE(drive_->deletedIds, QStringList{QStringLiteral("file-a")});

        // Without the right the controls are gone, and a late request opens nothing.
        auth_->grant(allPermissionsBut(AppPermission::syncRemoteDelete));
        QTRY_VERIFY(!find(QStringLiteral("deleteSelectedButton"))->isVisible());
        // Without the permission, requestDelete returns false and no dialog opens.
        QVERIFY(!vm_->requestDelete({QStringLiteral("b")}));
    }

    void dialogsCoverTheList_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("delete from Drive") << QStringLiteral("deleteRemoteDialog");
        QTest::newRow("date picker") << QStringLiteral("syncDatePicker");
    }

    // Each dialog is drawn whole over the queue under it, with the software renderer too: the
    // body has the dialog's colour, and no card shows through it.
    void dialogsCoverTheList() {
        QFETCH(QString, dialog);
        // Eight queued rows, every third failed (q0, q3 and q6), so cards fill the space behind
        // the dialog.
        for (int i = 0; i < 8; ++i) {
            add(QStringLiteral("q%1").arg(i),
                i % 3 == 0 ? SyncStatusWords::failed : SyncStatusWords::pending,
                at("2025-03-10T08:00:00.000").addSecs(i * 60));
        }
        make(true);
        reload();
        show();
        QTRY_VERIFY(findIn(QStringLiteral("queueList"), QStringLiteral("queueCard_q0")));
        QObject* shown = view_->rootObject()->findChild<QObject*>(dialog);
        QVERIFY(shown);
        if (dialog == QLatin1String("syncDatePicker")) {
            // openAt takes the day as a yyyymmdd number.
            QMetaObject::invokeMethod(shown, "openAt", Q_ARG(QVariant, 20250310));
        } else {
            // The delete dialog is opened through the screen's askDelete function, with a list of
            // uuids.
            QMetaObject::invokeMethod(view_->rootObject(), "askDelete",
                                      Q_ARG(QVariant, QVariantList{QStringLiteral("q1")}));
        }
        verifyPopupBodyCovers(*view_, *shown);
    }

    void accountLetterAndButtonsReadable_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    // The account's letter on its disc and the label of the upload button on its fill have the
    // contrast that text needs (4.5:1) in both themes.
    void accountLetterAndButtonsReadable() {
        QFETCH(Appearance, appearance);
        useSystemAppearance(appearance);
        add(QStringLiteral("p1"), SyncStatusWords::pending, at("2025-03-10T08:00:00.000"));
        make(true);
        reload();
        show();
        // The screen's dark property follows the chosen system appearance.
        QCOMPARE(view_->rootObject()->property("dark").toBool(), appearance == Appearance::dark);
        QTRY_VERIFY(find(QStringLiteral("workspace"))->isVisible());
        QTRY_VERIFY(find(QStringLiteral("avatarLetter"))->isVisible());
        // Waits for the upload button to be enabled, so its colours are those of the enabled
        // state.
        QTRY_VERIFY(find(QStringLiteral("uploadAllButton"))->isEnabled());
        const auto colourOf = [](QQuickItem* item) {
            return item->property("color").value<QColor>();
        };
        QQuickItem* button = find(QStringLiteral("uploadAllButton"));
        // Pairs of text colour and fill colour: the letter on its avatar disc, and the button's
        // label on its background.
        const QList<std::pair<QColor, QColor>> pairs{
            {colourOf(find(QStringLiteral("avatarLetter"))),
             colourOf(find(QStringLiteral("avatar")))},
            {colourOf(button->property("contentItem").value<QQuickItem*>()),
             colourOf(button->property("background").value<QQuickItem*>())},
        };
        for (const auto& [text, fill] : pairs) {
            // On failure, the message names both colours and the ratio that was measured.
            QVERIFY2(contrastRatio(text, fill) >= 4.5,
                     qPrintable(QStringLiteral("%1 on %2: %3:1")
                                    .arg(text.name(QColor::HexArgb), fill.name())
                                    .arg(contrastRatio(text, fill))));
        }
    }

    // The route's screen takes the application's own controller, which restores the session.
    void mountedOnTheRoute() {
        failOnQmlWarnings();
        ScreenFixture app;
        auto drive = std::make_shared<FakeDrive>();
        // The kept session signs in during the controller's restore, with no click.
        drive->keptSessionWorks = true;
        // The container is given the fake before the route's screen is shown, so the application's
        // own controller uses it.
        app.container->setGoogleDriveService(drive);
        app.addUser(QStringLiteral("packer"), allAppPermissions());
        app.signIn(QStringLiteral("packer"));
        app.show(QStringLiteral("SyncRoute.qml"));
        QTRY_VERIFY(app.find(QStringLiteral("workspace")) &&
                    app.find(QStringLiteral("workspace"))->isVisible());
        // The controller's account key is the fake's, so the restore read the account.
        QCOMPARE(app.container->syncController().state().accountKey,
                 std::optional(drive->account.accountKey));
        QCOMPARE(app.textOf(QStringLiteral("accountKey")), drive->account.accountKey);
        QVERIFY(app.find(QStringLiteral("emptyQueueLabel"))->isVisible());
    }

    void screenshots() {
        const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        // Runs only when a folder for the pictures is given in the environment, and is skipped
        // otherwise.
        if (folder.isEmpty()) {
            QSKIP("VANTORO_SCREENSHOT_DIR is not set");
        }
        // The screen takes the program's theme, which follows the system's appearance here.
        const Appearance appearance = picturesAppearance();
        useSystemAppearance(appearance);
        const QString suffix = appearance == Appearance::dark ? QStringLiteral("-dark.png")
                                                              : QStringLiteral("-light.png");
        const char* numbers[] = {"TH240310000123", "TH240310000456", "KEX9981230001",
                                 "SPX0012345678", "TH240310000789"};
        // Five queued rows at 611-second steps. Row 2 is failed at 37% with the controller's quota
        // message.
        for (int i = 0; i < 5; ++i) {
            const QString status = i == 2 ? SyncStatusWords::failed : SyncStatusWords::pending;
            add(QStringLiteral("q%1").arg(i), status,
                at("2025-03-10T09:00:00.000").addSecs(i * 611), [&](Recording& r) {
                    r.trackingNumber = QString::fromLatin1(numbers[i]);
                    if (i == 2) {
                        r.syncProgress = 0.37;
                        r.syncError = SyncController::quotaMessage;
                    }
                });
        }
        // 13.5 GB used of a 15 GB limit.
        drive_->account.storageUsage = qint64(13) * 1024 * 1024 * 1024 + 512 * 1024 * 1024;
        drive_->account.storageLimit = qint64(15) * 1024 * 1024 * 1024;
        drive_->account.trashUsage = 734003200;
        // Starts signed out, so the first picture shows the sign-in view.
        make(false);
        reload();
        show(QSize(1280, 760));
        // A short wait lets the screen finish drawing before it is grabbed.
        QTest::qWait(50);
        view_->grabWindow().save(QDir(folder).filePath(QStringLiteral("sync-signed-out") + suffix));

        // The gate holds sign-in long enough to reach the signing-in state before continuing.
        drive_->signInGate = std::make_shared<Gate>();
        click(find(QStringLiteral("signInButton")));
        QTRY_VERIFY(find(QStringLiteral("signingInLabel"))->isVisible());
        drive_->signInGate->open();
        QTRY_VERIFY(find(QStringLiteral("workspace"))->isVisible());
        QTRY_VERIFY(findIn(QStringLiteral("queueList"), QStringLiteral("queueCard_q4")));
        QTest::qWait(50);
        view_->grabWindow().save(QDir(folder).filePath(QStringLiteral("sync-queue") + suffix));

        QObject* picker =
            view_->rootObject()->findChild<QObject*>(QStringLiteral("syncDatePicker"));
        QMetaObject::invokeMethod(picker, "openAt", Q_ARG(QVariant, 20250310));
        QTRY_VERIFY(picker->property("opened").toBool());
        // A longer wait lets the dialog's opening transition finish before the grab.
        QTest::qWait(300);
        view_->grabWindow().save(
            QDir(folder).filePath(QStringLiteral("sync-date-picker") + suffix));
        QMetaObject::invokeMethod(picker, "close");
        QTRY_VERIFY(!picker->property("visible").toBool());

        // A single report of 0.42, after which the upload waits at the gate, so the card stays at
        // "42%".
        drive_->fractions = {0.42};
        drive_->uploadGate = std::make_shared<Gate>();
        click(find(QStringLiteral("uploadAllButton")));
        // One upload has begun, and its report has already been sent.
        QTRY_COMPARE(drive_->uploadsRunning, 1);
        // The list was read at the report, maybe before its write landed: read it until it shows.
        const auto showsProgress = [this] {
            reload();
            QQuickItem* percent =
                findIn(QStringLiteral("queueCard_q4"), QStringLiteral("percentLabel"));
            return percent && percent->property("text").toString() == QStringLiteral("42%");
        };
        QTRY_VERIFY(showsProgress());
        QTest::qWait(300);
        view_->grabWindow().save(QDir(folder).filePath(QStringLiteral("sync-uploading") + suffix));
        // The upload is let finish before cleanup destroys the controller.
        drive_->uploadGate->open();
        QTRY_VERIFY(!controller_->state().uploading);
    }
};

int runSyncScreenTests(int argc, char** argv) {
    // The renderer of machines without a graphics processor, which draws none of the style's
    // layer effects: the screen must look whole under it.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // qExec runs init and cleanup around each private slot, and once for each data row.
    TestSyncScreen tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_sync_screen_qml.moc"
