#pragma once

#include <vantoro/host_services.h>

namespace vantoro {

class CameraCaptureService;

inline constexpr auto kCameraChannel = "vantoro/camera";

// Answers the camera channel with `service`:
//   "listDevices" {"deviceType": "video"} -> [{"id", "name" (absent when unknown)}]
//   "open" {"deviceId", "mode": "video", "resolution", "enableAudio", "fileFormat": "mp4",
//           "audioCodec": "aac", "audioQuality": "high", "mirrored": false}
//       -> {"textureId", "previewWidth", "previewHeight"}
//   "startRecording" {"enableAudio"} -> null
//   "stopRecording" -> {"path"}
//   "isClosed" -> bool
//   "close" -> null
// Malformed arguments give "INVALID_ARGUMENTS"; failures give the service's own codes.
void registerCameraChannel(MethodChannelRegistry& channels, CameraCaptureService& service);

} // namespace vantoro
