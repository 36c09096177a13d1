#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

// The video rate of a source, in kbit/s, from ffprobe's JSON answer for its first video stream:
// the stream's own rate, else the whole file's (which includes the sound, so it is an upper
// bound); none when neither is a positive number.
std::optional<std::int64_t> videoKbpsFromProbe(const QByteArray& ffprobeJson);

// Asks ffprobe for the first video stream's rate; none when ffprobe cannot tell.
QCoro::Task<std::optional<std::int64_t>> probeSourceVideoKbps(QString ffprobePath, QString path);
