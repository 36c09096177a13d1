/*
 * Decides whether a recording holds the camera, either from a status or from the container's
 * recording controller.
 */
#include "features/navigation/presentation/camera_guard.h"

#include "core/providers/app_container.h"
#include "features/record/presentation/recording_controller.h"

bool recordingOwnsCamera(RecordingStatus status) {
    return status == RecordingStatus::recording || isBusy(status);
}

bool recordingOwnsCamera(AppContainer& container) {
    // The controller's existence is checked first, so it is never asked for before it is made.
    return container.hasRecordingController() &&
           recordingOwnsCamera(container.recordingController().state().status);
}
