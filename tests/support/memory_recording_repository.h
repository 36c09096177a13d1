#pragma once

#include "core/errors/app_error.h"
#include "features/recordings/data/recording_repository.h"

#include "support/gate.h"

#include <memory>
#include <vector>

// Keeps inserted recordings in memory; an insert can be told to fail or held at a gate. The
// other operations are not part of the tests that use it and fail when called; a test that
// needs one overrides it.
class MemoryRecordingRepository : public RecordingRepository {
public:
    std::vector<Recording> inserted;
    bool failInsert = false;
    std::shared_ptr<Gate> insertGate = std::make_shared<Gate>(Gate::Initially::open);

    QCoro::Task<> insert(Recording recording) override {
        co_await insertGate->wait();
        if (failInsert) {
            throw StateError(QStringLiteral("Database has not been initialized."));
        }
        inserted.push_back(std::move(recording));
    }
    QCoro::Task<SharedRecordingList> getRecent(int) override { throw unused(); }
    QCoro::Task<SharedRecordingList> getExpiredBefore(QDateTime) override { throw unused(); }
    QCoro::Task<> markDeleted(QString) override { throw unused(); }
    QCoro::Task<> updateCompression(CompressionUpdate) override { throw unused(); }
    QCoro::Task<> updateSyncStatus(QStringList, QString) override { throw unused(); }
    QCoro::Task<> updateUploadProgress(QString, double) override { throw unused(); }
    QCoro::Task<> markUploaded(UploadedRecording) override { throw unused(); }
    QCoro::Task<> markUploadFailed(QString, QString) override { throw unused(); }
    QCoro::Task<> markRemoteDeleted(QString) override { throw unused(); }

private:
    static NotImplementedError unused() { return NotImplementedError(QStringLiteral("unused")); }
};
