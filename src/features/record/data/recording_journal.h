#pragma once

#include "features/record/domain/recording_snapshot.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// How far a recording got on its way to the recordings folder and the index.
enum class JournalStage {
    recording, // the camera records (or was about to)
    saving,    // the camera handed back its file; burn-in, filing and indexing run
    burned,    // the burned copy (or the camera file passed on unchanged) is ready to file
    filed,     // the video and its metadata are in the recordings folder; the index may lack it
};

// The hold of one process on one record: its lock file ("vantoro_record_<µs>.lock" beside the
// record) stays locked while any copy of it lives, and the lock goes with the process when it
// dies. Whoever holds it is the only one who works on that recording.
class RecordOwnership {
public:
    explicit RecordOwnership(int fd);
    ~RecordOwnership();
    RecordOwnership(const RecordOwnership&) = delete;
    RecordOwnership& operator=(const RecordOwnership&) = delete;

private:
    int fd_;
};

// The small record kept beside the camera file for one recording under way, so that the next
// start can finish a recording that a crash cut short.
struct JournalRecord {
    QString path; // the record's own file
    // When the record was made, in microseconds since the epoch: the camera files made after it
    // (and before the next record) are this recording's.
    std::int64_t createdAtMicros = 0;
    JournalStage stage = JournalStage::recording;
    RecordingSnapshot snapshot;
    std::optional<QString> cameraFile;
    std::optional<QString> videoFile;
    std::optional<QString> filedPath;
    // Held by the program recording it from its first write until its removal (or until it gives
    // the recording up to the next recovery), and by a recovery while it finishes it.
    std::shared_ptr<const RecordOwnership> ownership;
};

// The records of recordings under way, one small JSON file each in the private folder. Every write
// replaces the file whole (new text flushed, then renamed over the old), so a crash leaves either
// the old record or the new one. While the camera records, the weight goes to the record's weight
// log instead (see recording_weight_log.h), which every read of a record at that stage lays over
// it, and which goes with the record.
class RecordingJournal {
public:
    // The private folder when `folder` is empty.
    explicit RecordingJournal(QString folder = {});

    QString folder() const;

    // Claims the folder for this process until it ends (a lock file beside the folder). False when
    // another running instance of the program holds it: its recordings under way are not ours to
    // finish.
    bool claimForThisProcess() const;

    // Writes the first record of a recording, under a name of its own, already held by this
    // process.
    QCoro::Task<JournalRecord> begin(RecordingSnapshot snapshot) const;
    // Writes and removals of a record take effect in the order they were asked for, also when
    // one is asked for before the last has ended: one overtaken by a later one is dropped.
    QCoro::Task<> write(JournalRecord record) const;
    QCoro::Task<> remove(JournalRecord record) const;

    struct Contents {
        std::vector<JournalRecord> records; // oldest first
        QStringList unreadable;             // record files that could not be read
    };
    // Blocking: call it off the interface thread.
    Contents readAll() const;
    // Blocking: the record at `path` as it is now on disk; fails when it cannot be read.
    JournalRecord read(const QString& path) const;
    // Blocking: takes the record's lock when no running program holds it (this one included);
    // none while one does: that recording is its owner's. Also none when the lock cannot be
    // taken at all.
    std::shared_ptr<const RecordOwnership> claim(const QString& recordPath) const;
    // Blocking: removes the lock of every record that is gone (a cut came between the removal
    // of the record and its lock's, or the making of a record's lock and the record) when no
    // running program holds it.
    void removeAbandonedLocks() const;
    // The lock file of a record, and when the record was made, from its file name (0 when the
    // name is not a record's).
    static QString lockPathOf(const QString& recordPath);
    static std::int64_t createdAtMicrosOf(const QString& recordPath);

    static QString stageName(JournalStage stage);

private:
    QString folder_;
};
