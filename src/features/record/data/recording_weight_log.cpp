/*
 * Keeps the weight of a recording under way in a log that only grows beside its record, and reads
 * it back after a crash. WeightLogCursor::next yields an entry with only the samples and weight
 * texts not yet logged. add turns that entry into one JSON line and queues it. flush writes the
 * queue at the end of what is already on disk, syncs it, and only then counts it as written.
 * readInto replays the lines in order, adding each sample's time to the one before it. Lines must
 * be added in the order the cursor hands them out, because each line's times are measured from
 * lastSampleOffset_, which the line before it left behind.
 */
#include "features/record/data/recording_weight_log.h"

#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/json/json.h"
#include "core/storage/file_steps.h"
#include "core/storage/file_transfer.h"
#include "core/time/stored_time.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kRecordSuffix = QStringLiteral(".json");
const QString kLogSuffix = QStringLiteral(".weights");

// A sample's time is written as the time since the sample before it, so that an entry is as long
// at the eighth hour as in the first minute.
Json sampleJson(const WeightTimelineSample& sample, std::chrono::microseconds after) {
    // Example: samples at 3,000,000 µs and then 3,500,000 µs are written as 3000000 and 500000,
    // and sampleOf adds them back up.
    return Json::array({(sample.offset - after).count(), toStd(sample.weightText)});
}

WeightTimelineSample sampleOf(const Json& json, std::chrono::microseconds after) {
    return {after + std::chrono::microseconds(json.at(0).get<std::int64_t>()),
            fromStd(json.at(1).get<std::string>())};
}

[[noreturn]] void failWithErrno(const QString& path) {
    throw systemFileError(errno, path);
}

} // namespace

std::optional<WeightLogEntry>
WeightLogCursor::next(const std::vector<WeightTimelineSample>& samples,
                      const std::optional<WeightTimelineSample>& closing,
                      const RecordingSnapshot& weight) {
    // The closing sample's time moves on with the clock; only its text is news.
    const std::optional<QString> closingText =
        closing ? std::optional<QString>(closing->weightText) : std::nullopt;
    // Only after a first entry can nothing be new. The closing sample is compared by its text
    // alone, so a closing sample that only moves in time adds no line.
    if (any_ && samples_ == samples.size() && closingText_ == closingText &&
        weightText_ == weight.currentWeightText) {
        return std::nullopt;
    }
    WeightLogEntry entry;
    // Indexes below samples_ were logged by earlier entries: with 5 logged and 7 in the timeline,
    // the entry keeps the last 2.
    entry.keptSamples.assign(samples.begin() + static_cast<std::ptrdiff_t>(samples_),
                             samples.end());
    entry.closingSample = closing;
    entry.currentWeightText = weight.currentWeightText;
    entry.weightValue = weight.weightValue;
    entry.weightUnit = weight.weightUnit;
    entry.weightMeasuredAt = weight.weightMeasuredAt;
    any_ = true;
    samples_ = samples.size();
    closingText_ = closingText;
    weightText_ = weight.currentWeightText;
    return entry;
}

RecordingWeightLog::RecordingWeightLog(QString path)
    : path_(std::move(path)) {}

RecordingWeightLog::~RecordingWeightLog() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

QString RecordingWeightLog::pathOf(const QString& recordPath) {
    QString log = recordPath;
    // "a/rec.json" becomes "a/rec.weights"; a path without ".json" simply gets ".weights"
    // appended.
    if (log.endsWith(kRecordSuffix)) {
        log.chop(kRecordSuffix.size());
    }
    return log + kLogSuffix;
}

QByteArray RecordingWeightLog::lineOf(const WeightLogEntry& entry) {
    Json samples = Json::array();
    for (const WeightTimelineSample& sample : entry.keptSamples) {
        // The offset advances as soon as the line is built, not when it is flushed: the line is
        // already queued, so the next line still follows it.
        samples.push_back(sampleJson(sample, lastSampleOffset_));
        lastSampleOffset_ = sample.offset;
    }
    Json json = Json::object();
    json["samples"] = std::move(samples);
    json["closing"] =
        entry.closingSample ? sampleJson(*entry.closingSample, lastSampleOffset_) : Json(nullptr);
    json["currentWeightText"] = nullable(entry.currentWeightText);
    json["weightValue"] = nullable(entry.weightValue);
    json["weightUnit"] = nullable(entry.weightUnit);
    json["weightMeasuredAt"] = entry.weightMeasuredAt && entry.weightMeasuredAt->isValid()
                                   ? Json(toStd(toStoredTimeText(*entry.weightMeasuredAt)))
                                   : Json(nullptr);
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace)) +
           '\n';
}

void RecordingWeightLog::add(const WeightLogEntry& entry) {
    const QByteArray line = lineOf(entry);
    // The line is built before the lock is taken, so only the append to the queue waits for flush.
    const QMutexLocker locker(&pendingMutex_);
    pending_ += line;
}

void RecordingWeightLog::flush() {
    const QMutexLocker writing(&writeMutex_);
    QByteArray bytes;
    {
        const QMutexLocker locker(&pendingMutex_);
        // A copy is written, so add can go on queuing meanwhile. Only bytes.size() is removed at
        // the end, which keeps lines added during the write.
        bytes = pending_;
    }
    if (bytes.isEmpty()) {
        return;
    }
    if (fd_ < 0) {
        // Made with the record, whose folder flush put its name on the disk.
        fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) {
            failWithErrno(path_);
        }
    }
    // Always at the end of what is known to be whole: a line cut short by an earlier failure is
    // written over.
    const char* data = bytes.constData();
    // The write goes at writtenBytes_ rather than at the file's end, so bytes that a failed flush
    // left behind are overwritten.
    std::int64_t offset = writtenBytes_;
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::pwrite(fd_, data, left, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno(path_);
        }
        data += written;
        offset += written;
        left -= static_cast<std::size_t>(written);
    }
    // writtenBytes_ and the queue change only after the sync succeeds; a failure throws with both
    // untouched, ready for the next flush.
    if (::fdatasync(fd_) != 0) {
        failWithErrno(path_);
    }
    noteFileStep(FileStep::flush, path_);
    writtenBytes_ += bytes.size();
    const QMutexLocker locker(&pendingMutex_);
    pending_.remove(0, bytes.size());
}

std::int64_t RecordingWeightLog::writtenBytes() const {
    return writtenBytes_;
}

bool RecordingWeightLog::readInto(const QString& path, RecordingSnapshot& snapshot) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    std::vector<WeightTimelineSample> timeline;
    std::optional<Json> last;
    std::chrono::microseconds lastOffset{0};
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A last line without its newline was not finished, and neither it nor anything after it
        // is trusted.
        if (!line.endsWith('\n')) {
            break; // cut short by a crash while it was written
        }
        try {
            const Json json = Json::parse(line.constData(), line.constData() + line.size());
            std::vector<WeightTimelineSample> kept;
            std::chrono::microseconds offset = lastOffset;
            // Samples gather across every line, while the weight fields come only from the last
            // whole line.
            for (const Json& sample : json.at("samples")) {
                kept.push_back(sampleOf(sample, offset));
                offset = kept.back().offset;
            }
            timeline.insert(timeline.end(), kept.begin(), kept.end());
            lastOffset = offset;
            last = json;
        } catch (...) {
            break;
        }
    }
    // When no line parsed, the snapshot is left exactly as given.
    if (!last) {
        return false;
    }
    snapshot.weightTimeline = std::move(timeline);
    if (const auto closing = last->find("closing"); closing != last->end() && closing->is_array()) {
        try {
            // A closing sample that cannot be read is skipped without failing the read.
            snapshot.weightTimeline.push_back(sampleOf(*closing, lastOffset));
        } catch (...) {
        }
    }
    snapshot.currentWeightText = readOptionalText(*last, "currentWeightText");
    snapshot.weightValue = readOptionalReal(*last, "weightValue");
    snapshot.weightUnit = readOptionalText(*last, "weightUnit");
    snapshot.weightMeasuredAt.reset();
    if (const auto measured = readOptionalText(*last, "weightMeasuredAt")) {
        if (const auto time = parseStoredTimeText(*measured)) {
            snapshot.weightMeasuredAt = *time;
        }
    }
    return true;
}
