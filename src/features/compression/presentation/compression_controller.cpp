#include "features/compression/presentation/compression_controller.h"

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/storage/file_transfer.h"
#include "features/compression/data/video_compression_service.h"
#include "features/compression/presentation/compression_failure_text.h"
#include "features/recordings/data/recording_repository.h"
#include "features/recordings/presentation/recordings_format.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent>

QString notSmallerText(std::int64_t copyBytes, std::int64_t sourceBytes, KeptCopy kept) {
    const QString text = kept == KeptCopy::Earlier
                             ? QStringLiteral("ไม่ได้บีบอัดใหม่: ไฟล์ที่บีบอัดได้ %1 ไม่เล็กกว่าไฟล์ต้นฉบับ "
                                              "%2 จึงใช้ไฟล์บีบอัดเดิมต่อไป")
                             : QStringLiteral("ไม่ได้บีบอัด: ไฟล์ที่บีบอัดได้ %1 ไม่เล็กกว่าไฟล์ต้นฉบับ %2 "
                                              "จึงใช้ไฟล์ต้นฉบับต่อไป");
    return text.arg(RecordingsFormat::bytes(copyBytes), RecordingsFormat::bytes(sourceBytes));
}

QString refusedWhileBusyText(const QStringList& trackingNumbers, QueueForUpload queue) {
    const QString what = queue == QueueForUpload::Yes
                             ? QStringLiteral("ไม่ได้บีบอัดและไม่ได้เพิ่มเข้าคิวอัปโหลด")
                             : QStringLiteral("ไม่ได้บีบอัด");
    const QString why = QStringLiteral("กำลังบีบอัดรายการอื่นอยู่ กรุณารอให้เสร็จแล้วสั่งใหม่อีกครั้ง");
    if (trackingNumbers.size() == 1) {
        return trackingNumbers.front() + QStringLiteral(" ") + what + QStringLiteral(": ") + why;
    }
    return what + QStringLiteral(" %1 รายการ เพราะ").arg(trackingNumbers.size()) + why;
}

CompressionController::CompressionController(CompressionControllerDependencies dependencies,
                                             QObject* parent)
    : StateNotifier(CompressionJobMap{}, parent)
    , dependencies_(std::move(dependencies)) {
    // A row left "compressing" by a quit or crash would say so for ever. Statements run in order
    // on the database's worker, so this runs before the first write of any batch.
    if (dependencies_.repository) {
        auto logger = dependencies_.logger;
        // Nothing a screen shows changes with it (a row being compressed shows no copy).
        launch(dependencies_.repository->resetInterruptedCompressions(),
               [logger](std::exception_ptr failure) {
                   if (logger) {
                       logger->error(QStringLiteral("Resetting interrupted compressions failed"),
                                     failure);
                   }
               });
    }
}

void CompressionController::announce(const Dependencies& deps) {
    if (deps.recordingsChanged) {
        deps.recordingsChanged();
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

QCoro::Task<> CompressionController::stopFor(QString uuid) {
    if (!busy_) {
        return waitUntilEnded(std::nullopt);
    }
    stopped_.append(uuid);
    if (current_ != uuid) {
        return waitUntilEnded(std::nullopt);
    }
    if (dependencies_.service) {
        dependencies_.service->cancel(CancelMode::AtOnce);
    }
    return waitUntilEnded(currentEnded_);
}

QCoro::Task<> CompressionController::waitUntilEnded(std::optional<QFuture<void>> ended) {
    if (ended) {
        try {
            co_await *ended;
        } catch (...) {
            // Its turn was abandoned: nothing of it runs any more either.
        }
    }
}

QCoro::Task<> CompressionController::enqueue(std::vector<Recording> recordings,
                                             QueueForUpload queueForUpload) {
    if (recordings.empty()) {
        co_return;
    }
    if (busy_) {
        if (dependencies_.notice) {
            QStringList trackingNumbers;
            for (const Recording& r : recordings) {
                trackingNumbers << r.trackingNumber;
            }
            dependencies_.notice(refusedWhileBusyText(trackingNumbers, queueForUpload));
        }
        co_return;
    }
    setBusy(true);
    cancelRequested_ = false;
    stopped_.clear();
    keptUncompressed_.clear();
    co_await runBatch(this, dependencies_, std::move(recordings), queueForUpload);
}

QCoro::Task<> CompressionController::runBatch(Self self, Dependencies deps,
                                              std::vector<Recording> recordings,
                                              QueueForUpload queue) {
    const CompressionSettings settings = deps.settings ? deps.settings() : CompressionSettings{};
    QString current;
    try {
        for (const Recording& recording : recordings) {
            if (!self || self->cancelRequested_) {
                break;
            }
            if (isCancelled(self, recording.uuid)) {
                continue;
            }
            current = recording.uuid;
            co_await compressOne(self, deps, recording, settings, queue);
            current.clear();
            announce(deps);
        }
    } catch (...) {
        // A failure outside one recording's guard ends the whole batch; its recording must not
        // look as if it still ran.
        const auto failure = std::current_exception();
        if (self) {
            if (!current.isEmpty()) {
                self->publishJob(
                    current,
                    {CompressionStatusWords::failed, 0, {}, compressionFailureText(failure)});
            }
            self->setBusy(false);
        }
        std::rethrow_exception(failure);
    }
    if (!self) {
        co_return;
    }
    const auto kept = self->keptUncompressed_;
    self->setBusy(false);
    if (kept.isEmpty() || !deps.notice) {
        co_return;
    }
    deps.notice(kept.size() == 1 ? kept.front().first + QStringLiteral(" ") + kept.front().second
                                 : QStringLiteral("ไม่ได้บีบอัด %1 รายการ เพราะไฟล์ที่บีบอัดได้ไม่เล็กกว่า"
                                                  "ไฟล์ต้นฉบับ จึงใช้ไฟล์ต้นฉบับต่อไป")
                                       .arg(kept.size()));
}

bool CompressionController::isCancelled(const Self& self, const QString& uuid) {
    return !self || self->cancelRequested_ || self->stopped_.contains(uuid);
}

QCoro::Task<std::optional<CompressionResult>>
CompressionController::earlierCopy(Dependencies deps, Recording recording) {
    if (recording.compressionStatus != CompressionStatusWords::compressed ||
        !recording.compressedPath) {
        co_return std::nullopt;
    }
    std::optional<CompressionResult> onDisk;
    try {
        onDisk = co_await deps.service->copyOnDisk(recording);
    } catch (...) {
        // A video outside the recordings folders has no copy of ours.
    }
    if (!onDisk || onDisk->path != *recording.compressedPath) {
        co_return std::nullopt;
    }
    co_return onDisk;
}

QCoro::Task<> CompressionController::compressOne(Self self, Dependencies deps, Recording recording,
                                                 CompressionSettings settings,
                                                 QueueForUpload queue) {
    // A deletion waits for the end of this turn, whichever way it ends.
    auto ended = std::make_shared<Completion<>>(AbandonedError{});
    struct Turn {
        std::shared_ptr<Completion<>> ended;
        Self self;
        ~Turn() {
            if (self) {
                self->current_.clear();
                self->currentEnded_.reset();
            }
            ended->succeed();
        }
    } turn{ended, self};
    if (self) {
        self->current_ = recording.uuid;
        self->currentEnded_ = ended->future();
    }
    const std::optional<CompressionResult> earlier = co_await earlierCopy(deps, recording);
    co_await markCompressing(self, deps, recording.uuid, earlier);
    Attempt attempt = co_await runFfmpeg(self, deps, recording, settings);
    if (attempt.result) {
        attempt = co_await recordCopy(deps, recording.uuid, earlier, std::move(attempt));
    }
    if (attempt.result) {
        co_await finishCompressed(self, deps, recording.uuid, queue);
    } else if (attempt.replaced) {
        co_await finishReplaced(self, deps, recording, *attempt.replaced, attempt.failure, queue);
    } else {
        co_await finishUncompressed(self, deps, recording, earlier, attempt.failure, queue);
    }
}

QCoro::Task<> CompressionController::markCompressing(Self self, Dependencies deps, QString uuid,
                                                     std::optional<CompressionResult> earlier) {
    if (self) {
        self->publishJob(uuid, {CompressionStatusWords::compressing, 0, {}, {}});
    }
    // The row keeps naming an earlier copy while it stays on disk: deleting the recording deletes
    // it, and the next start can tell it from a half-made one.
    const CompressionUpdate compressing{
        CompressionStatusWords::compressing, uuid,
        earlier ? std::optional<QString>(earlier->path) : std::nullopt,
        earlier ? std::optional<std::int64_t>(earlier->sizeBytes) : std::nullopt};
    co_await deps.repository->updateCompression(compressing);
    announce(deps);
}

QCoro::Task<CompressionController::Attempt>
CompressionController::runFfmpeg(Self self, Dependencies deps, Recording recording,
                                 CompressionSettings settings) {
    Attempt attempt;
    // A cancel that came during the write before is honoured before ffmpeg starts.
    if (isCancelled(self, recording.uuid)) {
        co_return attempt;
    }
    try {
        const QString uuid = recording.uuid;
        auto onProgress = [self, uuid](double progress,
                                       std::optional<std::chrono::milliseconds> left) {
            if (self) {
                self->publishJob(uuid, {CompressionStatusWords::compressing, progress, left, {}});
            }
        };
        attempt.result = co_await deps.service->compress(recording, settings, onProgress);
    } catch (...) {
        attempt.failure = std::current_exception();
    }
    co_return attempt;
}

QCoro::Task<CompressionController::Attempt>
CompressionController::recordCopy(Dependencies deps, QString uuid,
                                  std::optional<CompressionResult> earlier, Attempt attempt) {
    try {
        const CompressionUpdate compressed{CompressionStatusWords::compressed, uuid,
                                           attempt.result->path, attempt.result->sizeBytes};
        co_await deps.repository->updateCompression(compressed);
    } catch (...) {
        attempt.failure = std::current_exception();
    }
    if (attempt.failure) {
        // The new copy took the place of the earlier one, which the row names still: removing it
        // would leave the recording with neither.
        const bool rowNamesIt = earlier && earlier->path == attempt.result->path;
        if (rowNamesIt) {
            attempt.replaced = attempt.result;
        } else {
            // The row cannot point at the copy, so the copy must not stay unseen.
            const auto removeCopy = [](QString path) {
                try {
                    removeIfPresent(path);
                } catch (...) {
                    // The failure told is the one caught above; what could not go names nothing.
                }
            };
            co_await QtConcurrent::run(removeCopy, attempt.result->path);
        }
        attempt.result.reset();
    }
    co_return attempt;
}

QCoro::Task<> CompressionController::finishReplaced(Self self, Dependencies deps,
                                                    Recording recording, CompressionResult copy,
                                                    std::exception_ptr failure,
                                                    QueueForUpload queue) {
    try {
        const CompressionUpdate compressed{CompressionStatusWords::compressed, recording.uuid,
                                           copy.path, copy.sizeBytes};
        co_await deps.repository->updateCompression(compressed);
    } catch (...) {
        // The row still says "compressing" with the earlier size; the next start makes it
        // "compressed" with the copy that is there. Until then the write's failure is the truth.
        if (deps.logger) {
            deps.logger->error(QStringLiteral("Writing a compression outcome failed"),
                               std::current_exception());
        }
        if (self) {
            self->publishJob(
                recording.uuid,
                {CompressionStatusWords::failed, 0, {}, compressionFailureText(failure)});
        }
        co_return;
    }
    // The first write's failure changed nothing lasting: the row names the new copy, which is
    // on disk, so the recording is compressed.
    if (deps.logger) {
        deps.logger->warning(QStringLiteral("A compression's row was written at the second try: ") +
                             errorText(failure));
    }
    co_await finishCompressed(self, deps, recording.uuid, queue);
}

QCoro::Task<> CompressionController::finishCompressed(Self self, Dependencies deps, QString uuid,
                                                      QueueForUpload queue) {
    if (self) {
        self->publishJob(uuid, {CompressionStatusWords::compressed, 1.0, {}, {}});
    }
    if (queue == QueueForUpload::Yes) {
        co_await queueForUpload(deps, uuid);
    }
}

QCoro::Task<> CompressionController::queueForUpload(Dependencies deps, QString uuid) {
    try {
        const QStringList queued{uuid};
        co_await deps.repository->updateSyncStatus(queued, SyncStatusWords::pending);
    } catch (...) {
        // The outcome of the compression stands; only the queueing failed.
        if (deps.logger) {
            deps.logger->error(QStringLiteral("Queueing a compressed recording failed"),
                               std::current_exception());
        }
    }
}

QCoro::Task<> CompressionController::finishUncompressed(Self self, Dependencies deps,
                                                        Recording recording,
                                                        std::optional<CompressionResult> earlier,
                                                        std::exception_ptr failure,
                                                        QueueForUpload queue) {
    const bool wasCancelled = isCancelled(self, recording.uuid);
    // A run that did not end in a new copy leaves the earlier one in place: the recording stays
    // compressed with it.
    std::optional<CompressionResult> leftover;
    if (earlier) {
        leftover = co_await earlierCopy(deps, recording);
    }
    std::optional<QString> notSmaller;
    if (failure && !wasCancelled) {
        try {
            std::rethrow_exception(failure);
        } catch (const CompressedCopyNotSmallerError& e) {
            notSmaller = notSmallerText(e.copyBytes(), e.sourceBytes(),
                                        leftover ? KeptCopy::Earlier : KeptCopy::None);
        } catch (...) {
        }
    }
    QString status =
        wasCancelled || notSmaller ? CompressionStatusWords::none : CompressionStatusWords::failed;
    if (leftover) {
        status = CompressionStatusWords::compressed;
    }
    try {
        const CompressionUpdate outcome{
            status, recording.uuid,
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
        if (notSmaller) {
            error = notSmaller;
            self->keptUncompressed_.append({recording.trackingNumber, *notSmaller});
        } else if (!wasCancelled) {
            error = failure ? compressionFailureText(failure) : QString();
        }
        const QString jobStatus = wasCancelled || notSmaller ? CompressionStatusWords::none
                                                             : CompressionStatusWords::failed;
        self->publishJob(recording.uuid, {jobStatus, 0, {}, error});
    }
    if (notSmaller && queue == QueueForUpload::Yes) {
        // The earlier copy, or else the video itself, is the smallest file there is: it goes up.
        co_await queueForUpload(deps, recording.uuid);
    }
}
