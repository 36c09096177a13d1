/*
 * Finds the recordings root from the setting and checks that a folder can really be written before
 * anything is filed there. resolveRecordingRoot falls back to a folder under HOME.
 * resolveRecordingRoots puts the current root first and then earlier roots, without duplicates.
 * ensureRecordingDirectory creates the root, runs the write probe on a worker thread and turns any
 * failure into one error. sanitizePathSegment turns free text into a single folder name.
 */
#include "core/storage/recording_directory.h"

#include "core/errors/app_error.h"
#include "core/storage/file_transfer.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <unistd.h>

namespace {

bool looksLikeWindowsPath(const QString& text) {
    // A drive letter, any backslash or the text USERPROFILE is enough, so "C:/x" and
    // "%USERPROFILE%/x" both fall back to the default.
    static const QRegularExpression drive(QStringLiteral(R"(^[A-Za-z]:[/\\])"));
    return drive.match(text).hasMatch() || text.contains(QLatin1Char('\\')) ||
           text.contains(QStringLiteral("USERPROFILE"));
}

void writeProbe(const QString& folder) {
    // Two filings may test one folder at the same moment (a held video filed at a scan beside
    // the new parcel): each probe has a name of its own and is created new, never shared.
    static std::atomic<std::uint64_t> probes{0};
    // The microseconds, the process id and a per-process counter together give each probe its own
    // name, even for two probes made in the same microsecond.
    const QString probe =
        QDir(folder).filePath(QStringLiteral(".write_test_%1_%2_%3")
                                  .arg(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count())
                                  .arg(::getpid())
                                  .arg(probes.fetch_add(1)));
    {
        QFile file(probe);
        // NewOnly fails when the name already exists, so an existing file is never written over.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw FileSystemError(file.errorString(), probe, fileSystemProblemOf(errno));
        }
        if (file.write("ok") != 2 || !file.flush() || ::fsync(file.handle()) != 0) {
            // errno is saved first because close and remove may change it.
            const int error = errno;
            file.close();
            QFile::remove(probe);
            throw FileSystemError(file.errorString(), probe, fileSystemProblemOf(error));
        }
    }
    // Reading the file back after fsync checks what was stored, not only that the writes reported
    // success.
    QFile readBack(probe);
    if (!readBack.exists()) {
        throw FileSystemError(QStringLiteral("Write test verification failed."));
    }
    if (!readBack.open(QIODevice::ReadOnly)) {
        throw FileSystemError(readBack.errorString(), probe);
    }
    const QByteArray content = readBack.readAll();
    readBack.close();
    if (content != "ok") {
        throw FileSystemError(QStringLiteral("Write test verification failed."));
    }
    // A folder that lets a file be created but not deleted counts as unusable.
    if (!QFile::remove(probe)) {
        throw FileSystemError(QStringLiteral("Cannot delete the write test file"), probe);
    }
}

void makeAndProbe(const QString& root) {
    makeFoldersDurably(root);
    writeProbe(root);
}

} // namespace

QCoro::Task<QString> resolveRecordingRoot(QString storageFolder) {
    const QString configured = storageFolder.trimmed();
    // A blank setting, or one that looks like a Windows path, falls through to the default under
    // HOME.
    if (!configured.isEmpty() && !looksLikeWindowsPath(configured)) {
        co_return configured;
    }
    const QString home = qEnvironmentVariable("HOME").trimmed();
    if (home.isEmpty()) {
        throw FileSystemError(QStringLiteral("HOME is not available."));
    }
    co_return QDir(home).filePath(QStringLiteral("Movies/Vantoro"));
}

QCoro::Task<QStringList> resolveRecordingRoots(QString storageFolder, QStringList earlierFolders) {
    const QString current = co_await resolveRecordingRoot(std::move(storageFolder));
    QStringList roots;
    roots << current;
    // Each earlier value is resolved on its own. One that throws (no HOME) is skipped, and a root
    // already listed is not added again, so the current root stays first.
    for (const QString& earlier : earlierFolders) {
        try {
            const QString root = co_await resolveRecordingRoot(earlier);
            if (!roots.contains(root)) {
                roots << root;
            }
        } catch (const FileSystemError&) {
        }
    }
    co_return roots;
}

QCoro::Task<QString> ensureRecordingDirectory(QString storageFolder) {
    const QString root = co_await resolveRecordingRoot(std::move(storageFolder));
    // The problem stays recordingFolderUnusable unless the probe reported noSpace.
    FileSystemProblem problem = FileSystemProblem::recordingFolderUnusable;
    try {
        co_await QtConcurrent::run(makeAndProbe, root);
        co_return root;
    } catch (const FileSystemError& error) {
        // A full disk is told as such: another folder on the same disk would fail alike.
        if (error.problem() == FileSystemProblem::noSpace) {
            problem = FileSystemProblem::noSpace;
        }
    } catch (...) {
    }
    throw FileSystemError(kFolderNotWritableMessage, root, problem);
}

QCoro::Task<> verifyDirectoryWritable(QString folder) {
    co_await QtConcurrent::run(writeProbe, folder);
}

QString sanitizePathSegment(const QString& text) {
    // Characters that are not allowed in Windows file names, and control characters, each become
    // "_".
    static const QRegularExpression unsafe(QStringLiteral(R"([<>:"/\\|?*\x00-\x1F])"));
    static const QRegularExpression trailingDotsAndSpaces(QStringLiteral(R"([. ]+$)"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString safe = text.trimmed();
    safe.replace(unsafe, QStringLiteral("_"));
    // Trailing dots and spaces are removed after the replacement: "a:." becomes "a_." and then
    // "a_".
    safe.remove(trailingDotsAndSpaces);
    // Runs of underscores collapse into one: "a//b" becomes "a__b" and then "a_b".
    safe.replace(underscores, QStringLiteral("_"));
    // Text that empties out, such as "..." or only blanks, is named "unknown".
    if (safe.isEmpty() || safe == QStringLiteral(".") || safe == QStringLiteral("..")) {
        return QStringLiteral("unknown");
    }
    // The name is cut to 80 UTF-16 units.
    QString cut = safe.left(80);
    // Never keep half of a character that takes two UTF-16 units (an emoji).
    if (cut.size() < safe.size() && cut.back().isHighSurrogate()) {
        cut.chop(1);
    }
    return cut;
}
