#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantoro {

// The test-pattern camera is listed only when VANTORO_SYNTHETIC_CAMERA=1.
bool syntheticCameraEnabled();
inline constexpr auto kSyntheticCameraId = "synthetic:testsrc2";

enum class CaptureBackend { Synthetic = 1, V4l2 };
enum class AudioCapture { Off = 1, On };

// One pixel format a V4L2 camera delivers, by ffmpeg's name, with its frame sizes.
struct CaptureFormat {
    QString ffmpegName;
    QList<QSize> sizes;
};

struct CaptureDevice {
    // What the application sees and sends back; only a listed id is ever opened.
    QString id;
    // For display; may be empty.
    QString name;
    CaptureBackend backend = CaptureBackend::V4l2;
    // The device file found while listing; this, never the id, is what ffmpeg opens.
    QString node;
    // Best first.
    QList<CaptureFormat> formats;
};

// The cameras of this machine: V4L2 video-capture nodes under `deviceDirectory`, then the test
// pattern when it is enabled.
QList<CaptureDevice> listCaptureDevices(const QString& deviceDirectory = QStringLiteral("/dev"));

// The frame size a resolution name asks for; none for "max" (the largest), and none with `known`
// false for a name that is not one of low, medium, high, veryHigh, ultraHigh, max.
struct ResolutionRequest {
    bool known = false;
    std::optional<QSize> size;
};
ResolutionRequest resolutionRequest(const QString& name);

// The size to capture: the wanted one when supported, else the largest supported that fits inside
// it, else the smallest supported; the largest for "max". Without a list, the wanted size.
QSize chooseFrameSize(const QList<QSize>& supported, std::optional<QSize> wanted);

// The ffmpeg input options of one capture: video as input 0, then audio as input 1 when on.
struct CaptureInput {
    QStringList videoArguments;
    QStringList audioArguments;
    QSize size;
};
CaptureInput captureInput(const CaptureDevice& device, std::optional<QSize> wanted,
                          AudioCapture audio);

} // namespace vantoro
