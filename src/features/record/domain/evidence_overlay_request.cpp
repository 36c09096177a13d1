#include "features/record/domain/evidence_overlay_request.h"

bool overlayPassesThrough(const EvidenceOverlayRequest& request) {
    const bool anyContent = request.showTrackingOverlay || request.showDateTimeOverlay ||
                            request.showWeightOverlay || request.showShopNameOverlay ||
                            request.showStationOverlay || request.showOrderOverlay;
    return !anyContent && !request.isReturnedProduct && !request.previewAspectRatio.has_value();
}
