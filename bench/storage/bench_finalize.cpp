// Files a large video with RecordingStorage::finalize and compares its wall time with `cp` of the
// same file followed by `sha256sum` of the copy, measured alternately in the same run.
//
//   bench_finalize [size in MiB, default 1024] [rounds, default 3] [work folder, default:
//   temporary]
//
// The figure of interest is the ratio of the medians (finalize / (cp + sha256sum)); the goal is 1.0
// or less. Both run with the file in the page cache; finalize also flushes its copy to the disk.
#include "core/process/process_runner.h"
#include "core/storage/recording_storage.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void makeSource(const QString& path, qint64 sizeMiB) {
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(42);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    for (qint64 i = 0; i < sizeMiB; ++i) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
}

double runProgram(const QString& program, const QStringList& arguments) {
    QElapsedTimer timer;
    timer.start();
    const ProcessResult result = await(runProcess(program, arguments));
    if (!result.succeeded()) {
        qFatal("%s failed: %s", qPrintable(program), result.standardError.constData());
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    QTemporaryDir scratch(argc > 3 ? QString::fromLocal8Bit(argv[3]) + "/bench-XXXXXX"
                                   : QDir::tempPath() + "/bench-XXXXXX");
    const QString master = scratch.filePath("master.mp4");
    const QString source = scratch.filePath("source.mp4");
    const QString copy = scratch.filePath("copy.mp4");
    const QString root = scratch.filePath("videos");
    makeSource(master, sizeMiB);

    RecordingStorage storage(nullptr);
    std::vector<double> finalizeSeconds;
    std::vector<double> referenceSeconds;
    for (int round = 0; round < rounds; ++round) {
        // cp + sha256sum of the copy.
        QFile::remove(copy);
        double reference = runProgram("cp", {master, copy});
        reference += runProgram("sha256sum", {copy});
        referenceSeconds.push_back(reference);
        QFile::remove(copy);

        // finalize of a fresh source (its preparation is not timed).
        runProgram("cp", {master, source});
        RecordingFinalizeRequest request{
            .temporaryPath = source,
            .storageFolder = root,
            .trackingNumber = QStringLiteral("BENCH%1").arg(round),
            .startedAt = QDateTime::currentDateTime().addSecs(-60),
            .finishedAt = QDateTime::currentDateTime(),
            .fps = 30,
            .stationName = QStringLiteral("bench"),
        };
        QElapsedTimer timer;
        timer.start();
        const Recording recording = await(storage.finalize(request));
        finalizeSeconds.push_back(timer.nsecsElapsed() / 1e9);
        QFile::remove(recording.localPath);
        std::printf("round %d: cp+sha256sum %.2f s, finalize %.2f s\n", round + 1,
                    referenceSeconds.back(), finalizeSeconds.back());
        std::fflush(stdout);
    }
    const double reference = median(referenceSeconds);
    const double filed = median(finalizeSeconds);
    std::printf("size %lld MiB, %d rounds, medians: cp+sha256sum %.2f s, finalize %.2f s, "
                "ratio %.2f\n",
                static_cast<long long>(sizeMiB), rounds, reference, filed, filed / reference);
    return 0;
}
