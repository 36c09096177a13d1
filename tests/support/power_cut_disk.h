#pragma once

#include "core/storage/file_steps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/stat.h>
#include <vector>

// What a power cut would leave of a folder tree, rebuilt from the file steps the program took in
// it (see file_steps.h). What was there when the watching began counts as on the disk. After
// that, a file's bytes count once the file was flushed, a new name once its folder was flushed
// after it came; a removal counts at once, since a disk may write it before anything else. Every
// step taken gives one power-cut state; a test rebuilds each into a fresh folder and starts the
// program on it.
class PowerCutDisk {
public:
    // Files that the program does not write through its steps (the database) are left out.
    explicit PowerCutDisk(QString root, std::function<bool(const QString& name)> leftOut)
        : root_(QDir::cleanPath(std::move(root)))
        , leftOut_(std::move(leftOut)) {
        QDirIterator it(root_, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        readFolder(root_);
        while (it.hasNext()) {
            readFolder(it.next());
        }
        states_.push_back({QStringLiteral("(before the first step)"), 0, disk_});
    }
    ~PowerCutDisk() { watchFileSteps({}); }

    void watch() {
        watchFileSteps([this](FileStep step, const QString& path) { take(step, path); });
    }
    void stopWatching() { watchFileSteps({}); }

    // Something the program made lasting outside the folder tree (a database commit) from now on.
    void mark(const QString& what) {
        disk_.marks << what;
        steps_ << what;
        states_.push_back({what, steps_.size(), disk_});
    }

    struct Disk {
        // Each folder on the disk: its names, a file's by its inode, a folder's as 0.
        QMap<QString, QMap<QString, ino_t>> folders;
        QHash<ino_t, QByteArray> bytes;
        QStringList marks;
        bool operator==(const Disk& other) const {
            return folders == other.folders && marks == other.marks &&
                   bytes.keys() == other.bytes.keys() && bytes == other.bytes;
        }
    };
    struct State {
        QString step; // the last step taken before the cut
        qsizetype stepsTaken = 0;
        Disk disk;
    };
    // One state per step, those equal to the one before left out.
    std::vector<State> states() const {
        std::vector<State> distinct;
        for (const State& state : states_) {
            if (distinct.empty() || !(distinct.back().disk == state.disk)) {
                distinct.push_back(state);
            } else {
                distinct.back().step = state.step;
                distinct.back().stepsTaken = state.stepsTaken;
            }
        }
        return distinct;
    }
    QStringList steps() const { return steps_; }

    // Rebuilds a state into `target` (an empty folder standing for the root).
    static void rebuild(const Disk& disk, const QString& root, const QString& target) {
        build(disk, QDir::cleanPath(root), QDir::cleanPath(root), target);
    }

private:
    static void build(const Disk& disk, const QString& root, const QString& folder,
                      const QString& target) {
        const QString here = QDir(target).filePath(QDir(root).relativeFilePath(folder));
        QDir().mkpath(here);
        const auto names = disk.folders.value(folder);
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            const QString path = folder + u'/' + it.key();
            if (it.value() == 0) {
                build(disk, root, path, target);
                continue;
            }
            QFile file(QDir(here).filePath(it.key()));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(disk.bytes.value(it.value())); // never flushed: empty
            }
        }
    }

    bool inside(const QString& path) const {
        return path == root_ || path.startsWith(root_ + u'/');
    }

    // A folder's names as they are now, and the bytes of its files when `withBytes`.
    void readFolder(const QString& folder, bool withBytes = true) {
        QMap<QString, ino_t> names;
        for (const QFileInfo& entry : QDir(folder).entryInfoList(
                 QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (leftOut_(entry.fileName())) {
                continue;
            }
            if (entry.isDir()) {
                names.insert(entry.fileName(), 0);
                continue;
            }
            struct stat info {};
            if (::lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &info) != 0) {
                continue;
            }
            names.insert(entry.fileName(), info.st_ino);
            if (withBytes) {
                readBytes(entry.absoluteFilePath(), info.st_ino);
            }
        }
        disk_.folders.insert(QDir::cleanPath(folder), names);
    }

    void readBytes(const QString& path, ino_t inode) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            disk_.bytes.insert(inode, file.readAll());
        }
    }

    void take(FileStep step, const QString& given) {
        const QString path = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
        if (!inside(path)) {
            return;
        }
        static const char* const kNames[] = {"create", "write",       "flush",       "rename",
                                             "remove", "make folder", "flush folder"};
        const QString said = QString::fromLatin1(kNames[static_cast<int>(step)]) + u' ' +
                             QDir(root_).relativeFilePath(path);
        steps_ << said;
        const QString folder = QFileInfo(path).absolutePath();
        const QString name = QFileInfo(path).fileName();
        switch (step) {
        case FileStep::flush: {
            struct stat info {};
            if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
                readBytes(path, info.st_ino);
            }
            break;
        }
        case FileStep::flushFolder:
            readFolder(path, false);
            break;
        case FileStep::remove:
            if (disk_.folders.contains(folder)) {
                disk_.folders[folder].remove(name);
            }
            break;
        default:
            break;
        }
        states_.push_back({said, steps_.size(), disk_});
    }

    QString root_;
    std::function<bool(const QString&)> leftOut_;
    Disk disk_;
    std::vector<State> states_;
    QStringList steps_;
};
