#pragma once

#include "features/recordings/data/recent_recordings.h"

#include "support/gate.h"
#include "support/scripted_recording_repository.h"

#include <memory>

// Holds every read of the whole list at a gate; the read-ahead of the newest rows goes through.
class HeldListRepository : public ScriptedRecordingRepository {
public:
    using ScriptedRecordingRepository::ScriptedRecordingRepository;
    std::shared_ptr<Gate> wholeList = std::make_shared<Gate>();
    QCoro::Task<SharedRecordingList> getRecent(int limit) override {
        const std::shared_ptr<Gate> gate = wholeList;
        if (limit >= RecentRecordings::kLimit) {
            co_await gate->wait();
        }
        auto inner = ScriptedRecordingRepository::getRecent(limit);
        SharedRecordingList list = co_await std::move(inner);
        co_return list;
    }
};
