#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

enum class CameraInterruptionCause {
    captureEnded,   // the capture process ended (crashed, killed, camera unplugged)
    captureStalled, // the camera stopped writing its video
    diskFull,       // the camera's disk has no space left
};

// A recording that the camera ended on its own, without a stop.
struct CameraInterruption {
    CameraInterruptionCause cause = CameraInterruptionCause::captureEnded;
    // When the camera last wrote to its video; invalid when unknown.
    QDateTime lastWrittenAt;
    // The folder the camera wrote to, when known.
    std::optional<QString> folder;
    // The host's own words, for the failure report.
    QString detail;
};

using CameraInterruptionListener = std::function<void(const CameraInterruption&)>;
