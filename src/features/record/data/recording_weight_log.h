#pragma once

#include "features/record/domain/recording_snapshot.h"
#include "features/record/domain/weight_timeline_sample.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// What changed in the weight of a recording under way since the entry before.
struct WeightLogEntry {
    // The samples the timeline kept since the entry before, in order.
    std::vector<WeightTimelineSample> keptSamples;
    // The sample a stop taken now would end the timeline on, when it would add one.
    std::optional<WeightTimelineSample> closingSample;
    std::optional<QString> currentWeightText;
    std::optional<double> weightValue;
    std::optional<QString> weightUnit;
    std::optional<QDateTime> weightMeasuredAt;
};

// How far the weight log of one recording has come: what a new entry must add.
class WeightLogCursor {
public:
    // The entry that brings the log up to the timeline's samples, the sample a stop now would
    // end it on, and the weight now (the weight members of `weight`); none when the log holds
    // them already.
    std::optional<WeightLogEntry> next(const std::vector<WeightTimelineSample>& samples,
                                       const std::optional<WeightTimelineSample>& closing,
                                       const RecordingSnapshot& weight);

private:
    bool any_ = false;
    std::size_t samples_ = 0;
    std::optional<QString> closingText_;
    std::optional<QString> weightText_;
};

// The weight of a recording under way, kept beside its record as a log that only grows: each
// change adds one short line, so keeping the weight costs as much at the eighth hour of a
// recording as in its first minute. Once the camera stopped, the record itself holds the whole
// timeline and the log is no longer read.
class RecordingWeightLog {
public:
    explicit RecordingWeightLog(QString path);
    ~RecordingWeightLog();
    RecordingWeightLog(const RecordingWeightLog&) = delete;
    RecordingWeightLog& operator=(const RecordingWeightLog&) = delete;

    // Interface thread: the entry joins what is still to be written, in the order given.
    void add(const WeightLogEntry& entry);
    // Blocking: writes what was added and puts it on the disk with one flush; nothing to write,
    // nothing done. On a failure what was not written stays for the next call, which writes it
    // again over whatever part of it reached the file.
    void flush();
    // The bytes the file holds that are known to be on the disk.
    std::int64_t writtenBytes() const;

    // The log beside a record.
    static QString pathOf(const QString& recordPath);
    // The weight of the log's last whole entry laid over the snapshot, with every sample kept
    // before it; a line cut short by a crash ends the reading. False, with the snapshot
    // untouched, when the log holds no whole entry (or is not there).
    static bool readInto(const QString& path, RecordingSnapshot& snapshot);

private:
    QByteArray lineOf(const WeightLogEntry& entry);

    QString path_;
    // Interface thread: the time of the last sample added.
    std::chrono::microseconds lastSampleOffset_{0};
    QMutex pendingMutex_;
    QByteArray pending_;
    QMutex writeMutex_;
    int fd_ = -1;
    std::int64_t writtenBytes_ = 0;
};
