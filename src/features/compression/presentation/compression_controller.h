#pragma once

#include "core/state/state_notifier.h"
#include "features/compression/domain/compression_job.h"
#include "features/compression/domain/compression_settings.h"
#include "features/recordings/domain/recording.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppLogger;
class RecordingRepository;
class VideoCompressionService;

// The job of each recording compressed since the program started, by uuid.
using CompressionJobMap = QHash<QString, CompressionJobState>;

enum class QueueForUpload { No = 0, Yes };

struct CompressionControllerDependencies {
    std::shared_ptr<RecordingRepository> repository;
    std::shared_ptr<VideoCompressionService> service;
    // The current compression settings; read once per batch.
    std::function<CompressionSettings()> settings;
    // Lists of recordings read the rows again after each recording of a batch.
    std::function<void()> recordingsChanged;
    std::shared_ptr<AppLogger> logger;
    // Tells the shop, once a batch has ended, which recordings stayed uncompressed and why.
    std::function<void(QString text)> notice;
};

// Which file a recording keeps when a new copy is not made.
enum class KeptCopy { None = 0, Earlier };

// Why a recording keeps the video (or its earlier copy) when a new copy came out no smaller than
// the video.
QString notSmallerText(std::int64_t copyBytes, std::int64_t sourceBytes,
                       KeptCopy kept = KeptCopy::None);

// Why recordings asked for while another batch runs are not compressed: the tracking number of
// one, or how many.
QString refusedWhileBusyText(const QStringList& trackingNumbers, QueueForUpload queue);

// Compresses batches of recordings one after another, one batch at a time, and publishes each
// recording's job. A recording's row says "compressing" while its ffmpeg runs and ends
// "compressed" (with the copy), "failed" or "none" (cancelled, or its copy was not smaller: then
// the job tells why, and a recording meant for upload is queued with its video). A recording
// compressed before keeps its earlier copy, and stays "compressed" with it, until a new copy has
// replaced it; the job still tells how the new run ended. Every write of a row is announced at
// once.
class CompressionController : public StateNotifier<CompressionJobMap> {
    Q_OBJECT
public:
    explicit CompressionController(CompressionControllerDependencies dependencies,
                                   QObject* parent = nullptr);

    // Completes when the batch is done. Refused while another batch runs (told through the notice)
    // and dropped when the list is empty. With QueueForUpload::Yes each compressed recording joins
    // the upload queue.
    QCoro::Task<> enqueue(std::vector<Recording> recordings,
                          QueueForUpload queueForUpload = QueueForUpload::No);
    // Stops the batch at the running recording; none after it is started.
    void cancel();
    // Before a recording is deleted: its compression, when it runs, is ended at once (its ffmpeg
    // killed), and when it waits in the batch it is never started. Completes once nothing of it
    // runs any more: its half-made copy is gone and its row no longer says "compressing". The
    // rest of the batch goes on.
    QCoro::Task<> stopFor(QString uuid);
    bool isBusy() const { return busy_; }

signals:
    void busyChanged();

private:
    // What ffmpeg made of one recording: the copy, or the failure (neither when cancelled first).
    struct Attempt {
        std::optional<CompressionResult> result;
        std::exception_ptr failure;
        // A copy that replaced the earlier one, which the row still names, when the write of its
        // row failed.
        std::optional<CompressionResult> replaced;
    };
    using Self = QPointer<CompressionController>;
    using Dependencies = CompressionControllerDependencies;

    static QCoro::Task<> runBatch(Self self, Dependencies dependencies,
                                  std::vector<Recording> recordings, QueueForUpload queue);
    static bool isCancelled(const Self& self, const QString& uuid);
    static QCoro::Task<> waitUntilEnded(std::optional<QFuture<void>> ended);
    static QCoro::Task<> compressOne(Self self, Dependencies dependencies, Recording recording,
                                     CompressionSettings settings, QueueForUpload queue);
    // The copy the row names that is on disk now, if any.
    static QCoro::Task<std::optional<CompressionResult>> earlierCopy(Dependencies dependencies,
                                                                     Recording recording);
    static QCoro::Task<> markCompressing(Self self, Dependencies dependencies, QString uuid,
                                         std::optional<CompressionResult> earlier);
    static QCoro::Task<Attempt> runFfmpeg(Self self, Dependencies dependencies, Recording recording,
                                          CompressionSettings settings);
    static QCoro::Task<Attempt> recordCopy(Dependencies dependencies, QString uuid,
                                           std::optional<CompressionResult> earlier,
                                           Attempt attempt);
    // The new copy took the place of the earlier one but its row write failed: the outcome write
    // names it as it is on disk, and what the row then says is what is told.
    static QCoro::Task<> finishReplaced(Self self, Dependencies dependencies, Recording recording,
                                        CompressionResult copy, std::exception_ptr failure,
                                        QueueForUpload queue);
    static QCoro::Task<> finishCompressed(Self self, Dependencies dependencies, QString uuid,
                                          QueueForUpload queue);
    static QCoro::Task<> finishUncompressed(Self self, Dependencies dependencies,
                                            Recording recording,
                                            std::optional<CompressionResult> earlier,
                                            std::exception_ptr failure, QueueForUpload queue);
    static QCoro::Task<> queueForUpload(Dependencies dependencies, QString uuid);
    static void announce(const Dependencies& dependencies);
    void publishJob(const QString& uuid, CompressionJobState job);
    void setBusy(bool busy);

    CompressionControllerDependencies dependencies_;
    bool busy_ = false;
    bool cancelRequested_ = false;
    // The recording being compressed now, and when its turn ends.
    QString current_;
    std::optional<QFuture<void>> currentEnded_;
    // The recordings of this batch stopped because they are being deleted.
    QStringList stopped_;
    // The tracking numbers and texts of this batch's recordings whose copy was not smaller.
    QList<std::pair<QString, QString>> keptUncompressed_;
};
