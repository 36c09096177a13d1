/*
 * Decides whether a burn-in can be skipped and the camera's file used unchanged.
 */
#include "features/record/domain/evidence_overlay_request.h"

bool overlayPassesThrough(const EvidenceOverlayRequest& request) {
    return !request.overlays.anyContent() && !request.isReturnedProduct &&
           !request.previewAspectRatio.has_value();
}
