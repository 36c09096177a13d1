#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The exact message of a recordings folder that cannot be written (shown as it is; callers tell
// this failure apart by FileSystemProblem::recordingFolderUnusable).
inline const QString kFolderNotWritableMessage =
    QStringLiteral("ไม่สามารถเขียนไฟล์ลงโฟลเดอร์ที่เลือกได้ กรุณาเลือกโฟลเดอร์ใหม่");

// The root of the recordings folder: the configured folder, or ~/Movies/Vantoro when none is set
// or the setting looks like a Windows path.
QCoro::Task<QString> resolveRecordingRoot(QString storageFolder);

// The root of `storageFolder` first, then the root of each earlier value of the setting that
// differs from those before it. An earlier one that cannot be resolved is left out.
QCoro::Task<QStringList> resolveRecordingRoots(QString storageFolder, QStringList earlierFolders);

// The root, created with its parents and write-tested. Any failure after the root is known becomes
// FileSystemError(kFolderNotWritableMessage, root, FileSystemProblem::recordingFolderUnusable), or
// with FileSystemProblem::noSpace when its disk is full.
QCoro::Task<QString> ensureRecordingDirectory(QString storageFolder);

// Completes when a probe file could be written, read back and removed in `folder`.
QCoro::Task<> verifyDirectoryWritable(QString folder);

// A text that is safe as one folder name.
QString sanitizePathSegment(const QString& text);
