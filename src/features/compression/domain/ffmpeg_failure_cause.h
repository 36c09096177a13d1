#pragma once

#include <QString>

// Why an ffmpeg run failed, from its error output: the last lines it logged as errors (at most
// three, without their level tag). ffmpeg prints its input's description, the stream mapping and
// the encoder's settings first, often 40 lines before the error, and its closing statistics after
// it; only the lines logged at error level or worse say what went wrong. Output without level tags
// (an older ffmpeg, or a program in its place) gives its last line. Empty when ffmpeg logged no
// error.
QString ffmpegFailureCause(const QString& errorOutput);
