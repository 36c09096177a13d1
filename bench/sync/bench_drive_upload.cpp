// Uploads one large file to the local fake Drive and prints the peak memory growth and the
// throughput, with curl sending the same kind of multipart body to the same server as baseline.
// Then sends the same file through the sync controller, the service and a SQLite database on disk
// and prints how long after the end of the transfer the row was marked uploaded, and how many
// progress writes reached the database.
// Usage: bench_drive_upload [size in MiB, default 1024]
#include "core/database/app_database.h"
#include "features/auth/domain/auth_state.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "features/sync/data/google_drive_service.h"
#include "features/sync/presentation/sync_controller.h"
#include "support/fake_auth.h"
#include "support/fake_google_server.h"
#include "support/fixed_token_source.h"
#include "support/process_memory.h"
#include "support/scripted_recording_repository.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

// Notes when the last byte of the file was handed to the network (the first report of the whole
// file), and restores "the session" that the service already holds.
class TimedDrive : public GoogleDriveService {
public:
    using GoogleDriveService::GoogleDriveService;

    std::optional<qint64> transferEndNs;
    const QElapsedTimer* clock = nullptr;

    QCoro::Task<bool> restoreSession() override { co_return isSignedIn(); }
    QCoro::Task<GoogleDriveUploadResult> uploadRecording(Recording recording, QString shopName,
                                                         QString stationName,
                                                         ProgressCallback onProgress) override {
        ProgressCallback timed = [this, onProgress](double fraction) {
            if (fraction >= 1.0 && !transferEndNs) {
                transferEndNs = clock->nsecsElapsed();
            }
            onProgress(fraction);
        };
        auto upload = GoogleDriveService::uploadRecording(std::move(recording), std::move(shopName),
                                                          std::move(stationName), timed);
        auto result = co_await std::move(upload);
        co_return result;
    }
};

// Counts the progress writes that reached the database and notes when the result was stored.
class CountingRepository : public ScriptedRecordingRepository {
public:
    using ScriptedRecordingRepository::ScriptedRecordingRepository;

    qint64 progressWrites = 0;
    std::optional<qint64> uploadedNs;
    const QElapsedTimer* clock = nullptr;

    QCoro::Task<> updateUploadProgress(QString uuid, double progress) override {
        co_await ScriptedRecordingRepository::updateUploadProgress(std::move(uuid), progress);
        ++progressWrites;
    }
    QCoro::Task<> markUploaded(UploadedRecording upload) override {
        co_await ScriptedRecordingRepository::markUploaded(std::move(upload));
        uploadedNs = clock->nsecsElapsed();
    }
};

QCoro::Task<> waitRepaired(QFuture<void> repaired) {
    co_await repaired;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    QTemporaryDir dir;
    const auto path = dir.filePath(QStringLiteral("video.mp4"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Real bytes rather than a sparse file, so the disk read is part of the figure.
        QByteArray block(1024 * 1024, 'v');
        for (qint64 i = 0; i < sizeMiB; ++i) {
            block[0] = static_cast<char>(i);
            file.write(block);
        }
    }
    const qint64 sizeBytes = sizeMiB * 1024 * 1024;

    // The server answers on its own thread, as a remote one would.
    QThread serverThread;
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    FakeGoogleServer* server = nullptr;
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            server = new FakeGoogleServer;
            server->listen();
        },
        Qt::BlockingQueuedConnection);
    GoogleEndpoints endpoints;
    endpoints.apiBase = server->baseUrl();
    endpoints.sheetsBase = server->baseUrl();
    GoogleDriveService service(endpoints);
    service.attachAuthorizedClient(std::make_shared<FixedTokenSource>(server->accessToken));

    Recording recording;
    recording.uuid = QStringLiteral("bench");
    recording.trackingNumber = QStringLiteral("TH1");
    recording.fileName = QStringLiteral("video.mp4");
    recording.localPath = path;
    recording.finishedAt = QDateTime::currentDateTime();

    // A small upload first, so the folder and spreadsheet exist and the idle figure is taken
    // with everything loaded.
    {
        QTemporaryDir small;
        QFile tiny(small.filePath(QStringLiteral("t.mp4")));
        tiny.open(QIODevice::WriteOnly);
        tiny.write("x");
        tiny.close();
        auto warm = recording;
        warm.localPath = tiny.fileName();
        await(service.uploadRecording(warm, QStringLiteral("S"), QStringLiteral("1"), {}));
    }
    resetPeak();
    const auto idleKiB = statusKiB("VmRSS:");
    qint64 progressCalls = 0;
    QElapsedTimer timer;
    timer.start();
    await(service.uploadRecording(
              recording, QStringLiteral("S"), QStringLiteral("1"),
              [&progressCalls](double) {
                  if (++progressCalls % 8192 == 0 && qEnvironmentVariableIsSet("BENCH_TRACE")) {
                      std::printf("rss %.1f MiB\n", statusKiB("VmRSS:") / 1024.0);
                  }
              }),
          std::chrono::hours(1));
    const double ourSeconds = timer.nsecsElapsed() / 1e9;
    const auto peakKiB = statusKiB("VmHWM:");

    // curl: the same multipart/related body shape to the same route.
    QString folderId;
    for (const auto& [id, file] : server->files()) {
        if (file.mimeType == QLatin1String("application/vnd.google-apps.folder")) {
            folderId = id;
        }
    }
    const auto url =
        server->baseUrl().toString() +
        QStringLiteral("upload/drive/v3/files?uploadType=multipart&fields=id,webViewLink");
    QProcess curl;
    timer.restart();
    curl.start(
        QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
         QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-H"),
         QStringLiteral("Content-Type: multipart/related"), QStringLiteral("-H"),
         QStringLiteral("Authorization: Bearer ") + server->accessToken, QStringLiteral("-F"),
         QStringLiteral(R"(metadata={"name":"curl.mp4","parents":["%1"]};type=application/json)")
             .arg(folderId),
         QStringLiteral("-F"),
         QStringLiteral("media=@") + path + QStringLiteral(";type=application/octet-stream"), url});
    curl.waitForFinished(-1);
    const double curlSeconds = timer.nsecsElapsed() / 1e9;

    const double mib = static_cast<double>(sizeBytes) / (1024.0 * 1024.0);
    std::printf("file: %.0f MiB\n", mib);
    std::printf("upload: %.2f s, %.1f MiB/s, %lld progress calls\n", ourSeconds, mib / ourSeconds,
                static_cast<long long>(progressCalls));
    std::printf("curl:   %.2f s, %.1f MiB/s (exit %d)\n", curlSeconds, mib / curlSeconds,
                curl.exitCode());
    std::printf("throughput ratio to curl: %.2f\n", curlSeconds / ourSeconds);
    std::printf("memory: idle %.1f MiB, peak %.1f MiB, growth %.1f MiB\n", idleKiB / 1024.0,
                peakKiB / 1024.0, (peakKiB - idleKiB) / 1024.0);
    std::printf("uploaded files in the fake: %zu\n", server->uploadedFiles().size());

    // The same file through the sync controller, with its progress written into SQLite on disk.
    {
        QTemporaryDir dataDir;
        auto database =
            std::make_shared<AppDatabase>(nullptr, dataDir.filePath(QStringLiteral("db.db")));
        await(database->initialize());
        QElapsedTimer clock;
        auto repository = std::make_shared<CountingRepository>(
            std::make_shared<SqliteRecordingRepository>(database));
        repository->clock = &clock;
        auto drive = std::make_shared<TimedDrive>(endpoints);
        drive->clock = &clock;
        drive->attachAuthorizedClient(std::make_shared<FixedTokenSource>(server->accessToken));

        auto queued = recording;
        queued.uuid = QStringLiteral("bench-controller");
        queued.startedAt = queued.finishedAt.addSecs(-10);
        queued.recordingStatus = RecordingStatusWords::completed;
        queued.syncStatus = SyncStatusWords::pending;
        queued.fileSize = sizeBytes;
        queued.sha256 = QString(64, QLatin1Char('a'));
        await(repository->insert(queued));

        const AuthState auth = signedInWith(allAppPermissions(), QStringLiteral("bench"));
        SyncController controller(SyncControllerDependencies{
            .drive = drive,
            .repository = repository,
            .authState = [auth] { return auth; },
            .settings = [] { return AppSettings{}; },
            .recordingsChanged = {},
            .logger = nullptr,
            .nowMs = {},
        });
        await(waitRepaired(controller.interruptedUploadsRepaired()));
        while (!controller.state().signedIn) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        clock.start();
        await(controller.uploadPending(), std::chrono::hours(2));
        const double totalSeconds = clock.nsecsElapsed() / 1e9;
        if (!drive->transferEndNs || !repository->uploadedNs) {
            std::printf("controller: the upload did not end as uploaded\n");
        } else {
            std::printf("controller: %.2f s in all, transfer ended at %.2f s, marked uploaded "
                        "%.0f ms after the transfer's end, %lld progress writes\n",
                        totalSeconds, *drive->transferEndNs / 1e9,
                        (*repository->uploadedNs - *drive->transferEndNs) / 1e6,
                        static_cast<long long>(repository->progressWrites));
        }
    }

    QMetaObject::invokeMethod(
        &serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
