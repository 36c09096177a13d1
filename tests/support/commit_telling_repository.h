#pragma once

#include "features/recordings/data/sqlite_recording_repository.h"

#include <functional>

// Tells when a row is committed: from then on the index holds it, whatever the disk loses.
class CommitTellingRepository : public SqliteRecordingRepository {
public:
    using SqliteRecordingRepository::SqliteRecordingRepository;
    std::function<void(const Recording&)> committed;

    QCoro::Task<> insert(Recording recording) override {
        const Recording row = recording;
        co_await SqliteRecordingRepository::insert(std::move(recording));
        if (committed) {
            committed(row);
        }
    }
};
