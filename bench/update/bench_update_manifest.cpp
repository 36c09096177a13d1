// Reads a large update manifest: the time parseUpdateManifest takes for the text (the best of three
// runs), and, through the whole check against a local server, the time until the check ends, its
// outcome and the peak memory growth.
// Two shapes of body: many rows after the two that are read, and one huge field in the second row.
// Usage: bench_update_manifest [size in MB, default 13.8]
#include "core/errors/app_error.h"
#include "features/update/data/update_service.h"
#include "features/update/domain/update_manifest.h"
#include "support/local_http_server.h"
#include "support/process_memory.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

const QByteArray kHeader = "latest_version_linux,download_url_linux,sha256_linux,"
                           "release_notes_linux\r\n"
                           "1.2.0,https://example.com/Vantoro-1.2.0-linux-x86_64.deb,"
                           "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789,"
                           "\"fixes, speed\"\r\n";

QByteArray manyRows(qint64 sizeBytes) {
    QByteArray body = kHeader;
    body.reserve(sizeBytes + 256);
    for (int i = 0; body.size() < sizeBytes; ++i) {
        body += "1.1." + QByteArray::number(i) +
                ",https://example.com/old.deb,0000000000000000000000000000000000000000000000000000"
                "000000000000,\"older, notes\"\r\n";
    }
    return body;
}

QByteArray hugeField(qint64 sizeBytes) {
    QByteArray body = "latest_version_linux,release_notes_linux\r\n1.2.0,\"";
    body += QByteArray(sizeBytes - body.size() - 3, 'x');
    body += "\"\r\n";
    return body;
}

void measure(const char* shape, const QByteArray& body) {
    LocalHttpServer server;
    server.setResponse(QStringLiteral("/manifest.csv"), {200, body, {}, true, {}});
    UpdateServiceOptions options;
    options.manifestUrl = server.url(QStringLiteral("/manifest.csv"));
    options.applicationVersion = [] { return QStringLiteral("1.0.0"); };
    options.plainHttpLoopback = PlainHttpLoopback::Allowed;
    const UpdateService service(options);

    resetPeak();
    const qint64 baseKiB = statusKiB("VmRSS:");
    QElapsedTimer total;
    total.start();
    QString outcome = QStringLiteral("ok");
    try {
        outcome = QStringLiteral("version ") + await(service.check()).latestVersion;
    } catch (const AppError& e) {
        outcome = e.message();
    }
    const double checkMs = total.nsecsElapsed() / 1e6;
    const qint64 peakMiB = (statusKiB("VmHWM:") - baseKiB) / 1024;
    const QString text = QString::fromUtf8(body);
    double parseMs = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer parse;
        parse.start();
        try {
            parseUpdateManifest(text);
        } catch (...) {
        }
        const double ms = parse.nsecsElapsed() / 1e6;
        parseMs = run == 0 ? ms : std::min(parseMs, ms);
    }

    std::printf("%-10s body %6.1f MB  parse %8.2f ms  check %8.1f ms  peak +%lld MiB  (%s)\n",
                shape, body.size() / 1e6, parseMs, checkMs, static_cast<long long>(peakMiB),
                outcome.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double sizeMb = argc > 1 ? QByteArray(argv[1]).toDouble() : 13.8;
    const auto sizeBytes = static_cast<qint64>(sizeMb * 1e6);
    measure("many rows", manyRows(sizeBytes));
    measure("one field", hugeField(sizeBytes));
    return 0;
}
