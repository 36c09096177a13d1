#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

enum class RecordingStatus { ready, starting, recording, stopping, saving, completed, error };
inline constexpr std::array<const char*, 7> kRecordingStatusNames{
    "ready", "starting", "recording", "stopping", "saving", "completed", "error"};

QString recordingStatusName(RecordingStatus status);
// starting, stopping and saving: a start or a stop is under way.
bool isBusy(RecordingStatus status);

enum class RecordingFailure {
    encoderError,
    fileWriteError,
    databaseError,
    invalidTrackingNumber,
    trackingNumberMismatch,
    // The stop filed and indexed the camera's video without the sidebar: its burn-in failed.
    overlayError,
    // The camera stopped recording on its own; what it recorded was stored.
    cameraStopped,
    // A folder's disk has no space left.
    diskFull,
    // The camera stopped before it recorded a single picture: there is no video of the parcel.
    nothingRecorded,
};

// Why a held video could not be filed yet.
enum class HeldVideoCause {
    diskFull,
    // The recordings folder cannot be written (read-only, no right to write).
    folderNotWritable,
    // The video is filed, but the database cannot take its row.
    databaseUnavailable,
    // The video is filed in a folder that cannot be reached now (a drive unplugged, a share
    // down): it is indexed once the folder is back.
    filedFolderAway,
    // The folder gives no answer in time (a share that stalls, a drive that hangs).
    folderNotAnswering,
    // ffprobe could not vouch for the video (it failed, or gave no answer in time): nothing is
    // filed or removed on the strength of that. The folder is where the video waits.
    videoNotChecked,
};

// A folder that holds a video back, and why; for the database, the filed video whose row is
// missing; for a video that could not be checked, the folder it waits in.
struct HeldVideoFolder {
    QString folder;
    HeldVideoCause cause = HeldVideoCause::diskFull;

    bool operator==(const HeldVideoFolder&) const = default;
};

// What a failure's message names beyond its kind. Set with the failure; a new failure or a
// cleared one replaces it.
struct RecordingFailureDetail {
    // The camera stopped on its own during this parcel's recording, after these whole seconds.
    std::optional<QString> interruptedTrackingNumber;
    std::optional<std::int64_t> keptSeconds;
    // It stopped because its disk was full, not of itself: the camera needs no check.
    bool interruptedByFullDisk = false;
    // The burn-in failed: the video is kept, and filed, without the sidebar.
    bool withoutSidebar = false;
    // The folder whose disk is full.
    std::optional<QString> fullFolder;
    // The video is kept and is filed by itself once there is space again.
    bool videoHeld = false;
    // Every folder that holds a video back now, this parcel's and those held before, each once.
    std::vector<HeldVideoFolder> heldFolders;

    bool operator==(const RecordingFailureDetail&) const = default;
};

struct RecordingStatePatch;

// What the recording controller publishes for the record screen.
struct RecordingState {
    RecordingStatus status = RecordingStatus::ready;
    std::optional<QString> trackingNumber;
    std::optional<QString> orderNumber;
    bool isReturnedProduct = false;
    std::optional<QString> outputPath;
    std::optional<RecordingFailure> failure;
    RecordingFailureDetail failureDetail;

    // A copy can never set trackingNumber, orderNumber or outputPath back to none; clearFailure
    // wins over a given failure.
    RecordingState copyWith(const RecordingStatePatch& patch) const;
};

enum class FailureChange { Keep = 0, Clear };

struct RecordingStatePatch {
    std::optional<RecordingStatus> status;
    std::optional<QString> trackingNumber;
    std::optional<QString> orderNumber;
    std::optional<bool> isReturnedProduct;
    std::optional<QString> outputPath;
    std::optional<RecordingFailure> failure;
    FailureChange failureChange = FailureChange::Keep;
    // Goes with a given failure.
    RecordingFailureDetail failureDetail;
};
