#pragma once

#include "core/state/state_notifier.h"
#include "features/compression/domain/compression_job.h"
#include "features/compression/domain/compression_settings.h"
#include "features/recordings/domain/recording.h"

#include <QCoroTask>
#include <QHash>

#include <functional>
#include <memory>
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
};

// Compresses batches of recordings one after another, one batch at a time, and publishes each
// recording's job. A recording's row says "compressing" while its ffmpeg runs and ends
// "compressed" (with the copy), "failed" or "none" (cancelled).
class CompressionController : public StateNotifier<CompressionJobMap> {
    Q_OBJECT
public:
    explicit CompressionController(CompressionControllerDependencies dependencies,
                                   QObject* parent = nullptr);

    // Completes when the batch is done. Dropped without notice while another batch runs or when
    // the list is empty. With QueueForUpload::Yes each compressed recording joins the upload queue.
    QCoro::Task<> enqueue(std::vector<Recording> recordings,
                          QueueForUpload queueForUpload = QueueForUpload::No);
    // Stops the batch at the running recording; none after it is started.
    void cancel();
    bool isBusy() const { return busy_; }

signals:
    void busyChanged();

private:
    static QCoro::Task<> runBatch(QPointer<CompressionController> self,
                                  CompressionControllerDependencies dependencies,
                                  std::vector<Recording> recordings, QueueForUpload queue);
    void publishJob(const QString& uuid, CompressionJobState job);
    void setBusy(bool busy);

    CompressionControllerDependencies dependencies_;
    bool busy_ = false;
    bool cancelRequested_ = false;
};
