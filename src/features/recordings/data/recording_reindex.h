#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class RecordingRepository;

// What indexing the filed videos again found and did.
struct ReindexOutcome {
    // Filed videos found with a readable metadata file.
    int found = 0;
    // Rows made for them; the others were in the index already.
    int indexed = 0;
    // Metadata files that could not be read, and those whose video is gone.
    QStringList unreadable;
    QStringList withoutVideo;
    // Why the walk or the index failed; the rows made before it stay.
    std::optional<QString> failure;
};

// Indexes again every filed video under the recordings folders, from the metadata file beside
// it: root/yyyy/MM/dd/<tracking number>/<video>.metadata.json, as the filing lays them out. Each
// row is the one the filing made (stored, not uploaded), with the compressed copy beside the
// video when there is one. Rows already there stay as they are. The first root is the current
// recordings folder and must exist; the others are searched when they exist. Never fails.
QCoro::Task<ReindexOutcome> reindexFiledRecordings(std::shared_ptr<RecordingRepository> repository,
                                                   QStringList roots);

// The packer's notice after a damaged database was replaced: where the old file is kept, how
// many videos are listed again, and what the new index cannot know.
QString rebuiltDatabaseNotice(const std::optional<QString>& setAsidePath,
                              const ReindexOutcome& outcome);
