#pragma once

#include "core/state/state_notifier.h"
#include "features/recordings/domain/recording.h"

#include <QCoroTask>
#include <QPointer>

#include <exception>
#include <memory>

class RecordingRepository;

struct RecentRecordingsState {
    // A read is under way; the last list read stays until it ends.
    bool isLoading = true;
    // The last list read successfully; null before the first.
    SharedRecordingList recordings;
    // Before the first whole list is there: its newest rows (at most kNewestLimit), read ahead
    // of it so that a screen can show its first page early. Null once the whole list is read or
    // the read failed, and whenever `recordings` is set.
    SharedRecordingList newest;
    // The failure of the latest read, when it failed.
    std::exception_ptr error;
};

// The shared list of at most 100000 recordings not deleted, newest finish first. It is read on
// first use and again whenever someone invalidates it. Reads may overlap (an upload invalidates
// it every few hundred milliseconds); only the latest invalidation's read is published, so a slow
// earlier read never replaces a newer list.
class RecentRecordings : public StateNotifier<RecentRecordingsState> {
    Q_OBJECT
public:
    static constexpr int kLimit = 100000;
    // The largest page of the recordings screen.
    static constexpr int kNewestLimit = 200;

    explicit RecentRecordings(std::shared_ptr<RecordingRepository> repository,
                              QObject* parent = nullptr);

    // Reads the list again.
    void invalidate();

private:
    void start();
    static QCoro::Task<> read(QPointer<RecentRecordings> self,
                              std::shared_ptr<RecordingRepository> repository, quint64 generation);
    static QCoro::Task<> readNewest(QPointer<RecentRecordings> self,
                                    std::shared_ptr<RecordingRepository> repository,
                                    quint64 generation);

    std::shared_ptr<RecordingRepository> repository_;
    quint64 generation_ = 0;
};
