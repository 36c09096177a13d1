#pragma once

#include "core/process/process_runner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Runs ffprobe on one file with the given selection (what to show, which streams) and asks for its
// answer as JSON on standard output. Errors only on standard error; one minute at most, so that a
// file on a stalled disk cannot hold the caller for ever.
QCoro::Task<ProcessResult> queryFfprobe(QString ffprobePath, QString path, QStringList selection);
