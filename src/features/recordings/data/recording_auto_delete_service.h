#pragma once

#include "features/recordings/data/recording_file_guard.h"
#include "features/settings/domain/app_settings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLogger;
class RecordingRepository;
struct Recording;

// Deletes, once a day at the configured hour and minute, every recording that finished more than
// the configured number of days ago: its files, then its row (a soft delete). Each recording is
// handled on its own, so one that cannot be deleted never holds back the others.
class RecordingAutoDeleteService : public QObject {
    Q_OBJECT
public:
    // The current local time.
    using Clock = std::function<QDateTime()>;
    // Ends the compression of the recording with this id, if one runs or waits, once it has ended.
    using StopCompression = std::function<QCoro::Task<>(QString uuid)>;

    RecordingAutoDeleteService(std::shared_ptr<RecordingRepository> repository,
                               std::shared_ptr<AppLogger> logger, Clock clock = {},
                               RemoveFile removeFile = {});
    ~RecordingAutoDeleteService() override;

    // Takes the settings and re-arms the daily timer. When today's run time has already come, a
    // cleanup starts at once; it is not waited for.
    QCoro::Task<> applySettings(AppSettings settings);
    // The number of recordings deleted; 0 when deletion is off, another cleanup runs, or listing
    // the expired recordings failed. `now` defaults to the clock's time.
    QCoro::Task<int> runCleanup(std::optional<QDateTime> now = std::nullopt);
    // Disarms the timer.
    void dispose();
    // Ends a recording's compression (running or waiting its turn) before its files go, so no
    // ffmpeg goes on writing beside a video that is gone and its row does not stay "compressing".
    void setStopCompression(StopCompression stopCompression) {
        stopCompression_ = std::move(stopCompression);
    }

    // The time the armed timer fires at, when one is armed.
    std::optional<QDateTime> nextRunAt() const;
    bool isRunning() const { return running_; }
    const AppSettings& settings() const { return settings_; }

signals:
    // Every cleanup that ran (not the refused ones) ends with this.
    void cleanupFinished(int deletedCount);

private:
    void scheduleNextRun(QDateTime now);
    static QCoro::Task<> timedRun(QPointer<RecordingAutoDeleteService> self);
    QDateTime now() const;

    std::shared_ptr<RecordingRepository> repository_;
    std::shared_ptr<AppLogger> logger_;
    Clock clock_;
    RemoveFile removeFile_;
    StopCompression stopCompression_;
    std::unique_ptr<QTimer> timer_;
    std::optional<QDateTime> nextRunAt_;
    bool running_ = false;
    AppSettings settings_;
};
