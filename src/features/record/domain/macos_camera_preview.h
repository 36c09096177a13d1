#pragma once

#include <QSizeF>

// The open camera's live preview: the number of the host's preview texture and the picture size
// the capture service reported (0 by 0 when it reported none).
struct MacOSCameraPreview {
    qint64 textureId = 0;
    QSizeF previewSize;

    // Width over height; 16/9 when the height is unknown.
    double aspectRatio() const {
        return previewSize.height() > 0 ? previewSize.width() / previewSize.height() : 16.0 / 9.0;
    }

    friend bool operator==(const MacOSCameraPreview&, const MacOSCameraPreview&) = default;
};
