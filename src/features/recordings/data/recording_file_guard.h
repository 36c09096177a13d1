#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Paths stored in the database decide which files are opened, compressed and deleted, so each one
// is checked against the recordings folders first: the current one and every folder that was the
// recordings folder before (its recordings stay where they were filed). Every check here blocks on
// the file system: run them off the user-interface thread.

inline const QString kOutsideRecordingsMessage = QStringLiteral("ไฟล์นี้ไม่อยู่ในโฟลเดอร์เก็บวิดีโอ");
inline const QString kNotAVideoFileMessage = QStringLiteral("ตำแหน่งนี้ไม่ใช่ไฟล์วิดีโอ");
inline const QString kBadCompressedPathMessage = QStringLiteral("ตำแหน่งไฟล์บีบอัดไม่ถูกต้อง");

enum class RecordingFileKind { Missing = 1, File };

// Deletes one file; gives false and the reason when it could not. Tests put their own here.
using RemoveFile = std::function<bool(const QString& path, QString& why)>;
RemoveFile defaultRemoveFile();

// The recordings folder as an absolute path without "." or ".." parts; fails when there is none.
QString cleanRecordingRoot(const QString& root);

// Every folder that has been the recordings folder, the current one first.
using RecordingRoots = QStringList;

// Checks that `path` is absolute, has no ".." part and lies inside one of `roots`, also once links
// in its folders are followed, and that what it names is a regular file (not a link, folder or
// device) or nothing at all. Gives the cleaned path through `cleaned`; fails with FileSystemError.
RecordingFileKind checkRecordingFile(const RecordingRoots& roots, const QString& path,
                                     QString* cleaned = nullptr);

// The compressed copy of a video: its base name followed by ".compressed.mp4", beside it.
QString compressedCopyPath(const QString& videoPath);

// Where ffmpeg writes a compressed copy until it is checked: its base name followed by
// ".compressing.mp4", beside it. Only a whole, checked copy ever takes the copy's own name.
QString compressionWorkPath(const QString& videoPath);

// A stored compressed path must lie beside the video and end with ".compressed.mp4".
bool hasCompressedCopyShape(const QString& videoPath, const QString& compressedPath);

// The video's metadata file: the base name of `fileName` (only its last component), or of the
// video when `fileName` is blank, followed by ".metadata.json", in the video's folder.
QString metadataPathFor(const QString& videoPath, const QString& fileName);

// Removes empty folders upwards from `folder`, at most four, never a recordings folder itself nor
// anything outside the innermost one that holds `folder`. A folder holding any entry (hidden ones
// too) ends the walk. Fails with FileSystemError when an empty folder cannot be removed.
void pruneEmptyDirectories(const RecordingRoots& roots, const QString& folder);
