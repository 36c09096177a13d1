#include "features/recordings/data/recent_recordings.h"

#include "core/async/launch.h"
#include "features/recordings/data/recording_repository.h"

RecentRecordings::RecentRecordings(std::shared_ptr<RecordingRepository> repository, QObject* parent)
    : StateNotifier(RecentRecordingsState{}, parent)
    , repository_(std::move(repository)) {
    start();
}

void RecentRecordings::invalidate() {
    RecentRecordingsState next = state();
    next.isLoading = true;
    publish(std::move(next));
    start();
}

void RecentRecordings::start() {
    const quint64 generation = ++generation_;
    // Reading the whole list takes about a second at its largest. Until a first list is there,
    // its newest rows are read ahead of it (the database worker takes requests in order), so
    // that a first page can be shown at once. Later reads keep the last list shown instead.
    if (!state().recordings) {
        launch(readNewest(this, repository_, generation));
    }
    launch(read(this, repository_, generation));
}

QCoro::Task<> RecentRecordings::readNewest(QPointer<RecentRecordings> self,
                                           std::shared_ptr<RecordingRepository> repository,
                                           quint64 generation) {
    SharedRecordingList newest;
    try {
        newest = co_await repository->getRecent(kNewestLimit);
    } catch (...) {
        // The whole list's read reports the failure.
        co_return;
    }
    // After a failed read the failure stays shown until the next whole list settles it.
    if (!self || generation != self->generation_ || self->state().recordings ||
        !self->state().isLoading || self->state().error) {
        co_return;
    }
    RecentRecordingsState next = self->state();
    next.newest = std::move(newest);
    self->publish(std::move(next));
}

QCoro::Task<> RecentRecordings::read(QPointer<RecentRecordings> self,
                                     std::shared_ptr<RecordingRepository> repository,
                                     quint64 generation) {
    SharedRecordingList recordings;
    std::exception_ptr failure;
    try {
        recordings = co_await repository->getRecent(kLimit);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != self->generation_) {
        co_return;
    }
    RecentRecordingsState next = self->state();
    next.isLoading = false;
    next.error = failure;
    next.newest.reset();
    if (!failure) {
        next.recordings = std::move(recordings);
    }
    self->publish(std::move(next));
}
