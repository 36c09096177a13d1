/*
 * Forwards every call to a real repository unchanged, except that updateCompression and
 * updateSyncStatus may first await a step the test sets. beforeCompressionUpdate is asked with
 * each update and returns the step for it, or an empty Step to let that update through at once. A
 * step that throws ends the call before the inner repository is reached, and a step that waits
 * holds the caller until it ends.
 */
#pragma once

#include "features/recordings/data/recording_repository.h"

#include <functional>
#include <memory>

// Passes every operation to a real repository; a test may put a step before some of them that
// fails them or holds them back.
class ScriptedRecordingRepository : public RecordingRepository {
public:
    using Step = std::function<QCoro::Task<>()>;

    explicit ScriptedRecordingRepository(std::shared_ptr<RecordingRepository> inner)
        : inner_(std::move(inner)) {}

    // Run before updateCompression with the given status.
    std::function<Step(const CompressionUpdate&)> beforeCompressionUpdate;
    // Awaited before every updateSyncStatus while set, whatever the uuids or status.
    Step beforeSyncStatusUpdate;

    QCoro::Task<> insert(Recording r) override { return inner_->insert(std::move(r)); }
    QCoro::Task<SharedRecordingList> getRecent(int limit) override {
        return inner_->getRecent(limit);
    }
    QCoro::Task<SharedRecordingList> getExpiredBefore(QDateTime cutoff) override {
        return inner_->getExpiredBefore(std::move(cutoff));
    }
    QCoro::Task<> markDeleted(QString uuid) override { return inner_->markDeleted(uuid); }
    QCoro::Task<> updateCompression(CompressionUpdate update) override {
        if (beforeCompressionUpdate) {
            // An empty Step here means no step for this update; it goes straight to the inner
            // repository.
            if (Step step = beforeCompressionUpdate(update)) {
                co_await step();
            }
        }
        // Reached only after any step has ended without throwing.
        co_await inner_->updateCompression(std::move(update));
    }
    QCoro::Task<> updateSyncStatus(QStringList uuids, QString status) override {
        if (beforeSyncStatusUpdate) {
            // If this step throws, the inner repository never sees the uuids or status.
            co_await beforeSyncStatusUpdate();
        }
        co_await inner_->updateSyncStatus(std::move(uuids), std::move(status));
    }
    QCoro::Task<> updateUploadProgress(QString uuid, double progress) override {
        return inner_->updateUploadProgress(uuid, progress);
    }
    QCoro::Task<> markUploaded(UploadedRecording upload) override {
        return inner_->markUploaded(std::move(upload));
    }
    QCoro::Task<> markUploadFailed(QString uuid, QString error) override {
        return inner_->markUploadFailed(uuid, error);
    }
    QCoro::Task<> markRemoteDeleted(QString uuid) override {
        return inner_->markRemoteDeleted(uuid);
    }
    QCoro::Task<> resetInterruptedCompressions() override {
        return inner_->resetInterruptedCompressions();
    }
    QCoro::Task<SharedRecordingList> getInterruptedWork() override {
        return inner_->getInterruptedWork();
    }

private:
    std::shared_ptr<RecordingRepository> inner_;
};
