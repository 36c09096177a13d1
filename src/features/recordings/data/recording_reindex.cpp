/*
 * Rebuilds index rows from the videos filed on disk. findFiledVideos runs on a worker thread,
 * walks each root's year, month, day and tracking-number folders, and reads each metadata file
 * into a Recording while collecting the unreadable ones and those without a video. The rows are
 * sorted oldest first and passed to the repository's insertMissing, and the counts and errors go
 * into a ReindexOutcome. rebuiltDatabaseNotice turns that outcome into the packer's message.
 */
#include "features/recordings/data/recording_reindex.h"

#include "core/errors/app_error.h"
#include "core/storage/filed_video_metadata.h"
#include "features/recordings/data/recording_file_guard.h"
#include "features/recordings/data/recording_repository.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>

namespace {

// What one walk collects; failure is set only when the current root is missing.
struct Found {
    std::vector<Recording> rows;
    QStringList unreadable;
    QStringList withoutVideo;
    std::optional<QString> failure;
};

// The folders of one level of the layout; links are not followed out of the recordings folder.
QStringList subfolders(const QString& folder, const QRegularExpression& name) {
    QStringList result;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // QDir::Dirs also lists links to folders, so they are excluded by hand.
        if (!entry.isSymLink() && name.match(entry.fileName()).hasMatch()) {
            result << entry.absoluteFilePath();
        }
    }
    return result;
}

void readTrackingFolder(const QString& folder, Found& found) {
    const QDir dir(folder);
    for (const QFileInfo& metadata :
         dir.entryInfoList({QStringLiteral("*") + kMetadataSuffix}, QDir::Files)) {
        if (metadata.isSymLink()) {
            continue;
        }
        // The video is named by the metadata file itself, never by a path written inside it.
        const QString video = dir.filePath(videoPathOfMetadata(metadata.fileName()));
        const QFileInfo videoInfo(video);
        // A metadata file whose video is absent, not a regular file or a link goes to withoutVideo
        // rather than making a row.
        if (!videoInfo.isFile() || videoInfo.isSymLink()) {
            found.withoutVideo << metadata.absoluteFilePath();
            continue;
        }
        try {
            // The tracking folder's name and the video's modification time are passed to
            // recordingFromMetadata as facts of the filing.
            Recording r = recordingFromMetadata(video, FiledVideoFacts{
                                                           .trackingNumber = dir.dirName(),
                                                           .finishedAt = videoInfo.lastModified(),
                                                       });
            // A row without a uuid or a valid finish time is thrown out, and the catch below lists
            // it as unreadable.
            if (r.uuid.isEmpty() || !r.finishedAt.isValid()) {
                throw FormatError(QStringLiteral("The metadata file names no recording."));
            }
            const QFileInfo compressed(compressedCopyPath(video));
            // An empty or linked copy is ignored, and the row keeps whatever compression fields
            // the metadata gave.
            if (compressed.isFile() && !compressed.isSymLink() && compressed.size() > 0) {
                r.compressedPath = compressed.absoluteFilePath();
                r.compressedSize = compressed.size();
                r.compressionStatus = CompressionStatusWords::compressed;
                r.compressedAt = compressed.lastModified();
            }
            found.rows.push_back(std::move(r));
        } catch (...) {
            found.unreadable << metadata.absoluteFilePath();
        }
    }
}

Found findFiledVideos(const QStringList& roots) {
    static const QRegularExpression kYear(QStringLiteral("^\\d{4}$"));
    static const QRegularExpression kTwoDigits(QStringLiteral("^\\d{2}$"));
    // Matches any name of at least one character, so every tracking folder is taken.
    static const QRegularExpression kAny(QStringLiteral("."));
    Found found;
    for (int i = 0; i < roots.size(); ++i) {
        if (!QFileInfo(roots[i]).isDir()) {
            // Only a missing current root (index 0) is reported; earlier roots that are gone are
            // skipped silently.
            if (i == 0) {
                found.failure =
                    QStringLiteral("ไม่พบโฟลเดอร์บันทึก %1").arg(QDir::toNativeSeparators(roots[i]));
            }
            continue;
        }
        for (const QString& year : subfolders(roots[i], kYear)) {
            for (const QString& month : subfolders(year, kTwoDigits)) {
                for (const QString& day : subfolders(month, kTwoDigits)) {
                    for (const QString& tracking : subfolders(day, kAny)) {
                        readTrackingFolder(tracking, found);
                    }
                }
            }
        }
    }
    // Oldest first, so that row ids follow the order the videos were recorded in.
    std::stable_sort(
        found.rows.begin(), found.rows.end(),
        [](const Recording& a, const Recording& b) { return a.finishedAt < b.finishedAt; });
    return found;
}

} // namespace

QCoro::Task<ReindexOutcome> reindexFiledRecordings(std::shared_ptr<RecordingRepository> repository,
                                                   QStringList roots) {
    ReindexOutcome outcome;
    // Keeps a folder listed twice from being walked twice and its rows offered twice in one batch.
    roots.removeDuplicates();
    Found found = co_await QtConcurrent::run(findFiledVideos, roots);
    outcome.found = int(found.rows.size());
    outcome.unreadable = std::move(found.unreadable);
    outcome.withoutVideo = std::move(found.withoutVideo);
    outcome.failure = std::move(found.failure);
    // With no rows the repository is not touched.
    if (found.rows.empty()) {
        co_return outcome;
    }
    try {
        outcome.indexed = co_await repository->insertMissing(std::move(found.rows));
    } catch (...) {
        // A failure to insert replaces any failure of the walk.
        outcome.failure = errorText(std::current_exception());
    }
    co_return outcome;
}

QString rebuiltDatabaseNotice(const std::optional<QString>& setAsidePath,
                              const ReindexOutcome& outcome) {
    QString text;
    // The set-aside sentence comes only when the old database file was moved.
    if (setAsidePath) {
        text = QStringLiteral("ฐานข้อมูลเสียหาย โปรแกรมย้ายไฟล์เดิมไปเก็บไว้ที่ %1 "
                              "และสร้างฐานข้อมูลใหม่แล้ว ")
                   .arg(QDir::toNativeSeparators(*setAsidePath));
    }
    // On failure the notice returns early, so no count is given.
    if (outcome.failure) {
        return text + QStringLiteral("ยังดึงรายการวิดีโอกลับมาไม่ได้ (%1) วิดีโอยังอยู่ในโฟลเดอร์"
                                     "บันทึกครบ โปรแกรมจะลองอีกครั้งเมื่อเปิดครั้งถัดไป")
                          .arg(*outcome.failure);
    }
    text += QStringLiteral("ดึงรายการวิดีโอกลับมาจากไฟล์ .metadata.json ได้ %1 รายการ "
                           "สถานะการอัปโหลดและลิงก์ Google Drive เดิมไม่ได้กลับมา")
                .arg(outcome.found);
    // Only the first unreadable file is named, beside the total; files without a video are not
    // part of the notice.
    if (!outcome.unreadable.isEmpty()) {
        text += QStringLiteral(" อ่านไฟล์ .metadata.json ไม่ได้ %1 ไฟล์ เช่น %2")
                    .arg(outcome.unreadable.size())
                    .arg(QDir::toNativeSeparators(outcome.unreadable.first()));
    }
    return text;
}
