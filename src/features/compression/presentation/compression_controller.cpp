#include "features/compression/presentation/compression_controller.h"

#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "features/compression/data/video_compression_service.h"
#include "features/recordings/data/recording_repository.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent>

CompressionController::CompressionController(CompressionControllerDependencies dependencies,
                                             QObject* parent)
    : StateNotifier(CompressionJobMap{}, parent)
    , dependencies_(std::move(dependencies)) {
    // A row left "compressing" by a quit or crash would say so for ever. Statements run in order
    // on the database's worker, so this runs before the first write of any batch.
    if (dependencies_.repository) {
        auto logger = dependencies_.logger;
        launch(dependencies_.repository->resetInterruptedCompressions(),
               [logger](std::exception_ptr failure) {
                   if (logger) {
                       logger->error(QStringLiteral("Resetting interrupted compressions failed"),
                                     failure);
                   }
               });
    }
}

void CompressionController::publishJob(const QString& uuid, CompressionJobState job) {
    CompressionJobMap next = state();
    next.insert(uuid, std::move(job));
    publish(std::move(next));
}

void CompressionController::setBusy(bool busy) {
    if (busy_ != busy) {
        busy_ = busy;
        emit busyChanged();
    }
}

void CompressionController::cancel() {
    cancelRequested_ = true;
    if (dependencies_.service) {
        dependencies_.service->cancel();
    }
}

QCoro::Task<> CompressionController::enqueue(std::vector<Recording> recordings,
                                             QueueForUpload queueForUpload) {
    if (busy_ || recordings.empty()) {
        co_return;
    }
    setBusy(true);
    cancelRequested_ = false;
    co_await runBatch(this, dependencies_, std::move(recordings), queueForUpload);
}

QCoro::Task<> CompressionController::runBatch(QPointer<CompressionController> self,
                                              CompressionControllerDependencies deps,
                                              std::vector<Recording> recordings,
                                              QueueForUpload queue) {
    const CompressionSettings settings = deps.settings ? deps.settings() : CompressionSettings{};
    auto cancelled = [&self] { return !self || self->cancelRequested_; };
    QString current;
    try {
        for (const Recording& recording : recordings) {
            if (cancelled()) {
                break;
            }
            current = recording.uuid;
            self->publishJob(current, {CompressionStatusWords::compressing, 0, {}, {}});
            const CompressionUpdate compressing{
                CompressionStatusWords::compressing, current, {}, {}};
            co_await deps.repository->updateCompression(compressing);

            std::optional<CompressionResult> result;
            std::exception_ptr failure;
            // A cancel that came during the write above is honoured before ffmpeg starts.
            if (!cancelled()) {
                try {
                    const QString uuid = current;
                    auto onProgress = [self, uuid](double progress,
                                                   std::optional<std::chrono::milliseconds> left) {
                        if (self) {
                            self->publishJob(
                                uuid, {CompressionStatusWords::compressing, progress, left, {}});
                        }
                    };
                    result = co_await deps.service->compress(recording, settings, onProgress);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (result) {
                try {
                    const CompressionUpdate compressed{CompressionStatusWords::compressed, current,
                                                       result->path, result->sizeBytes};
                    co_await deps.repository->updateCompression(compressed);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) {
                    // The row cannot point at the copy, so the copy must not stay unseen.
                    const auto removeCopy = [](QString path) { QFile::remove(path); };
                    co_await QtConcurrent::run(removeCopy, result->path);
                    result.reset();
                }
            }
            if (result) {
                if (self) {
                    self->publishJob(current, {CompressionStatusWords::compressed, 1.0, {}, {}});
                }
                if (queue == QueueForUpload::Yes) {
                    try {
                        const QStringList queued{current};
                        co_await deps.repository->updateSyncStatus(queued,
                                                                   SyncStatusWords::pending);
                    } catch (...) {
                        // The copy is good and stays "compressed"; only the queueing failed.
                        if (deps.logger) {
                            deps.logger->error(
                                QStringLiteral("Queueing a compressed recording failed"),
                                std::current_exception());
                        }
                    }
                }
            } else {
                const bool wasCancelled = cancelled();
                const QString status =
                    wasCancelled ? CompressionStatusWords::none : CompressionStatusWords::failed;
                // A run that ended before ffmpeg started has not removed the earlier copy: the row
                // keeps naming it, so that deleting the recording deletes it too.
                std::optional<CompressionResult> leftover;
                try {
                    leftover = co_await deps.service->copyOnDisk(recording);
                } catch (...) {
                    // A video outside the recordings folders has no copy of ours.
                }
                try {
                    const CompressionUpdate outcome{
                        status, current,
                        leftover ? std::optional<QString>(leftover->path) : std::nullopt,
                        leftover ? std::optional<std::int64_t>(leftover->sizeBytes) : std::nullopt};
                    co_await deps.repository->updateCompression(outcome);
                } catch (...) {
                    // The row stays "compressing" until the next start resets it.
                    if (deps.logger) {
                        deps.logger->error(QStringLiteral("Writing a compression outcome failed"),
                                           std::current_exception());
                    }
                }
                if (self) {
                    std::optional<QString> error;
                    if (!wasCancelled) {
                        error = failure ? errorText(failure) : QString();
                    }
                    self->publishJob(current, {status, 0, {}, error});
                }
            }
            current.clear();
            if (deps.recordingsChanged) {
                deps.recordingsChanged();
            }
        }
    } catch (...) {
        // A failure outside one recording's guard ends the whole batch; its recording must not
        // look as if it still ran.
        const auto failure = std::current_exception();
        if (self) {
            if (!current.isEmpty()) {
                self->publishJob(current,
                                 {CompressionStatusWords::failed, 0, {}, errorText(failure)});
            }
            self->setBusy(false);
        }
        std::rethrow_exception(failure);
    }
    if (self) {
        self->setBusy(false);
    }
}
