#pragma once

#include "features/record/domain/recording_snapshot.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// How far a recording got on its way to the recordings folder and the index.
enum class JournalStage {
    recording, // the camera records (or was about to)
    saving,    // the camera handed back its file; burn-in, filing and indexing run
    burned,    // the burned copy (or the camera file passed on unchanged) is ready to file
    filed,     // the video and its metadata are in the recordings folder; the index may lack it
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
};

// The records of recordings under way, one small JSON file each in the private folder. Every write
// replaces the file whole (new text flushed, then renamed over the old), so a crash leaves either
// the old record or the new one.
class RecordingJournal {
public:
    // The private folder when `folder` is empty.
    explicit RecordingJournal(QString folder = {});

    QString folder() const;

    // Claims the folder for this process until it ends (a lock file beside the folder). False when
    // another running instance of the program holds it: its recordings under way are not ours to
    // finish.
    bool claimForThisProcess() const;

    // Writes the first record of a recording, under a name of its own.
    QCoro::Task<JournalRecord> begin(RecordingSnapshot snapshot) const;
    QCoro::Task<> write(JournalRecord record) const;
    QCoro::Task<> remove(JournalRecord record) const;

    struct Contents {
        std::vector<JournalRecord> records; // oldest first
        QStringList unreadable;             // record files that could not be read
    };
    // Blocking: call it off the interface thread.
    Contents readAll() const;

    static QString stageName(JournalStage stage);

private:
    QString folder_;
};
