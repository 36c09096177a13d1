/*
 * Decides what one scan does from the trimmed text, the recording status and the active tracking
 * number.
 */
#include "features/record/domain/barcode_recording_action.h"

BarcodeRecordingAction
resolveBarcodeRecordingAction(const std::optional<QString>& activeTrackingNumber,
                              const QString& scannedText, RecordingStatus status) {
    const QString scanned = scannedText.trimmed();
    if (scanned.isEmpty()) {
        return BarcodeRecordingAction::ignore;
    }
    // Compared after trimming; with no active number, every non-blank scan while recording is
    // rejected.
    if (status == RecordingStatus::recording) {
        return activeTrackingNumber && scanned == *activeTrackingNumber
                   ? BarcodeRecordingAction::stop
                   : BarcodeRecordingAction::rejectMismatch;
    }
    // Statuses isBusy reports drop scans silently.
    if (isBusy(status)) {
        return BarcodeRecordingAction::ignore;
    }
    return BarcodeRecordingAction::start;
}
