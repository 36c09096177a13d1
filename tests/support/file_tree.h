#pragma once

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

// Every file and folder below `folder` (hidden ones too), relative to it and sorted, so that a
// test can compare what a road left behind with what it expects.
inline QStringList entriesUnder(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << QDir(folder).relativeFilePath(it.next());
    }
    entries.sort();
    return entries;
}

// Every file below `folder` (hidden ones too, no folders), relative to it and sorted.
inline QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}
