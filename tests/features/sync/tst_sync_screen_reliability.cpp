/*
 * Drives the sync controller's upload path with Google's real Drive client against a local
 * FakeGoogleServer, and checks what ends up in Drive, in the recordings database and on disk. init
 * builds a fresh server, a library holding four pending recordings, a Drive client already holding
 * a token, and a SyncController that must report signed in before any test runs. cleanup tears all
 * of it down after each test. Each test injects failures or a concurrent compression, runs
 * uploadPending, and then checks the end state, mostly through checkInvariants.
 */
#include "core/async/launch.h"
#include "features/auth/domain/auth_state.h"
#include "features/compression/data/video_compression_service.h"
#include "features/compression/presentation/compression_controller.h"
#include "features/recordings/data/recording_file_guard.h"
#include "features/sync/data/google_drive_service.h"
#include "features/sync/presentation/sync_controller.h"

#include "support/fake_auth.h"
#include "support/fake_google_server.h"
#include "support/file_digest.h"
#include "support/fixed_token_source.h"
#include "support/gate.h"
#include "support/recordings_library_fixture.h"
#include "support/sample_video.h"
#include "support/test_support.h"

#include <QFile>
#include <QtTest>

using Route = FakeGoogleServer::Route;
using Failure = FakeGoogleServer::Failure;
// Registers Failure with the meta-type system so it can be a QTest data column and be read back
// with QFETCH; the route column is passed as a plain int instead.
Q_DECLARE_METATYPE(FakeGoogleServer::Failure)

namespace {

// Google's real client, signed in by handing it an authorised client; the kept session of the
// restore is that client (no keychain here).
class AttachedDrive : public GoogleDriveService {
public:
    using GoogleDriveService::GoogleDriveService;
    // Reports the client's current state instead of reading stored credentials, so a restore
    // succeeds only because init attaches the authorised client before the SyncController is
    // built.
    QCoro::Task<bool> restoreSession() override {
        const bool signedIn = isSignedIn();
        co_return signedIn;
    }
};

// As the fake Drive keeps the digest of what it was sent.
QByteArray sha256Of(const QString& path) {
    // Turns the hex digest into Latin-1 bytes, the form kept in localSha_ and compared with the
    // digest the server records for each upload.
    return sha256HexOf(path).toLatin1();
}

// The recordings folder; from the `heldFrom`th call on only once the gate is open.
QCoro::Task<QStringList> rootHeldFrom(int* calls, int heldFrom, Gate* gate, QString folder) {
    // The counter lives with the caller and counts every call, earlier ones included. With
    // heldFrom 1 every call waits on the gate; with heldFrom 2 the first call returns at once and
    // the second and later calls block while the gate is closed. The caller must keep the counter
    // and the gate alive as long as the service can call this.
    if (++*calls >= heldFrom) {
        co_await gate->wait();
    }
    co_return QStringList{folder};
}

// Builds compression dependencies with fixed settings and no change callback, logger or notice.
CompressionControllerDependencies compressionWith(std::shared_ptr<RecordingRepository> repository,
                                                  std::shared_ptr<VideoCompressionService> service,
                                                  CompressionSettings settings) {
    return {
        .repository = std::move(repository),
        .service = std::move(service),
        .settings = [settings] { return settings; },
        .recordingsChanged = {},
        .logger = nullptr,
        .notice = {},
    };
}

} // namespace

// Upload runs with Google's real client against a local stand-in that fails on cue: whatever
// fails, every queued recording ends uploaded with its file in Drive, or failed with a message;
// no file stays in Drive that no recording points at, and the local videos are never touched.
class TestSyncReliability : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeGoogleServer> server_;
    std::unique_ptr<RecordingsLibraryFixture> fx_;
    std::shared_ptr<AttachedDrive> drive_;
    std::unique_ptr<SyncController> controller_;
    // Maps each recording's uuid to the digest of its local file, taken right after the file was
    // written. It is used to check both the Drive copy and that the local file never changed.
    QMap<QString, QByteArray> localSha_;

    // Copies the repository's newest rows into a vector. The limit of 1000 is well above the four
    // or five rows these tests create.
    std::vector<Recording> rows() {
        const auto list = await(fx_->repository()->getRecent(1000));
        return {list->begin(), list->end()};
    }

    // Google's real client on the stand-in, every permission, the library's database.
    SyncControllerDependencies
    syncDependencies(std::function<bool(const QString&)> compressionRunning = {}) {
        // Every dependency is fixed: always signed in with all permissions, and default settings.
        // compressionRunning is left empty unless a test passes a predicate.
        return {
            .drive = drive_,
            .repository = fx_->repository(),
            .authState = [] { return signedInWith(allAppPermissions()); },
            .settings = [] { return AppSettings{}; },
            .recordingsChanged = {},
            .logger = nullptr,
            .nowMs = {},
            .checkUploadSource = {},
            .compressionRunning = std::move(compressionRunning),
        };
    }

    // The promises of the sync, checked after every run.
    void checkInvariants() {
        // A failed check here returns from this helper only, and the calling test keeps going. The
        // first pass requires every uploaded file to be untrashed and collects the ids.
        const auto uploadedInDrive = server_->uploadedFiles();
        QSet<QString> inDrive;
        for (const auto& file : uploadedInDrive) {
            QVERIFY2(!file.trashed, qPrintable(file.id));
            inDrive.insert(file.id);
        }
        QSet<QString> pointedAt;
        for (const Recording& r : rows()) {
            // Any row still pending or in another state after a run breaks the rule that each
            // recording ends either uploaded or failed.
            QVERIFY2(r.syncStatus == SyncStatusWords::uploaded ||
                         r.syncStatus == SyncStatusWords::failed,
                     qPrintable(r.uuid + QLatin1Char(' ') + r.syncStatus));
            if (r.syncStatus == SyncStatusWords::uploaded) {
                QVERIFY(r.driveFileId && !r.driveFileId->isEmpty());
                const auto file = server_->files().find(*r.driveFileId);
                QVERIFY2(file != server_->files().end(), qPrintable(r.uuid));
                // The Drive file must carry the same bytes as the local video and a description
                // that ends in the recording's uuid.
                QCOMPARE(file->second.sha256Hex, localSha_.value(r.uuid));
                QCOMPARE(file->second.description, QStringLiteral("Vantoro:") + r.uuid);
                QVERIFY(r.driveUrl && r.driveUrl->startsWith(QLatin1String("https://")));
                pointedAt.insert(*r.driveFileId);
            } else {
                QVERIFY(r.syncError && !r.syncError->trimmed().isEmpty());
                // A failed row must carry a non-blank error and must not point at any Drive file.
                QVERIFY(!r.driveFileId);
            }
            // The local video is exactly as it was.
            QCOMPARE(sha256Of(r.localPath), localSha_.value(r.uuid));
        }
        // Equal sets mean no file sits in Drive without a row pointing at it, and no row points at
        // a file missing from the uploaded list.
        QCOMPARE(inDrive, pointedAt);
    }

private slots:
    void init() {
        server_ = std::make_unique<FakeGoogleServer>();
        QVERIFY(server_->listen());
        // The about reply supplies the account; init later expects the account key to be the
        // lowercased email address.
        Json user = Json::object();
        user["displayName"] = "Station";
        user["emailAddress"] = "Station@Example.com";
        Json quota = Json::object();
        quota["limit"] = "1000000000";
        quota["usage"] = "1000";
        quota["usageInDriveTrash"] = "0";
        server_->aboutReply = Json::object();
        server_->aboutReply["user"] = user;
        server_->aboutReply["storageQuota"] = quota;
        fx_ = std::make_unique<RecordingsLibraryFixture>();
        GoogleEndpoints endpoints;
        endpoints.apiBase = server_->baseUrl();
        endpoints.sheetsBase = server_->baseUrl();
        // Both the Drive API and the Sheets API are pointed at the same local server, so the
        // log-row route can also be failed on cue.
        drive_ = std::make_shared<AttachedDrive>(endpoints);
        drive_->attachAuthorizedClient(std::make_shared<FixedTokenSource>(server_->accessToken));
        localSha_.clear();
        // Builds four files of deterministic bytes that differ by i, so each has its own digest.
        // The sizes are 262144, 266243, 270342 and 274441 bytes for i from 0 to 3.
        for (int i = 0; i < 4; ++i) {
            QByteArray content(256 * 1024 + i * 4099, Qt::Uninitialized);
            for (qsizetype n = 0; n < content.size(); ++n) {
                content[n] = char((n * 31 + i * 7) & 0xff);
            }
            Recording r = fx_->fileVideo(QStringLiteral("rec-%1").arg(i),
                                         QStringLiteral("TH00000000%1").arg(i),
                                         QDateTime(QDate(2025, 3, 10), QTime(9, i, 0)), content);
            // Pending is the status uploadPending takes from the queue.
            r.syncStatus = SyncStatusWords::pending;
            r.fileSize = content.size();
            await(fx_->repository()->insert(r));
            localSha_.insert(r.uuid, sha256Of(r.localPath));
        }
        controller_ = std::make_unique<SyncController>(syncDependencies());
        // Restoring the session is asynchronous, so this polls until the controller reports signed
        // in.
        QTRY_VERIFY(controller_->state().signedIn);
        QCOMPARE(controller_->state().accountKey,
                 std::optional(QStringLiteral("station@example.com")));
    }
    void cleanup() {
        // The controller goes first, before the Drive client, server and library it uses.
        controller_.reset();
        drive_.reset();
        server_.reset();
        fx_.reset();
    }

    // The last argument to status appears to be a repeat count. The quota rows pass -1 and the
    // test expects all four recordings to fail. passFirst set to 1 lets the first upload through
    // and drops the second.
    void failuresOnCue_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("quota");
        const auto upload = int(Route::Upload);
        QTest::newRow("upload 500") << upload << FakeGoogleServer::status(500) << false;
        QTest::newRow("upload 503 twice")
            << upload << FakeGoogleServer::status(503, {}, {}, 2) << false;
        QTest::newRow("upload 429")
            << upload << FakeGoogleServer::status(429, QStringLiteral("rateLimitExceeded"))
            << false;
        QTest::newRow("dropped mid-upload")
            << upload << FakeGoogleServer::dropConnection() << false;
        Failure secondDropped = FakeGoogleServer::dropConnection();
        secondDropped.passFirst = 1;
        QTest::newRow("second upload dropped") << upload << secondDropped << false;
        QTest::newRow("quota full")
            << upload
            << FakeGoogleServer::status(403, QStringLiteral("storageQuotaExceeded"),
                                        QStringLiteral("The user's Drive storage quota has been "
                                                       "exceeded."),
                                        -1)
            << true;
        QTest::newRow("507") << upload
                             << FakeGoogleServer::status(507, {}, QStringLiteral("no room"), -1)
                             << true;
        QTest::newRow("log row 503 after the upload")
            << int(Route::ValuesAppend) << FakeGoogleServer::status(503) << false;
        QTest::newRow("log row dropped")
            << int(Route::ValuesAppend) << FakeGoogleServer::dropConnection() << false;
        QTest::newRow("folder lookup 500")
            << int(Route::FilesList) << FakeGoogleServer::status(500) << false;
        QTest::newRow("sharing refused 500")
            << int(Route::Permissions) << FakeGoogleServer::status(500, {}, {}, -1) << false;
    }
    // After one run under the injected failure, and a second run with every failure cleared, all
    // four recordings must be uploaded. Exactly four files must be in Drive, so retrying never
    // leaves a duplicate.
    void failuresOnCue() {
        QFETCH(int, route);
        QFETCH(Failure, failure);
        QFETCH(bool, quota);
        server_->failOn(Route(route), failure);
        await(controller_->uploadPending());
        checkInvariants();
        int failed = 0;
        for (const Recording& r : rows()) {
            if (r.syncStatus == SyncStatusWords::failed) {
                ++failed;
                if (quota) {
                    QCOMPARE(*r.syncError, SyncController::quotaMessage);
                }
            }
        }
        if (quota) {
            QCOMPARE(failed, 4);
        }
        // The uploading flag must be cleared even when the run ended in failures.
        QVERIFY(!controller_->state().uploading);

        // The next run, with Google well again, sends what is left.
        server_->clearFailures();
        await(controller_->uploadPending());
        checkInvariants();
        for (const Recording& r : rows()) {
            QCOMPARE(r.syncStatus, SyncStatusWords::uploaded);
        }
        QCOMPARE(int(server_->uploadedFiles().size()), 4);
    }

    // A recording compressed before is compressed again while an upload run takes the queue: the
    // upload never sends a copy being made. While the compression of it runs the video itself
    // goes up; what reaches Drive is always a whole file of this machine.
    void uploadNeverSendsACopyBeingMade_data() {
        QTest::addColumn<bool>("ffmpegWriting");
        QTest::newRow("compression preparing") << false;
        QTest::newRow("ffmpeg writing the new copy") << true;
    }
    // The first compression runs with an open gate, so no call waits. The recording is then
    // queued, and a second, slower compression of the same recording is started without being
    // awaited. It is held either before ffmpeg runs or while ffmpeg writes, and in that state the
    // upload runs.
    void uploadNeverSendsACopyBeingMade() {
        QFETCH(bool, ffmpegWriting);
        const QString uuid = QStringLiteral("race");
        Recording r = fx_->fileVideo(uuid, QStringLiteral("THRACE"),
                                     QDateTime(QDate(2025, 3, 11), QTime(9, 0, 0)));
        QVERIFY(makeSampleVideo(r.localPath, {.size = {640, 360},
                                              .framesPerSecond = 25,
                                              .durationSeconds = 2,
                                              .videoFilter = QStringLiteral("noise=alls=30:allf=t"),
                                              .sound = SampleVideo::Sound::tone})
                    .made());
        r.durationSeconds = 2;
        r.fileSize = QFileInfo(r.localPath).size();
        await(fx_->repository()->insert(r));
        const QString root = fx_->root();
        const QByteArray videoSha = sha256Of(r.localPath);

        // The earlier copy, as an earlier batch made it; then the recording is queued.
        CompressionSettings quick;
        quick.targetSizeMb = 1;
        quick.preset = CompressionPreset::ultrafast;
        int firstCalls = 0;
        Gate open(Gate::Initially::open);
        auto firstService =
            std::make_shared<VideoCompressionService>(FfmpegLocator(), [&firstCalls, &open, root] {
                return rootHeldFrom(&firstCalls, 1, &open, root);
            });
        CompressionController first(compressionWith(fx_->repository(), firstService, quick));
        await(first.enqueue({r}));
        const QStringList queued{uuid};
        // Marking the recording pending after the first compression puts it in the queue for the
        // upload run.
        await(fx_->repository()->updateSyncStatus(queued, SyncStatusWords::pending));
        Recording compressed;
        for (const Recording& row : rows()) {
            if (row.uuid == uuid) {
                compressed = row;
            }
        }
        QCOMPARE(compressed.compressionStatus, CompressionStatusWords::compressed);
        QVERIFY(compressed.compressedPath);

        // Compressed again, more slowly, and held before ffmpeg or while ffmpeg writes.
        CompressionSettings slow = quick;
        slow.preset = CompressionPreset::medium;
        int calls = 0;
        Gate held;
        if (ffmpegWriting) {
            held.open();
        }
        auto service =
            std::make_shared<VideoCompressionService>(FfmpegLocator(), [&calls, &held, root] {
                return rootHeldFrom(&calls, 2, &held, root);
            });
        CompressionController again(compressionWith(fx_->repository(), service, slow));
        // Launched and not awaited, so uploadPending below runs while this compression is in
        // progress.
        launch(again.enqueue({compressed}));
        QTRY_VERIFY(service->isCompressing(uuid));
        if (ffmpegWriting) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(compressionWorkPath(r.localPath)).size() > 0, 30000);
        } else {
            // With the gate closed, the second root lookup of the new service is parked, so
            // exactly one waiter confirms that the compression is held before ffmpeg.
            QTRY_COMPARE(held.waiting(), 1);
        }

        // The predicate asks the running compression service whether a given recording is being
        // compressed right now.
        SyncController sync(
            syncDependencies([service](const QString& id) { return service->isCompressing(id); }));
        QTRY_VERIFY(sync.state().signedIn);
        await(sync.uploadPending());
        // In the preparing case this releases the parked lookup, so the second compression can
        // finish before the checks.
        held.open();
        QTRY_VERIFY_WITH_TIMEOUT(!again.isBusy(), 120000);

        Recording after;
        for (const Recording& row : rows()) {
            if (row.uuid == uuid) {
                after = row;
            }
        }
        QCOMPARE(after.syncStatus, SyncStatusWords::uploaded);
        QCOMPARE(after.compressionStatus, CompressionStatusWords::compressed);
        // value_or gives a lookup that fails cleanly instead of dereferencing an empty id.
        const auto sent = server_->files().find(after.driveFileId.value_or(QString()));
        QVERIFY(sent != server_->files().end());
        const QByteArray newCopySha = sha256Of(*after.compressedPath);
        if (ffmpegWriting) {
            // Taken while ffmpeg wrote: the video. Only a machine fast enough to end the run
            // before the upload took its file sends the new copy, whole.
            QVERIFY(sent->second.sha256Hex == videoSha || sent->second.sha256Hex == newCopySha);
        } else {
            QCOMPARE(sent->second.sha256Hex, videoSha);
            QCOMPARE(sent->second.sizeBytes, QFileInfo(r.localPath).size());
        }
        QCOMPARE(sha256Of(r.localPath), videoSha);
        // Once the compression ends, no work file may remain beside the video.
        QVERIFY(!QFileInfo::exists(compressionWorkPath(r.localPath)));
    }

    // After a full upload, removing the first row's remote copy leaves three files in Drive. That
    // row becomes local only, and its local file stays byte-for-byte the same.
    void deleteRemoteRemovesTheDriveFileOnly() {
        await(controller_->uploadPending());
        checkInvariants();
        const Recording first = rows().front();
        await(controller_->deleteRemote(first));
        QCOMPARE(int(server_->uploadedFiles().size()), 3);
        const auto after = rows();
        const auto it = std::find_if(after.begin(), after.end(),
                                     [&](const Recording& r) { return r.uuid == first.uuid; });
        QCOMPARE(it->syncStatus, SyncStatusWords::localOnly);
        QCOMPARE(sha256Of(it->localPath), localSha_.value(first.uuid));
    }
};

// Runs every private slot of the test class, with init and cleanup around each one. qExec returns
// a non-zero value if any test failed.
int runSyncReliabilityTests(int argc, char** argv) {
    TestSyncReliability tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_sync_screen_reliability.moc"
