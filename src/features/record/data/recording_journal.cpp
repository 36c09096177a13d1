/*
 * Keeps one JSON record per recording, so that its stage (recording, saving, burned, filed) and
 * its snapshot survive a crash and can be picked up at the next start. begin makes a lock file
 * that is already locked, an empty weight log and the record. write and remove run on worker
 * threads but take numbered turns on the calling thread, so a late write never undoes a newer
 * write or a removal. A record belongs to whoever holds the flock on its lock file, through
 * RecordOwnership; claim takes over a record whose owner is gone, and claimForThisProcess locks
 * the whole folder once per process. readAll lists every record, oldest first, and collects the
 * files it cannot read; removeAbandonedLocks clears locks whose record is gone.
 */
#include "features/record/data/recording_journal.h"

#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/json/json.h"
#include "core/platform/private_temp.h"
#include "core/storage/file_steps.h"
#include "core/storage/file_transfer.h"
#include "core/time/stored_time.h"
#include "features/record/data/recording_weight_log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kRecordPrefix = QStringLiteral("vantoro_record_");
const QString kRecordSuffix = QStringLiteral(".json");
// deserialise rejects a record with any other version, and a missing version counts as 0.
constexpr int kVersion = 1;

// deserialise matches stored stage names against these.
constexpr std::array<JournalStage, 4> kStages{JournalStage::recording, JournalStage::saving,
                                              JournalStage::burned, JournalStage::filed};

// An invalid time is stored as null.
Json timeJson(const QDateTime& value) {
    return value.isValid() ? Json(toStd(toStoredTimeText(value))) : Json(nullptr);
}

// A missing or unparseable time gives an invalid QDateTime, which callers test with isValid.
QDateTime timeOf(const Json& object, const char* key) {
    const auto value = readOptionalText(object, key);
    if (!value) {
        return {};
    }
    return parseStoredTimeText(*value).value_or(QDateTime());
}

// A switch that is anything but true counts as off.
bool flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Each timeline sample becomes a pair of offset in microseconds and text, so 1500000 µs showing
// "1.25 kg" is stored as [1500000, "1.25 kg"]. The dump indents by two and replaces invalid UTF-8
// instead of throwing.
QByteArray serialise(const JournalRecord& record) {
    const RecordingSnapshot& s = record.snapshot;
    Json timeline = Json::array();
    for (const WeightTimelineSample& sample : s.weightTimeline) {
        timeline.push_back(Json::array({sample.offset.count(), toStd(sample.weightText)}));
    }
    Json overlays = Json::object();
    overlays["tracking"] = s.overlays.tracking;
    overlays["dateTime"] = s.overlays.dateTime;
    overlays["weight"] = s.overlays.weight;
    overlays["evidenceBar"] = s.overlays.evidenceBar;
    overlays["shopName"] = s.overlays.shopName;
    overlays["station"] = s.overlays.station;
    overlays["order"] = s.overlays.order;

    Json json = Json::object();
    json["version"] = kVersion;
    json["createdAtMicros"] = record.createdAtMicros;
    json["stage"] = toStd(RecordingJournal::stageName(record.stage));
    json["cameraFile"] = nullable(record.cameraFile);
    json["videoFile"] = nullable(record.videoFile);
    json["filedPath"] = nullable(record.filedPath);
    json["uuid"] = toStd(s.uuid);
    json["trackingNumber"] = toStd(s.trackingNumber);
    json["orderNumber"] = nullable(s.orderNumber);
    json["isReturnedProduct"] = s.isReturnedProduct;
    json["startedAt"] = timeJson(s.startedAt);
    json["finishedAt"] = timeJson(s.finishedAt);
    json["storageFolder"] = toStd(s.storageFolder);
    json["shopName"] = toStd(s.shopName);
    json["stationName"] = toStd(s.stationName);
    json["aspectRatio"] = nullable(s.aspectRatio);
    json["aspectRatioLabel"] = toStd(s.aspectRatioLabel);
    json["overlays"] = std::move(overlays);
    json["fps"] = s.fps;
    json["audioEnabled"] = s.audioEnabled;
    json["resolutionWidth"] = nullable(s.resolutionWidth);
    json["resolutionHeight"] = nullable(s.resolutionHeight);
    json["cameraId"] = nullable(s.cameraId);
    json["cameraName"] = nullable(s.cameraName);
    json["weightTimeline"] = std::move(timeline);
    json["currentWeightText"] = nullable(s.currentWeightText);
    json["weightValue"] = nullable(s.weightValue);
    json["weightUnit"] = nullable(s.weightUnit);
    json["weightMeasuredAt"] = s.weightMeasuredAt ? timeJson(*s.weightMeasuredAt) : Json(nullptr);
    return QByteArray::fromStdString(json.dump(2, ' ', false, Json::error_handler_t::replace));
}

// Malformed JSON throws from parse; readAll catches this and lists the file as unreadable.
JournalRecord deserialise(const QString& path, const QByteArray& bytes) {
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!json.is_object() || json.value("version", 0) != kVersion) {
        throw FormatError(QStringLiteral("Not a recording record: ") + path);
    }
    JournalRecord record;
    record.path = path;
    record.createdAtMicros = json.value("createdAtMicros", std::int64_t{0});
    // An unknown or missing stage name leaves record.stage at its default.
    const QString stage = readText(json, "stage", {});
    for (JournalStage candidate : kStages) {
        if (RecordingJournal::stageName(candidate) == stage) {
            record.stage = candidate;
        }
    }
    record.cameraFile = readOptionalText(json, "cameraFile");
    record.videoFile = readOptionalText(json, "videoFile");
    record.filedPath = readOptionalText(json, "filedPath");

    RecordingSnapshot& s = record.snapshot;
    s.uuid = readText(json, "uuid", {});
    s.trackingNumber = readText(json, "trackingNumber", {});
    s.orderNumber = readOptionalText(json, "orderNumber");
    s.isReturnedProduct = flag(json, "isReturnedProduct");
    s.startedAt = timeOf(json, "startedAt");
    s.finishedAt = timeOf(json, "finishedAt");
    s.storageFolder = readText(json, "storageFolder", {});
    s.shopName = readText(json, "shopName", {});
    s.stationName = readText(json, "stationName", {});
    s.aspectRatio = readOptionalReal(json, "aspectRatio");
    s.aspectRatioLabel = readText(json, "aspectRatioLabel", {});
    // Without an overlays object every overlay switch keeps its default.
    if (const auto overlays = json.find("overlays");
        overlays != json.end() && overlays->is_object()) {
        s.overlays.tracking = flag(*overlays, "tracking");
        s.overlays.dateTime = flag(*overlays, "dateTime");
        s.overlays.weight = flag(*overlays, "weight");
        s.overlays.evidenceBar = flag(*overlays, "evidenceBar");
        s.overlays.shopName = flag(*overlays, "shopName");
        s.overlays.station = flag(*overlays, "station");
        s.overlays.order = flag(*overlays, "order");
    }
    s.fps = json.value("fps", std::int64_t{0});
    s.audioEnabled = flag(json, "audioEnabled");
    s.resolutionWidth = readOptionalInteger(json, "resolutionWidth");
    s.resolutionHeight = readOptionalInteger(json, "resolutionHeight");
    s.cameraId = readOptionalText(json, "cameraId");
    s.cameraName = readOptionalText(json, "cameraName");
    // A sample that is not a two-element [integer, text] array throws from at or get, which makes
    // the whole file unreadable to readAll.
    if (const auto timeline = json.find("weightTimeline");
        timeline != json.end() && timeline->is_array()) {
        for (const Json& sample : *timeline) {
            s.weightTimeline.push_back({std::chrono::microseconds(sample.at(0).get<std::int64_t>()),
                                        fromStd(sample.at(1).get<std::string>())});
        }
    }
    s.currentWeightText = readOptionalText(json, "currentWeightText");
    s.weightValue = readOptionalReal(json, "weightValue");
    s.weightUnit = readOptionalText(json, "weightUnit");
    if (const QDateTime measured = timeOf(json, "weightMeasuredAt"); measured.isValid()) {
        s.weightMeasuredAt = measured;
    }
    return record;
}

// A full disk at the record or its lock is told as one, like every other errno.
[[noreturn]] void failWithErrno(const QString& path) {
    throw systemFileError(errno, path);
}

// The writes and the removal of one record run on worker threads, and a record may be written
// again while its last write is still under way (the weight as it changes): each takes a turn on
// the interface thread, in the order asked, and a turn that comes to the disk after a later one
// is dropped, so the newest record wins and a removed record never comes back.
class RecordTurns {
public:
    // One counter serves every record, so turns are ordered across all writes and removals.
    std::uint64_t take() { return ++next_; }

    // Runs `change` unless a later turn of the same record already reached the disk.
    template <class Change>
    void runInTurn(const QString& path, std::uint64_t turn, Change change) {
        const QMutexLocker locker(&mutex_);
        // A path seen for the first time starts at 0, and turns start at 1, so its first turn
        // always runs.
        std::uint64_t& last = done_[path];
        // Example: a write takes turn 5 and a removal turn 6; if the removal reaches the disk
        // first, last becomes 6 and the write is dropped, so the record does not come back.
        if (turn < last) {
            return;
        }
        last = turn;
        change();
    }

private:
    std::atomic<std::uint64_t> next_{0};
    QMutex mutex_;
    QHash<QString, std::uint64_t> done_;
};

// A function-local static, shared by every RecordingJournal in the process.
RecordTurns& recordTurns() {
    static RecordTurns turns;
    return turns;
}

// The new text goes to "<record>.tmp", is flushed, and then takes the record's name.
void writeRecordFile(const JournalRecord& record) {
    replaceFileDurably(record.path, record.path + QStringLiteral(".tmp"), serialise(record),
                       FileAccess::ownerOnly);
}

void writeRecordFileInTurn(const JournalRecord& record, std::uint64_t turn) {
    recordTurns().runInTurn(record.path, turn, [&record] { writeRecordFile(record); });
}

// The lock is made under a passing name, locked, and only then given its own: nobody can ever
// find the lock of a new record unlocked.
std::shared_ptr<const RecordOwnership> createLockedLock(const QString& lockPath) {
    const QString passing = lockPath + QStringLiteral(".new");
    const QByteArray native = QFile::encodeName(passing);
    // A passing file left by an earlier failed attempt is cleared first, since O_EXCL below
    // refuses an existing name.
    removeIfPresent(passing);
    const int fd =
        ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        failWithErrno(passing);
    }
    noteFileStep(FileStep::create, passing);
    // Wrapped at once so that the descriptor is closed, and its lock released, on every throw
    // below.
    auto ownership = std::make_shared<const RecordOwnership>(fd);
    // The process id is for whoever looks into the folder; the lock is what counts.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    // The rename comes last, so the lock appears under its real name only once it is locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::write(fd, pid.constData(), pid.size()) < 0 ||
        ::rename(native.constData(), QFile::encodeName(lockPath).constData()) != 0) {
        // errno is saved because the cleanup may overwrite it before it is reported.
        const int error = errno;
        try {
            removeIfPresent(passing);
        } catch (...) {
        }
        errno = error;
        failWithErrno(passing);
    }
    noteFileStep(FileStep::rename, lockPath);
    return ownership;
}

JournalRecord beginRecord(QString folder, RecordingSnapshot snapshot) {
    // An empty folder means the private temporary folder.
    const QString base = folder.isEmpty() ? privateTempDirectory() : folder;
    for (int attempt = 0;; ++attempt) {
        // The attempt is added to the clock, so a clock of 1000 on attempt 3 gives 1003. Taken
        // names are skipped for 16 attempts; after that the name is used anyway.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count() +
                            attempt;
        JournalRecord record;
        record.createdAtMicros = micros;
        record.snapshot = snapshot;
        record.path = QDir(base).filePath(kRecordPrefix + QString::number(micros) + kRecordSuffix);
        const QString lockPath = RecordingJournal::lockPathOf(record.path);
        if ((pathTaken(record.path) || pathTaken(lockPath)) && attempt < 16) {
            continue;
        }
        // If this throws, nothing else has been made yet and the error goes straight out.
        record.ownership = createLockedLock(lockPath);
        const QString weightLog = RecordingWeightLog::pathOf(record.path);
        try {
            // Made before the record, whose folder flush puts both names on the disk.
            removeIfPresent(weightLog);
            createFileDurably(weightLog, {}, FileAccess::ownerOnly);
            writeRecordFile(record);
        } catch (...) {
            // On failure the weight log and lock are removed; the ownership held in the discarded
            // record closes its descriptor.
            for (const QString& made : {weightLog, lockPath}) {
                try {
                    removeIfPresent(made);
                } catch (...) {
                }
            }
            throw;
        }
        return record;
    }
}

// The record goes first: a lock without its record is only a leftover.
void removeRecordFile(const QString& path) {
    removeIfPresent(path);
    removeIfPresent(RecordingWeightLog::pathOf(path));
    removeIfPresent(path + QStringLiteral(".tmp"));
    removeIfPresent(RecordingJournal::lockPathOf(path));
}

void removeRecordFileInTurn(const QString& path, std::uint64_t turn) {
    recordTurns().runInTurn(path, turn, [&path] { removeRecordFile(path); });
}

// A file that cannot be opened throws FileSystemError; only a record still in the recording stage
// has its weight log merged in.
JournalRecord readRecordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(file.errorString(), path);
    }
    JournalRecord record = deserialise(path, file.readAll());
    // While the camera records, the weight is kept in the log beside the record.
    if (record.stage == JournalStage::recording) {
        RecordingWeightLog::readInto(RecordingWeightLog::pathOf(path), record.snapshot);
    }
    return record;
}

} // namespace

// Takes over the descriptor; the destructor closes it, which releases its flock.
RecordOwnership::RecordOwnership(int fd)
    : fd_(fd) {}

RecordOwnership::~RecordOwnership() {
    ::close(fd_);
}

RecordingJournal::RecordingJournal(QString folder)
    : folder_(std::move(folder)) {}

QString RecordingJournal::folder() const {
    return folder_.isEmpty() ? privateTempDirectory() : folder_;
}

// The lock sits beside the folder, so the folder /x/records gives /x/records.lock. The set lets
// later calls in this process succeed without reopening the file, since a second open would be
// refused by the flock held through the first descriptor. False means the file could not be opened
// or another holder has the lock.
bool RecordingJournal::claimForThisProcess() const {
    static QMutex mutex;
    static QSet<QString> claimed;
    const QString lock = QFileInfo(folder()).absoluteFilePath() + QStringLiteral(".lock");
    const QMutexLocker locker(&mutex);
    if (claimed.contains(lock)) {
        return true;
    }
    const int fd = ::open(QFile::encodeName(lock).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Held open, and so locked, until the process ends.
    claimed.insert(lock);
    return true;
}

QString RecordingJournal::stageName(JournalStage stage) {
    switch (stage) {
    case JournalStage::recording:
        return QStringLiteral("recording");
    case JournalStage::saving:
        return QStringLiteral("saving");
    case JournalStage::burned:
        return QStringLiteral("burned");
    case JournalStage::filed:
        return QStringLiteral("filed");
    }
    return QStringLiteral("recording");
}

// Runs on the thread pool with the raw folder; beginRecord substitutes the private temporary
// folder when it is empty.
QCoro::Task<JournalRecord> RecordingJournal::begin(RecordingSnapshot snapshot) const {
    co_return co_await QtConcurrent::run(beginRecord, folder_, std::move(snapshot));
}

// The turn is taken here, before the hand-off, so the order of calls on this thread decides which
// write wins.
QCoro::Task<> RecordingJournal::write(JournalRecord record) const {
    const std::uint64_t turn = recordTurns().take();
    co_await QtConcurrent::run(writeRecordFileInTurn, std::move(record), turn);
}

// Only the path is used; the turn comes from the same counter as writes, so a slower earlier write
// cannot recreate the record.
QCoro::Task<> RecordingJournal::remove(JournalRecord record) const {
    const std::uint64_t turn = recordTurns().take();
    co_await QtConcurrent::run(removeRecordFileInTurn, record.path, turn);
}

// Only names of prefix, digits and .json match, so .tmp files, locks and weight logs are skipped,
// and hidden files are included. Any failure to read a record lists its path as unreadable.
// Records are sorted by createdAtMicros from their contents, oldest first.
RecordingJournal::Contents RecordingJournal::readAll() const {
    Contents contents;
    const QDir dir(folder());
    static const QRegularExpression name(QStringLiteral("^vantoro_record_\\d+\\.json$"));
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!name.match(entry).hasMatch()) {
            continue;
        }
        const QString path = dir.filePath(entry);
        try {
            contents.records.push_back(readRecordFile(path));
        } catch (...) {
            contents.unreadable << path;
        }
    }
    std::sort(contents.records.begin(), contents.records.end(),
              [](const JournalRecord& a, const JournalRecord& b) {
                  return a.createdAtMicros < b.createdAtMicros;
              });
    return contents;
}

JournalRecord RecordingJournal::read(const QString& path) const {
    return readRecordFile(path);
}

// O_CREAT gives a lock to a record that has none. nullptr means the lock could not be opened or is
// held; in that case the ownership is dropped and its descriptor closed.
std::shared_ptr<const RecordOwnership> RecordingJournal::claim(const QString& recordPath) const {
    // A record without a lock was written before records had one: its owner is long gone.
    const QByteArray native = QFile::encodeName(lockPathOf(recordPath));
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    auto ownership = std::make_shared<const RecordOwnership>(fd);
    // Another open of the same lock, even in this process, is refused while its owner holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return nullptr;
    }
    return ownership;
}

// Both final and passing lock names are matched; the record name comes from cutting at the last
// .lock, so vantoro_record_7.lock.new maps to vantoro_record_7.json.
void RecordingJournal::removeAbandonedLocks() const {
    const QDir dir(folder());
    for (const QString& name : dir.entryList({kRecordPrefix + QStringLiteral("*.lock"),
                                              kRecordPrefix + QStringLiteral("*.lock.new")},
                                             QDir::Files | QDir::Hidden)) {
        const QString lock = dir.filePath(name);
        const QString record = lock.left(lock.lastIndexOf(QStringLiteral(".lock"))) + kRecordSuffix;
        if (QFileInfo::exists(record)) {
            continue;
        }
        // Held while it is removed: a program that still holds it keeps it.
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Closes the descriptor at the end of each pass through the loop, releasing the lock after
        // removal.
        const RecordOwnership held(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        try {
            removeIfPresent(lock);
        } catch (...) {
            // Tried again at the next start.
        }
    }
}

// x/vantoro_record_7.json gives x/vantoro_record_7.lock; a path with another ending just gets
// .lock appended.
QString RecordingJournal::lockPathOf(const QString& recordPath) {
    QString lock = recordPath;
    if (lock.endsWith(kRecordSuffix)) {
        lock.chop(kRecordSuffix.size());
    }
    return lock + QStringLiteral(".lock");
}

// Read from the file name alone; a name that does not match, or digits too large for a 64-bit
// integer, give 0.
std::int64_t RecordingJournal::createdAtMicrosOf(const QString& recordPath) {
    static const QRegularExpression name(QStringLiteral("^vantoro_record_(\\d+)\\.json$"));
    const auto match = name.match(QFileInfo(recordPath).fileName());
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}
