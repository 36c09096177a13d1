#include "features/recordings/data/interrupted_work_repair.h"

#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/storage/file_transfer.h"
#include "features/recordings/data/recording_repository.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <optional>

namespace {

struct LeftoverOutcome {
    // The earlier copy the row names, kept with its size.
    std::optional<std::int64_t> keptCopyBytes;
    int removed = 0;
};

void removeOwnFile(const QString& path, int& removed) {
    const QFileInfo info(path);
    if (!info.isSymLink() && !info.isFile()) {
        return;
    }
    removeIfPresent(path);
    ++removed;
}

// Blocking. A copy under the copy's own name is whole and checked when the row names it (a run
// keeps naming the earlier copy until a new one has replaced it). One the row does not name was
// left by an older version that wrote straight to that name, or came in place just before the
// crash with no row to say so: it is not known to be whole, and goes.
LeftoverOutcome clearCompressionLeftovers(RecordingRoots roots, QString localPath,
                                          std::optional<QString> namedCopy) {
    QString video;
    checkRecordingFile(roots, localPath, &video);
    LeftoverOutcome outcome;
    const QString work = compressionWorkPath(video);
    if (work != video) {
        removeOwnFile(work, outcome.removed);
    }
    const QString copy = compressedCopyPath(video);
    if (copy == video) {
        return outcome;
    }
    const QFileInfo copyInfo(copy);
    const bool named = namedCopy && QDir::cleanPath(*namedCopy) == copy;
    if (named && !copyInfo.isSymLink() && copyInfo.isFile()) {
        outcome.keptCopyBytes = copyInfo.size();
    } else {
        removeOwnFile(copy, outcome.removed);
    }
    return outcome;
}

void logFailure(const std::shared_ptr<AppLogger>& logger, const QString& what) {
    if (logger) {
        logger->error(what, std::current_exception());
    }
}

} // namespace

QCoro::Task<InterruptedWorkRepair>
repairInterruptedWork(std::shared_ptr<RecordingRepository> repository, RecordingRoots roots,
                      std::shared_ptr<AppLogger> logger) {
    InterruptedWorkRepair repair;
    SharedRecordingList interrupted;
    try {
        interrupted = co_await repository->getInterruptedWork();
    } catch (...) {
        logFailure(logger, QStringLiteral("Reading the work a quit interrupted failed"));
        co_return repair;
    }
    for (const Recording& recording : *interrupted) {
        if (recording.syncStatus == SyncStatusWords::uploading) {
            try {
                co_await repository->markUploadFailed(recording.uuid, kInterruptedUploadMessage);
                ++repair.uploadsFailed;
            } catch (...) {
                logFailure(logger, QStringLiteral("Marking an interrupted upload failed"));
            }
        }
        if (recording.compressionStatus != CompressionStatusWords::compressing) {
            continue;
        }
        try {
            const LeftoverOutcome outcome = co_await QtConcurrent::run(
                clearCompressionLeftovers, roots, recording.localPath, recording.compressedPath);
            repair.leftoversRemoved += outcome.removed;
            const bool kept = outcome.keptCopyBytes.has_value();
            const CompressionUpdate update{
                kept ? CompressionStatusWords::compressed : CompressionStatusWords::none,
                recording.uuid, kept ? recording.compressedPath : std::nullopt,
                outcome.keptCopyBytes};
            co_await repository->updateCompression(update);
            ++repair.compressionsEnded;
        } catch (...) {
            logFailure(logger, QStringLiteral("Ending an interrupted compression failed: ") +
                                   recording.localPath);
        }
    }
    // A row whose files could not be looked at still must not say "compressing" for ever.
    try {
        co_await repository->resetInterruptedCompressions();
    } catch (...) {
        logFailure(logger, QStringLiteral("Resetting interrupted compressions failed"));
    }
    if (logger && (repair.changedRows() || repair.leftoversRemoved > 0)) {
        logger->info(QStringLiteral("Interrupted work put right: %1 uploads failed, %2 "
                                    "compressions ended, %3 half-made copies removed")
                         .arg(repair.uploadsFailed)
                         .arg(repair.compressionsEnded)
                         .arg(repair.leftoversRemoved));
    }
    co_return repair;
}
