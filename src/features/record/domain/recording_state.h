#pragma once

#include <QString>

#include <array>
#include <optional>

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
    overlayError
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
};
