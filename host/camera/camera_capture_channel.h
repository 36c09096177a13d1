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
//   "watchRecording" -> answered once the recording under way ends: {"interrupted": false} after
//       a stop or close (or at once without a recording); {"interrupted": true, "cause":
//       "captureEnded" | "captureStalled" | "diskFull", "lastWrittenAt" (ms since the epoch),
//       "folder" (where the video was written), "detail"} when it ended on its own
//   "isClosed" -> bool
//   "close" -> null
// Malformed arguments give "INVALID_ARGUMENTS"; failures give the service's own codes.
void registerCameraChannel(MethodChannelRegistry& channels, CameraCaptureService& service);

} // namespace vantoro
