/*
 * Checks that paths taken from stored recordings lie inside one of the recordings folders before
 * anything is opened or removed, and derives the names of a video's companion files. cleanRoots
 * turns the remembered folders into cleaned absolute roots. checkRecordingFile tests a path
 * against those roots first as text and then with its folder's links resolved, and only after that
 * looks at what the path names. pruneEmptyDirectories walks upward from a folder, removing empty
 * ones, and stops before the innermost root that holds it.
 */
#include "features/recordings/data/recording_file_guard.h"

#include "core/errors/app_error.h"
#include "core/storage/filed_video_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kCompressedSuffix = QStringLiteral(".compressed.mp4");
// Upper bound on folders removed in one pruning walk, as deep as the yyyy/MM/dd/<tracking number>
// layout below a root goes.
constexpr int kPruneBudget = 4;

// Splits on '/' only, so "/rec/a/../b" gives true while "/rec/a..b/c" gives false; an empty part
// from "//" is not caught here.
bool hasParentPart(const QString& path) {
    const auto parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QStringLiteral("..") || part == QStringLiteral(".")) {
            return true;
        }
    }
    return false;
}

// Purely textual: the added '/' keeps root "/rec" from matching "/recordings/x", and the size test
// keeps the root itself, or "/rec/", from counting as inside.
bool isInside(const QString& root, const QString& path) {
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix) && path.size() > prefix.size();
}

// The usable roots, cleaned; a remembered folder that is no longer a usable path is passed over,
// but there must be at least one.
QStringList cleanRoots(const RecordingRoots& roots) {
    QStringList cleaned;
    for (const QString& root : roots) {
        // A blank, relative or dotted root throws and is skipped; duplicates are kept once and
        // order is kept, so the current folder stays first.
        try {
            const QString clean = cleanRecordingRoot(root);
            if (!cleaned.contains(clean)) {
                cleaned << clean;
            }
        } catch (const FileSystemError&) {
        }
    }
    if (cleaned.isEmpty()) {
        // value(0) gives an empty string when the list itself is empty.
        throw FileSystemError(kOutsideRecordingsMessage, roots.value(0).trimmed());
    }
    return cleaned;
}

// Inside `root` also with every link of the path's folders followed.
bool staysInside(const QString& root, const QFileInfo& file) {
    // canonicalFilePath resolves every link and gives an empty string when the folder does not
    // exist.
    const QString realFolder = QFileInfo(file.path()).canonicalFilePath();
    if (realFolder.isEmpty()) {
        // The folder is gone: nothing can be reached through it.
        return true;
    }
    // The root is resolved too, so a root reached through a link still matches; a root that cannot
    // be resolved makes the path count as outside.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    return !realRoot.isEmpty() && (realFolder == realRoot || isInside(realRoot, realFolder));
}

} // namespace

RemoveFile defaultRemoveFile() {
    return [](const QString& path, QString& why) {
        QFile file(path);
        if (file.remove()) {
            return true;
        }
        why = file.errorString();
        return false;
    };
}

QString cleanRecordingRoot(const QString& root) {
    const QString trimmed = root.trimmed();
    if (trimmed.isEmpty() || !QDir::isAbsolutePath(trimmed) || hasParentPart(trimmed)) {
        throw FileSystemError(kOutsideRecordingsMessage, trimmed);
    }
    // cleanPath folds doubled and trailing slashes, so "/rec//x/" becomes "/rec/x".
    return QDir::cleanPath(trimmed);
}

RecordingFileKind checkRecordingFile(const RecordingRoots& roots, const QString& path,
                                     QString* cleaned) {
    // Roots are cleaned first, so a list with no usable root fails even for a well-formed path.
    const QStringList cleanedRoots = cleanRoots(roots);
    // Checked on the raw text, so a dotted path is refused outright rather than folded by
    // cleanPath.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || hasParentPart(path)) {
        throw FileSystemError(kOutsideRecordingsMessage, path);
    }
    const QString cleanPath = QDir::cleanPath(path);
    const QFileInfo info(cleanPath);
    // A folder on the way may be a link that leads out of the recordings folder it lies in.
    const bool inside =
        std::any_of(cleanedRoots.cbegin(), cleanedRoots.cend(), [&](const QString& root) {
            // The textual test must pass before the link-resolving one is tried for the same root.
            return isInside(root, cleanPath) && staysInside(root, info);
        });
    if (!inside) {
        throw FileSystemError(kOutsideRecordingsMessage, path);
    }
    // Written before the link and type checks, so the caller holds the cleaned path even when
    // those checks throw.
    if (cleaned) {
        *cleaned = cleanPath;
    }
    // Tested before exists(): exists() follows links, so a dangling link would otherwise be
    // reported as Missing.
    if (info.isSymLink()) {
        throw FileSystemError(kNotAVideoFileMessage, path);
    }
    if (!info.exists()) {
        return RecordingFileKind::Missing;
    }
    // A folder, device or socket at the path fails here.
    if (!info.isFile()) {
        throw FileSystemError(kNotAVideoFileMessage, path);
    }
    return RecordingFileKind::File;
}

QString compressedCopyPath(const QString& videoPath) {
    const QFileInfo video(videoPath);
    // completeBaseName drops only the last suffix: "/rec/a.b.mp4" gives "/rec/a.b.compressed.mp4".
    return video.dir().filePath(video.completeBaseName() + kCompressedSuffix);
}

QString compressionWorkPath(const QString& videoPath) {
    const QFileInfo video(videoPath);
    return video.dir().filePath(video.completeBaseName() + QStringLiteral(".compressing.mp4"));
}

bool hasCompressedCopyShape(const QString& videoPath, const QString& compressedPath) {
    // The raw text is checked for dotted parts before cleaning, as in checkRecordingFile.
    if (hasParentPart(compressedPath)) {
        return false;
    }
    const QFileInfo video(QDir::cleanPath(videoPath));
    const QFileInfo copy(QDir::cleanPath(compressedPath));
    // Same folder after cleaning, something before the suffix, and not the video's own name, so a
    // video named "x.compressed.mp4" cannot name itself as its copy.
    return copy.path() == video.path() && copy.fileName().endsWith(kCompressedSuffix) &&
           copy.fileName().size() > kCompressedSuffix.size() && copy.fileName() != video.fileName();
}

QString metadataPathFor(const QString& videoPath, const QString& fileName) {
    const QString name = fileName.trimmed();
    // Only the last component of fileName counts, so "a/b.mp4" gives base name "b" and the file
    // still lands in the video's folder.
    const QFileInfo source(name.isEmpty() ? videoPath : QFileInfo(name).fileName());
    return QFileInfo(videoPath).dir().filePath(source.completeBaseName() + kMetadataSuffix);
}

void pruneEmptyDirectories(const RecordingRoots& roots, const QString& folder) {
    QString current = QDir::cleanPath(folder);
    // The innermost root that holds the folder: a recordings folder inside another one is never
    // pruned away as an empty folder of the outer one.
    QString cleanRoot;
    for (const QString& root : cleanRoots(roots)) {
        // The longest matching root wins: with roots "/rec" and "/rec/new" and folder
        // "/rec/new/d", cleanRoot is "/rec/new".
        if ((current == root || isInside(root, current)) && root.size() > cleanRoot.size()) {
            cleanRoot = root;
        }
    }
    if (cleanRoot.isEmpty()) {
        return;
    }
    for (int budget = kPruneBudget; budget > 0; --budget) {
        // isInside is false for the root itself, so the walk stops on reaching it.
        if (!isInside(cleanRoot, current) || hasParentPart(folder)) {
            return;
        }
        const QFileInfo info(current);
        // A link is never removed, even one to an empty folder.
        if (info.isSymLink() || !info.isDir()) {
            return;
        }
        const QDir dir(current);
        if (!dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .isEmpty()) {
            return;
        }
        // Folders removed earlier in the walk stay removed when this one fails.
        if (!QDir().rmdir(current)) {
            throw FileSystemError(QStringLiteral("Cannot delete the empty folder"), current);
        }
        const QString parent = QFileInfo(current).path();
        // path() of a file-system root gives the root itself, which would otherwise loop.
        if (parent == current) {
            return;
        }
        current = parent;
    }
}
