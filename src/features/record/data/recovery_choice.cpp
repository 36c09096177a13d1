#include "features/record/data/recovery_choice.h"

RecoveryStep nextRecoveryStep(const RecoveryFindings& f) {
    if (f.filedVideo) {
        return RecoveryStep::indexFiledVideo;
    }
    // Its video went into a recordings folder that cannot be reached now: the record waits for
    // it, whatever else is left.
    if (f.filedNamed) {
        return RecoveryStep::holdForFiledVideo;
    }
    // A check that gave no answer proves nothing either way: nothing is burned over, removed or
    // filed on its strength.
    const auto unanswered = [](const std::optional<VideoCheck>& check) {
        return check && *check == VideoCheck::unknown;
    };
    if (f.stage == JournalStage::burned && f.burnedCopy) {
        if (!f.burnedCopyCheck) {
            return RecoveryStep::checkBurnedCopy;
        }
        if (*f.burnedCopyCheck == VideoCheck::playable) {
            return RecoveryStep::fileBurnedCopy;
        }
        if (unanswered(f.burnedCopyCheck)) {
            return RecoveryStep::failNoPlayableVideo;
        }
    }
    if (f.cameraVideo) {
        if (!f.cameraVideoCheck) {
            return RecoveryStep::checkCameraVideo;
        }
        if (*f.cameraVideoCheck == VideoCheck::playable) {
            return f.text == RecordText::lost ? RecoveryStep::fileCameraVideoUnburned
                                              : RecoveryStep::burnCameraVideo;
        }
        if (unanswered(f.cameraVideoCheck)) {
            return RecoveryStep::failNoPlayableVideo;
        }
    }
    if (f.burnedBeside) {
        if (!f.burnedBesideCheck) {
            return RecoveryStep::checkBurnedBeside;
        }
        if (*f.burnedBesideCheck == VideoCheck::playable) {
            return RecoveryStep::fileBurnedBeside;
        }
    }
    return f.anyVideo ? RecoveryStep::failNoPlayableVideo : RecoveryStep::dropEmptyRecording;
}
