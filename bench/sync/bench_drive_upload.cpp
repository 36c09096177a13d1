// Uploads one large file to the local fake Drive and prints the peak memory growth and the
// throughput, with curl sending the same kind of multipart body to the same server as baseline.
// Usage: bench_drive_upload [size in MiB, default 1024]
#include "features/sync/data/google_drive_service.h"
#include "support/fake_google_server.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

class FixedTokenSource : public GoogleAccessTokenSource {
public:
    explicit FixedTokenSource(QString token)
        : token_(std::move(token)) {}
    QCoro::Task<QString> accessToken() override {
        const auto token = token_;
        co_return token;
    }

private:
    QString token_;
};

qint64 statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const auto& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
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
        recording, QStringLiteral("S"), QStringLiteral("1"), [&progressCalls](double) {
            if (++progressCalls % 8192 == 0 && qEnvironmentVariableIsSet("BENCH_TRACE")) {
                std::printf("rss %.1f MiB\n", statusKiB("VmRSS:") / 1024.0);
            }
        }));
    const double ourSeconds = timer.nsecsElapsed() / 1e9;
    const auto peakKiB = statusKiB("VmHWM:");

    // curl: the same multipart/related body shape to the same route.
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
         QStringLiteral(R"(metadata={"name":"curl.mp4"};type=application/json)"),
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

    QMetaObject::invokeMethod(
        &serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
