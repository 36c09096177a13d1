// Fills the recordings table and reads the shared list back.
//
//   bench_recordings_list [rows, default 100000] [rows inserted one by one, default 2000]
//
// Prints: the time of single inserts through the repository (each one its own durable
// transaction), the time to fill the rest in one transaction, the time of the newest rows' read
// the program makes first, the time of getRecent(rows) into Recording values, and the memory the
// list takes (growth of the resident set; only the first round's figure means that).
#include "core/database/app_database.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/sqlite_recording_repository.h"

#include "support/raw_sqlite.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

long residentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

Recording recording(int i) {
    Recording r;
    r.uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    r.trackingNumber = QStringLiteral("TH%1").arg(100000000 + i);
    r.orderNumber = QStringLiteral("SO-%1").arg(i);
    r.finishedAt = QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(i * 37);
    r.startedAt = r.finishedAt.addSecs(-45);
    r.fileName = QStringLiteral("Vantoro_%1.mp4").arg(r.finishedAt.toString("yyyyMMdd_HHmmss"));
    r.localPath = QStringLiteral("/Users/packer/Movies/Vantoro/%1/%2/%3")
                      .arg(r.finishedAt.toString("yyyy/MM/dd"), r.trackingNumber, r.fileName);
    r.durationSeconds = 45;
    r.fileSize = 48'000'000 + i;
    r.sha256 = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('a'));
    r.recordingStatus = RecordingStatusWords::completed;
    r.syncStatus = SyncStatusWords::localOnly;
    r.fps = 30;
    r.audioEnabled = true;
    r.cameraId = QStringLiteral("0x1420000005ac8600");
    r.cameraName = QStringLiteral("FaceTime HD Camera");
    r.resolutionWidth = 1920;
    r.resolutionHeight = 1080;
    r.weightValue = 1.234;
    r.weightUnit = QStringLiteral("kg");
    r.weightMeasuredAt = r.finishedAt.addMSecs(-400);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int single = std::min(rows, argc > 2 ? QByteArray(argv[2]).toInt() : 2000);
    QTemporaryDir scratch;
    // BENCH_DATABASE names a file to keep between runs; when it is already filled, only the reads
    // are measured.
    const QString kept = qEnvironmentVariable("BENCH_DATABASE");
    const QString path = kept.isEmpty() ? scratch.filePath("kelmora.db") : kept;
    const bool filled = !kept.isEmpty() && QFile::exists(kept);
    auto database = std::make_shared<AppDatabase>(nullptr, path);
    await(database->initialize());
    SqliteRecordingRepository repository(database);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < single && !filled; ++i) {
        await(repository.insert(recording(i)));
    }
    const double singleSeconds = timer.nsecsElapsed() / 1e9;
    if (!filled) {
        std::printf("%d single inserts: %.2f s (%.2f ms each)\n", single, singleSeconds,
                    singleSeconds * 1000 / std::max(single, 1));
    }

    if (!filled) {
        // The rest in one transaction of the same statement, through a second connection.
        RawSqlite raw(path);
        timer.restart();
        raw.exec("BEGIN");
        raw.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT {first} UNION ALL SELECT i + 1 FROM n WHERE i < "
                "{last}) "
                "INSERT INTO recordings (uuid, tracking_number, order_number, file_name, "
                "local_path, started_at, finished_at, duration_seconds, resolution_width, "
                "resolution_height, fps, audio_enabled, camera_id, camera_name, weight_value, "
                "weight_unit, weight_measured_at, file_size, sha256, recording_status, "
                "is_returned, sync_status, compression_status, created_at, updated_at) "
                "SELECT printf('00000000-0000-4000-8000-%012d', i), 'TH' || (100000000 + i), "
                "'SO-' || i, 'Vantoro_' || i || '.mp4', "
                "'/Users/packer/Movies/Vantoro/2025/01/01/TH' || (100000000 + i) || "
                "'/Vantoro_' || i || '.mp4', "
                "strftime('%Y-%m-%dT%H:%M:%f', '2025-01-01 08:00:00', '+' || (i * 37 - 45) || ' "
                "seconds'), "
                "strftime('%Y-%m-%dT%H:%M:%f', '2025-01-01 08:00:00', '+' || (i * 37) || ' "
                "seconds'), "
                "45, 1920, 1080, 30, 1, '0x1420000005ac8600', 'FaceTime HD Camera', 1.234, 'kg', "
                "strftime('%Y-%m-%dT%H:%M:%f', '2025-01-01 08:00:00', '+' || (i * 37) || ' "
                "seconds'), "
                "48000000 + i, printf('%064x', i), 'completed', 0, 'localOnly', 'none', "
                "'2025-01-01T08:00:00.000', '2025-01-01T08:00:00.000' FROM n")
                .replace("{first}", QString::number(single))
                .replace("{last}", QString::number(rows - 1)));
        raw.exec("COMMIT");
        std::printf("%d more rows in one transaction: %.2f s\n", rows - single,
                    timer.nsecsElapsed() / 1e9);
    }

    // As the program does: the newest rows first, for the screen's first page, then the whole list.
    timer.restart();
    const std::size_t newest = await(repository.getRecent(RecentRecordings::kNewestLimit))->size();
    std::printf("getRecent(%d) first: %zu recordings in %.3f s\n", RecentRecordings::kNewestLimit,
                newest, timer.nsecsElapsed() / 1e9);

    for (int round = 0; round < 3; ++round) {
        const long before = residentKiB();
        const double cpuBefore = processCpuSeconds();
        timer.restart();
        const SharedRecordingList list = await(repository.getRecent(rows));
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpu = processCpuSeconds() - cpuBefore;
        const long after = residentKiB();
        std::printf("getRecent(%d): %zu recordings in %.3f s (CPU %.3f s), list memory about %.1f "
                    "MiB (%.0f bytes a recording)\n",
                    rows, list->size(), seconds, cpu, (after - before) / 1024.0,
                    (after - before) * 1024.0 / std::max<std::size_t>(list->size(), 1));
    }
    return 0;
}
