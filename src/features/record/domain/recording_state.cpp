/*
 * Names recording statuses, tells which ones are busy, and builds the next RecordingState from a
 * patch. The state the patch is applied to is never modified.
 */
#include "features/record/domain/recording_state.h"

#include "core/json/json.h"

QString recordingStatusName(RecordingStatus status) {
    // The name comes from kRecordingStatusNames through enumName and is read as Latin-1.
    return QString::fromLatin1(enumName(status, kRecordingStatusNames));
}

bool isBusy(RecordingStatus status) {
    return status == RecordingStatus::starting || status == RecordingStatus::stopping ||
           status == RecordingStatus::saving;
}

RecordingState RecordingState::copyWith(const RecordingStatePatch& patch) const {
    RecordingState next = *this;
    // Absent patch fields keep the current value. The optional strings are replaced only by a
    // present value.
    next.status = patch.status.value_or(status);
    if (patch.trackingNumber) {
        next.trackingNumber = patch.trackingNumber;
    }
    if (patch.orderNumber) {
        next.orderNumber = patch.orderNumber;
    }
    next.isReturnedProduct = patch.isReturnedProduct.value_or(isReturnedProduct);
    if (patch.outputPath) {
        next.outputPath = patch.outputPath;
    }
    // Clear resets both failure and detail, even if the patch also carries a failure. A given
    // failure replaces the detail along with it. Keep with no failure leaves both unchanged.
    if (patch.failureChange == FailureChange::Clear) {
        next.failure.reset();
        next.failureDetail = {};
    } else if (patch.failure) {
        next.failure = patch.failure;
        next.failureDetail = patch.failureDetail;
    }
    return next;
}
