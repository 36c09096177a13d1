#pragma once

#include "features/record/domain/recording_state.h"

#include <QString>

#include <optional>

enum class BarcodeRecordingAction { start, stop, rejectMismatch, ignore };

// What a scan does: a blank scan is ignored; while recording, the active number stops the
// recording and any other is rejected; scans during a start or a stop are ignored; otherwise a
// scan starts a recording.
BarcodeRecordingAction
resolveBarcodeRecordingAction(const std::optional<QString>& activeTrackingNumber,
                              const QString& scannedText, RecordingStatus status);
