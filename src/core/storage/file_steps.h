#pragma once

#include <QString>

#include <functional>

// The steps by which the filing, the recording's record and the recovery change what is on the
// disk, in the order they are taken. A name is on the disk only once its folder was flushed after
// it came (a removal may get there before), and a file's bytes once the file was flushed: whoever
// watches the steps can tell what a power cut after any one of them would leave.
enum class FileStep {
    create,      // a new file under its name
    write,       // bytes written into a file
    flush,       // a file's bytes put on the disk
    rename,      // a file takes a new name (the path is the new name)
    remove,      // a name removed
    makeFolder,  // a new folder
    flushFolder, // a folder's names put on the disk
};

// Told of each step right after it was taken, on the thread that took it. One watcher at a time;
// an empty one stops the watching.
using FileStepWatcher = std::function<void(FileStep step, const QString& path)>;
void watchFileSteps(FileStepWatcher watcher);

void noteFileStep(FileStep step, const QString& path);
