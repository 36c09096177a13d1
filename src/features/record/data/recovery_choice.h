#pragma once

#include "core/media/video_check.h"
#include "features/record/data/recording_journal.h"

#include <optional>

// Whether a record's texts could be read back.
enum class RecordText { read, lost };

// What is on disk for one recording that a crash (or a failed stop) interrupted, as far as the
// recovery has looked: which files are there, and what ffprobe said of each once it was asked.
struct RecoveryFindings {
    // Its video is filed already: named by the record, or found by its uuid in its day folder.
    bool filedVideo = false;
    // The record says its video was filed (its stage, or the filed video it names), found or not.
    bool filedNamed = false;
    JournalStage stage = JournalStage::recording;
    // The burned copy the record names is there.
    bool burnedCopy = false;
    // The camera's video is there and not empty.
    bool cameraVideo = false;
    // A burned copy beside the camera file is there (begun before the crash).
    bool burnedBeside = false;
    // Any MP4 of the recording that may hold a picture, playable or not: the camera's, or a copy
    // made of it (burned, remuxed). Without one, every file is proven to hold no picture.
    bool anyVideo = false;
    RecordText text = RecordText::read;
    std::optional<VideoCheck> burnedCopyCheck;
    std::optional<VideoCheck> cameraVideoCheck;
    std::optional<VideoCheck> burnedBesideCheck;
};

enum class RecoveryStep {
    // Ask ffprobe about one file, then decide again.
    checkBurnedCopy,
    checkCameraVideo,
    checkBurnedBeside,
    // The video is filed: only the index may lack it.
    indexFiledVideo,
    // The video was filed into a folder that cannot be reached now: the record is held until it
    // can, never dropped nor filed again.
    holdForFiledVideo,
    // The burned copy was made whole before the crash.
    fileBurnedCopy,
    // The record's texts are lost: what the camera wrote is filed as it is, without the sidebar.
    fileCameraVideoUnburned,
    // The camera's video is burned again with the record's texts (filed as it is when the burn
    // cannot be redone).
    burnCameraVideo,
    // The camera's video is unusable, but a burned copy beside it was made whole.
    fileBurnedBeside,
    // There are videos, and none of them is vouched for as playable (ffprobe found them broken,
    // or could not tell for one the choice rests on): they stay where they are, with the record.
    failNoPlayableVideo,
    // The crash came before the camera wrote anything.
    dropEmptyRecording,
};

// Which file the recovery files, from what it has found. A burned copy counts only when it was
// made whole (stage burned, ffprobe says playable); the camera's video only when ffprobe finds
// it playable (a cut-off file plays). A check that gave no answer stops the choice there: the
// files stay as they are. Each file is checked only when the choice depends on it.
RecoveryStep nextRecoveryStep(const RecoveryFindings& findings);
