#pragma once

#include "features/recordings/data/recording_file_guard.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class AppLogger;
class RecordingRepository;

// The text a failed upload is stored with when the program ended in the middle of it.
inline const QString kInterruptedUploadMessage =
    QStringLiteral("การอัปโหลดถูกขัดจังหวะ กรุณาอัปโหลดอีกครั้ง");

struct InterruptedWorkRepair {
    int uploadsFailed = 0;
    int compressionsEnded = 0;
    // Half-made copies removed.
    int leftoversRemoved = 0;
    bool changedRows() const { return uploadsFailed > 0 || compressionsEnded > 0; }
};

// A start-up step, before any screen reads the recordings: what a quit or crash cut short is put
// right. A recording left "uploading" becomes "failed" with kInterruptedUploadMessage, so that it
// can be sent again. A recording left "compressing" loses the half-made copy of its run (only the
// program's own work name and copy name beside its video, inside the recordings folders) and
// becomes "compressed" again when its row names an earlier copy that is still there, else "none".
// Never fails: each recording is put right on its own and failures are logged.
QCoro::Task<InterruptedWorkRepair>
repairInterruptedWork(std::shared_ptr<RecordingRepository> repository, RecordingRoots roots,
                      std::shared_ptr<AppLogger> logger);
