#include "features/recordings/data/recording_auto_delete_service.h"

#include "core/async/launch.h"
#include "core/logging/app_logger.h"
#include "core/storage/recording_directory.h"
#include "features/recordings/data/recording_file_service.h"
#include "features/recordings/data/recording_repository.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <algorithm>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// A hand-edited settings record can hold any number; beyond a century nothing is ever expired,
// and the cutoff stays far from the limits of the time arithmetic.
constexpr std::int64_t kLongestRetentionDays = 36500;

bool deletionEnabled(const AppSettings& settings) {
    return settings.videoAutoDeleteEnabled && settings.videoAutoDeleteRetentionDays > 0;
}

// Out-of-range hours or minutes would give an invalid time and a timer that fires at once.
QDateTime runTimeOn(const QDate& day, const AppSettings& settings) {
    const int hour =
        static_cast<int>(std::clamp<std::int64_t>(settings.videoAutoDeleteHour, 0, 23));
    const int minute =
        static_cast<int>(std::clamp<std::int64_t>(settings.videoAutoDeleteMinute, 0, 59));
    return QDateTime(day, QTime(hour, minute), Qt::LocalTime);
}

} // namespace

RecordingAutoDeleteService::RecordingAutoDeleteService(
    std::shared_ptr<RecordingRepository> repository, std::shared_ptr<AppLogger> logger, Clock clock,
    RemoveFile removeFile)
    : repository_(std::move(repository))
    , logger_(std::move(logger))
    , clock_(std::move(clock))
    , removeFile_(removeFile ? std::move(removeFile) : defaultRemoveFile()) {}

RecordingAutoDeleteService::~RecordingAutoDeleteService() = default;

QDateTime RecordingAutoDeleteService::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

std::optional<QDateTime> RecordingAutoDeleteService::nextRunAt() const {
    return nextRunAt_;
}

void RecordingAutoDeleteService::dispose() {
    if (timer_) {
        // The timer may be the one whose timeout is being delivered right now.
        timer_->stop();
        timer_.release()->deleteLater();
    }
    nextRunAt_.reset();
}

QCoro::Task<> RecordingAutoDeleteService::applySettings(AppSettings settings) {
    settings_ = std::move(settings);
    dispose();
    if (!deletionEnabled(settings_)) {
        co_return;
    }
    const QDateTime current = now();
    const QDateTime todaysRun = runTimeOn(current.date(), settings_);
    if (todaysRun <= current) {
        // The catch-up deletes what has expired by now, not only what had by the run time.
        launch([](QPointer<RecordingAutoDeleteService> self, QDateTime at) -> QCoro::Task<> {
            if (self) {
                co_await self->runCleanup(at);
            }
        }(this, current));
    }
    scheduleNextRun(current);
}

void RecordingAutoDeleteService::scheduleNextRun(QDateTime current) {
    dispose();
    QDateTime next = runTimeOn(current.date(), settings_);
    if (next <= current) {
        // Elapsed time, not a calendar day: across a daylight-saving change the wall-clock time
        // of the run moves by an hour.
        next = next.addSecs(kSecondsPerDay);
    }
    const qint64 intervalMs = std::max<qint64>(1, current.msecsTo(next));
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_.get(), &QTimer::timeout, this, [this] {
        nextRunAt_.reset();
        launch(timedRun(this));
    });
    timer_->start(std::chrono::milliseconds(intervalMs));
    nextRunAt_ = next;
}

QCoro::Task<> RecordingAutoDeleteService::timedRun(QPointer<RecordingAutoDeleteService> self) {
    co_await self->runCleanup(self->now());
    if (self) {
        self->scheduleNextRun(self->now());
    }
}

QCoro::Task<int> RecordingAutoDeleteService::runCleanup(std::optional<QDateTime> at) {
    if (running_ || !deletionEnabled(settings_)) {
        co_return 0;
    }
    running_ = true;
    QPointer<RecordingAutoDeleteService> self(this);
    const QDateTime current = at.value_or(now());
    const std::int64_t days =
        std::min(settings_.videoAutoDeleteRetentionDays, kLongestRetentionDays);
    const QDateTime cutoff = current.addMSecs(-days * kSecondsPerDay * 1000);
    const QString storageFolder = settings_.storageFolder;
    const QStringList earlierFolders = settings_.earlierStorageFolders;
    auto repository = repository_;
    auto logger = logger_;
    const RemoveFile removeFile = removeFile_;
    const StopCompression stopCompression = stopCompression_;

    int deleted = 0;
    try {
        const RecordingRoots roots = co_await resolveRecordingRoots(storageFolder, earlierFolders);
        const SharedRecordingList expired = co_await repository->getExpiredBefore(cutoff);
        for (const Recording& recording : *expired) {
            // Once the program is closing, the service and what stops a compression are gone:
            // what is left is taken by the next run.
            if (!self) {
                break;
            }
            try {
                if (stopCompression) {
                    co_await stopCompression(recording.uuid);
                }
                const RecordingFiles files{recording.localPath, recording.compressedPath,
                                           recording.fileName};
                co_await QtConcurrent::run(deleteRecordingFiles, roots, files, ReportFiles::Keep,
                                           removeFile);
                co_await repository->markDeleted(recording.uuid);
                ++deleted;
            } catch (...) {
                // This recording stays as it is and is taken again by the next run.
                if (logger) {
                    logger->error(QStringLiteral("Automatic deletion of a recording failed"),
                                  std::current_exception());
                }
            }
        }
        if (deleted > 0 && logger) {
            logger->info(QStringLiteral("Auto-deleted %1 recordings older than %2")
                             .arg(deleted)
                             .arg(cutoff.toString(Qt::ISODateWithMs)));
        }
    } catch (...) {
        if (logger) {
            logger->error(QStringLiteral("Automatic deletion failed"), std::current_exception());
        }
    }
    if (self) {
        self->running_ = false;
        emit self->cleanupFinished(deleted);
    }
    co_return deleted;
}
