// Keeps the weight of one long recording as the recording controller does: a noisy scale read ten
// times a second, the timeline sampled, and every half second one entry added to the recording's
// weight log and put on the disk. Prints the bytes written per update in the first and the last
// minute, the flushes per second of recording, and, for comparison, the size of the whole record
// with the timeline of the last minute (what rewriting the record at each update would write).
// Finally reads the record back as the recovery does and checks the timeline is whole.
//
//   bench_weight_log [hours, default 8] [work folder, default: temporary]

#include "features/record/data/recording_journal.h"
#include "features/record/data/recording_weight_log.h"
#include "features/record/domain/weight_timeline_sampler.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using std::chrono::microseconds;

constexpr microseconds kReadingEvery{100'000};
constexpr microseconds kUpdateEvery{500'000};

struct Minute {
    std::int64_t bytes = 0;
    int updates = 0;
    double perUpdate() const { return updates > 0 ? double(bytes) / updates : 0; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double hours = argc > 1 ? QByteArray(argv[1]).toDouble() : 8.0;
    QTemporaryDir scratch(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench-XXXXXX"
                                   : QDir::tempPath() + "/bench-XXXXXX");
    const RecordingJournal journal(scratch.path());
    RecordingSnapshot started;
    started.uuid = QStringLiteral("0b6a3c1e-2f4d-4e5a-9b7c-8d9e0f1a2b3c");
    started.trackingNumber = QStringLiteral("TH0001234567");
    started.startedAt = QDateTime::currentDateTime();
    JournalRecord record = await(journal.begin(started));

    RecordingWeightLog log(RecordingWeightLog::pathOf(record.path));
    WeightTimelineSampler sampler;
    WeightLogCursor cursor;
    QRandomGenerator noise(7);
    const microseconds length{static_cast<std::int64_t>(hours * 3600e6)};
    const microseconds lastMinuteFrom = length - std::chrono::minutes(1);
    Minute first;
    Minute last;
    int flushes = 0;
    QElapsedTimer clock;
    clock.start();
    RecordingSnapshot weight;
    for (microseconds at{0}; at < length; at += kReadingEvery) {
        // A parcel on a scale that never settles: the last digit wanders.
        const double value = 1.25 + 0.001 * noise.bounded(-15, 16);
        const QString text = QString::number(value, 'f', 3) + QStringLiteral(" kg");
        sampler.append(at, text, SampleKind::regular);
        weight.currentWeightText = text;
        weight.weightValue = value;
        weight.weightUnit = QStringLiteral("kg");
        weight.weightMeasuredAt = QDateTime::currentDateTime();
        if ((at + kReadingEvery).count() % kUpdateEvery.count() != 0) {
            continue;
        }
        const std::optional<WeightLogEntry> entry =
            cursor.next(sampler.samples(), sampler.wouldKeep(at, text), weight);
        if (!entry) {
            continue;
        }
        const std::int64_t before = log.writtenBytes();
        log.add(*entry);
        log.flush();
        ++flushes;
        const std::int64_t written = log.writtenBytes() - before;
        if (at < std::chrono::minutes(1)) {
            first.bytes += written;
            ++first.updates;
        } else if (at >= lastMinuteFrom) {
            last.bytes += written;
            ++last.updates;
        }
    }
    const double seconds = clock.elapsed() / 1000.0;

    // What one rewrite of the whole record would have written at the end.
    JournalRecord whole = record;
    whole.snapshot.weightTimeline = sampler.samples();
    whole.path = QDir(scratch.path()).filePath(QStringLiteral("whole.json"));
    await(journal.write(whole));
    const qint64 wholeBytes = QFileInfo(whole.path).size();
    QElapsedTimer readingWhole;
    readingWhole.start();
    (void)journal.read(whole.path);
    const qint64 readingWholeMs = readingWhole.elapsed();

    QElapsedTimer reading;
    reading.start();
    const JournalRecord readBack = journal.read(record.path);
    const qint64 readingMs = reading.elapsed();
    const std::vector<WeightTimelineSample>& kept = sampler.samples();
    const std::vector<WeightTimelineSample>& read = readBack.snapshot.weightTimeline;
    const bool complete = read.size() >= kept.size() && read.size() <= kept.size() + 1 &&
                          std::equal(kept.begin(), kept.end(), read.begin()) &&
                          readBack.snapshot.currentWeightText == weight.currentWeightText;

    std::printf("recording length: %.1f h, %zu samples kept, %d updates flushed (%.2f per second "
                "of recording), %.1f s of wall time\n",
                hours, sampler.samples().size(), flushes, flushes / (length.count() / 1e6),
                seconds);
    std::printf("bytes written per update: first minute %.1f (%d updates), last minute %.1f "
                "(%d updates)\n",
                first.perUpdate(), first.updates, last.perUpdate(), last.updates);
    std::printf("weight log at the end: %lld bytes; the whole record rewritten once at the end: "
                "%lld bytes\n",
                static_cast<long long>(log.writtenBytes()), static_cast<long long>(wholeBytes));
    std::printf(
        "read back as the recovery does: %s, in %lld ms (the whole record alone: %lld ms)\n",
        complete ? "whole" : "NOT WHOLE", static_cast<long long>(readingMs),
        static_cast<long long>(readingWholeMs));
    return complete ? 0 : 1;
}
