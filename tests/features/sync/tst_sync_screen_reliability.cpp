#include "features/auth/domain/auth_state.h"
#include "features/sync/data/google_drive_service.h"
#include "features/sync/presentation/sync_controller.h"

#include "support/fake_auth.h"
#include "support/fake_google_server.h"
#include "support/file_digest.h"
#include "support/fixed_token_source.h"
#include "support/recordings_library_fixture.h"
#include "support/test_support.h"

#include <QFile>
#include <QtTest>

using Route = FakeGoogleServer::Route;
using Failure = FakeGoogleServer::Failure;
Q_DECLARE_METATYPE(FakeGoogleServer::Failure)

namespace {

// Google's real client, signed in by handing it an authorised client; the kept session of the
// restore is that client (no keychain here).
class AttachedDrive : public GoogleDriveService {
public:
    using GoogleDriveService::GoogleDriveService;
    QCoro::Task<bool> restoreSession() override {
        const bool signedIn = isSignedIn();
        co_return signedIn;
    }
};

// As the fake Drive keeps the digest of what it was sent.
QByteArray sha256Of(const QString& path) {
    return sha256HexOf(path).toLatin1();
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
    QMap<QString, QByteArray> localSha_;

    std::vector<Recording> rows() {
        const auto list = await(fx_->repository()->getRecent(1000));
        return {list->begin(), list->end()};
    }

    // The promises of the sync, checked after every run.
    void checkInvariants() {
        const auto uploadedInDrive = server_->uploadedFiles();
        QSet<QString> inDrive;
        for (const auto& file : uploadedInDrive) {
            QVERIFY2(!file.trashed, qPrintable(file.id));
            inDrive.insert(file.id);
        }
        QSet<QString> pointedAt;
        for (const Recording& r : rows()) {
            QVERIFY2(r.syncStatus == SyncStatusWords::uploaded ||
                         r.syncStatus == SyncStatusWords::failed,
                     qPrintable(r.uuid + QLatin1Char(' ') + r.syncStatus));
            if (r.syncStatus == SyncStatusWords::uploaded) {
                QVERIFY(r.driveFileId && !r.driveFileId->isEmpty());
                const auto file = server_->files().find(*r.driveFileId);
                QVERIFY2(file != server_->files().end(), qPrintable(r.uuid));
                QCOMPARE(file->second.sha256Hex, localSha_.value(r.uuid));
                QCOMPARE(file->second.description, QStringLiteral("Vantoro:") + r.uuid);
                QVERIFY(r.driveUrl && r.driveUrl->startsWith(QLatin1String("https://")));
                pointedAt.insert(*r.driveFileId);
            } else {
                QVERIFY(r.syncError && !r.syncError->trimmed().isEmpty());
                QVERIFY(!r.driveFileId);
            }
            // The local video is exactly as it was.
            QCOMPARE(sha256Of(r.localPath), localSha_.value(r.uuid));
        }
        QCOMPARE(inDrive, pointedAt);
    }

private slots:
    void init() {
        server_ = std::make_unique<FakeGoogleServer>();
        QVERIFY(server_->listen());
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
        drive_ = std::make_shared<AttachedDrive>(endpoints);
        drive_->attachAuthorizedClient(std::make_shared<FixedTokenSource>(server_->accessToken));
        localSha_.clear();
        for (int i = 0; i < 4; ++i) {
            QByteArray content(256 * 1024 + i * 4099, Qt::Uninitialized);
            for (qsizetype n = 0; n < content.size(); ++n) {
                content[n] = char((n * 31 + i * 7) & 0xff);
            }
            Recording r = fx_->fileVideo(QStringLiteral("rec-%1").arg(i),
                                         QStringLiteral("TH00000000%1").arg(i),
                                         QDateTime(QDate(2025, 3, 10), QTime(9, i, 0)), content);
            r.syncStatus = SyncStatusWords::pending;
            r.fileSize = content.size();
            await(fx_->repository()->insert(r));
            localSha_.insert(r.uuid, sha256Of(r.localPath));
        }
        controller_ = std::make_unique<SyncController>(SyncControllerDependencies{
            .drive = drive_,
            .repository = fx_->repository(),
            .authState = [] { return signedInWith(allAppPermissions()); },
            .settings = [] { return AppSettings{}; },
            .recordingsChanged = {},
            .logger = nullptr,
            .nowMs = {},
        });
        QTRY_VERIFY(controller_->state().signedIn);
        QCOMPARE(controller_->state().accountKey,
                 std::optional(QStringLiteral("station@example.com")));
    }
    void cleanup() {
        controller_.reset();
        drive_.reset();
        server_.reset();
        fx_.reset();
    }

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

int runSyncReliabilityTests(int argc, char** argv) {
    TestSyncReliability tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_sync_screen_reliability.moc"
