#include "features/record/data/recovery_choice.h"

RecoveryStep nextRecoveryStep(const RecoveryFindings& f) {
    if (f.filedVideo) {
        return RecoveryStep::indexFiledVideo;
    }
    if (f.stage == JournalStage::burned && f.burnedCopy) {
        if (!f.burnedCopyCheck) {
            return RecoveryStep::checkBurnedCopy;
        }
        if (*f.burnedCopyCheck == VideoCheck::playable) {
            return RecoveryStep::fileBurnedCopy;
        }
    }
    if (f.cameraVideo) {
        if (!f.cameraVideoCheck) {
            return RecoveryStep::checkCameraVideo;
        }
        if (*f.cameraVideoCheck != VideoCheck::broken) {
            return f.text == RecordText::lost ? RecoveryStep::fileCameraVideoUnburned
                                              : RecoveryStep::burnCameraVideo;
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
