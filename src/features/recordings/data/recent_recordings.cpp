#include "features/recordings/data/recent_recordings.h"

#include "core/async/launch.h"
#include "features/recordings/data/recording_repository.h"

RecentRecordings::RecentRecordings(std::shared_ptr<RecordingRepository> repository, QObject* parent)
    : StateNotifier(RecentRecordingsState{}, parent)
    , repository_(std::move(repository)) {
    launch(read(this, repository_, ++generation_));
}

void RecentRecordings::invalidate() {
    RecentRecordingsState next = state();
    next.isLoading = true;
    publish(std::move(next));
    launch(read(this, repository_, ++generation_));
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
    if (!failure) {
        next.recordings = std::move(recordings);
    }
    self->publish(std::move(next));
}
