#pragma once

#include "core/database/sliced_read.h"
#include "features/recordings/data/recording_repository.h"

#include <atomic>
#include <cstdint>
#include <memory>

class AppDatabase;

// The only reader and writer of the table "recordings". Every value is bound, never written into
// the SQL text. Each operation is one statement (one transaction for a long uuid list) run on the
// database's own thread; the repository keeps no state of its own.
class SqliteRecordingRepository : public RecordingRepository {
public:
    // `slicePlan` says how the long list reads share out their rows among threads.
    explicit SqliteRecordingRepository(std::shared_ptr<AppDatabase> database,
                                       SlicePlan slicePlan = {});

    QCoro::Task<> insert(Recording recording) override;
    QCoro::Task<int> insertMissing(std::vector<Recording> recordings) override;
    QCoro::Task<SharedRecordingList> getRecent(int limit) override;
    QCoro::Task<SharedRecordingList> getExpiredBefore(QDateTime cutoff) override;
    QCoro::Task<> markDeleted(QString uuid) override;
    QCoro::Task<> updateCompression(CompressionUpdate update) override;
    QCoro::Task<> updateSyncStatus(QStringList uuids, QString status) override;
    QCoro::Task<> updateUploadProgress(QString uuid, double progress) override;
    QCoro::Task<> markUploaded(UploadedRecording upload) override;
    QCoro::Task<> markUploadFailed(QString uuid, QString error) override;
    QCoro::Task<> markRemoteDeleted(QString uuid) override;
    QCoro::Task<> resetInterruptedCompressions() override;
    QCoro::Task<SharedRecordingList> getInterruptedWork() override;

    // How many uuids one UPDATE binds at most; longer lists take several statements in one
    // transaction, since SQLite builds differ in how many values one statement may bind.
    static constexpr int kUuidsPerStatement = 500;
    // Room made for rows added since the last read counted them.
    static constexpr std::int64_t kSpareRows = 1000;

private:
    std::shared_ptr<AppDatabase> database_;
    SlicePlan slicePlan_;
    // Rows not marked deleted that the last list read saw: the size of the next list, nearly.
    std::shared_ptr<std::atomic<std::int64_t>> liveRowsSeen_;
};
