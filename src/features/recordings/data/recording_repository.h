#pragma once

#include "features/recordings/domain/recording.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

struct CompressionUpdate {
    QString status;
    QString uuid;
    std::optional<QString> compressedPath; // NULL when not given
    std::optional<std::int64_t> compressedSize;
};

struct UploadedRecording {
    QString driveFileId;
    QString driveUrl;
    QString googleAccountEmail;
    QString shareUrl;
    QString uuid;
};

// Every operation on stored recordings. Each one fails with "Database has not been initialized."
// before the database is open; an update whose uuid matches no row changes nothing.
class RecordingRepository {
public:
    virtual ~RecordingRepository() = default;

    // Fails when the uuid is already stored.
    virtual QCoro::Task<> insert(Recording recording) = 0;
    // Inserts the rows whose uuid is not stored yet; gives how many were new. The database does
    // it in one transaction (all or none); this plain form inserts one row after the other.
    virtual QCoro::Task<int> insertMissing(std::vector<Recording> recordings) {
        int inserted = 0;
        for (Recording& recording : recordings) {
            co_await insert(std::move(recording));
            ++inserted;
        }
        co_return inserted;
    }
    // Not deleted, newest finish first, at most `limit`.
    virtual QCoro::Task<SharedRecordingList> getRecent(int limit) = 0;
    // Not deleted and finished at or before the cutoff, oldest first.
    virtual QCoro::Task<SharedRecordingList> getExpiredBefore(QDateTime cutoff) = 0;
    virtual QCoro::Task<> markDeleted(QString uuid) = 0;
    virtual QCoro::Task<> updateCompression(CompressionUpdate update) = 0;
    // All listed rows at once; an empty list does not touch the database.
    virtual QCoro::Task<> updateSyncStatus(QStringList uuids, QString status) = 0;
    virtual QCoro::Task<> updateUploadProgress(QString uuid, double progress) = 0;
    virtual QCoro::Task<> markUploaded(UploadedRecording upload) = 0;
    virtual QCoro::Task<> markUploadFailed(QString uuid, QString error) = 0;
    virtual QCoro::Task<> markRemoteDeleted(QString uuid) = 0;

    // Rows still "compressing" when no compression runs (left by a quit or crash) become
    // "compressed" when they name an earlier copy (it stays until a new one replaces it), else
    // "none".
    virtual QCoro::Task<> resetInterruptedCompressions() { co_return; }
    // Rows not deleted that a run left "compressing" or "uploading"; only a quit or crash leaves
    // them so when no compression or upload runs.
    virtual QCoro::Task<SharedRecordingList> getInterruptedWork() {
        const SharedRecordingList all = co_await getRecent(std::numeric_limits<int>::max());
        auto interrupted = std::make_shared<RecordingList>();
        for (const Recording& recording : *all) {
            if (recording.compressionStatus == CompressionStatusWords::compressing ||
                recording.syncStatus == SyncStatusWords::uploading) {
                interrupted->push_back(recording);
            }
        }
        co_return interrupted;
    }
};
