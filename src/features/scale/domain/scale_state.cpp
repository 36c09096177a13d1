/*
 * copyWith builds the next state from a copy and replaces a field only where the patch gives one.
 * liveReading hides the kept reading whenever connected is false.
 */
#include "features/scale/domain/scale_state.h"

ScaleState ScaleState::copyWith(const ScaleStatePatch& patch) const {
    ScaleState next = *this;
    next.connected = patch.connected.value_or(connected);
    next.connecting = patch.connecting.value_or(connecting);
    if (patch.reading) {
        next.reading = patch.reading;
    }
    if (patch.clearError) {
        next.error.reset();
    } else if (patch.error) {
        next.error = patch.error;
    }
    next.availablePorts = patch.availablePorts.value_or(availablePorts);
    return next;
}

std::optional<ScaleReading> ScaleState::liveReading() const {
    return connected ? reading : std::nullopt;
}
