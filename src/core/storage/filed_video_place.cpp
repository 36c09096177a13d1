/*
 * Names the files under which a finished recording is filed and reads those names back.
 * filedVideoPlace builds a dated folder and a base name from the finish time, and
 * FiledVideoPlace::videoPath adds the form's extension and, on request, a uuid prefix. The other
 * helpers recover the form from a path and pair a video with its metadata file, so they rely on
 * the same extensions.
 */
#include "core/storage/filed_video_place.h"

#include "core/storage/recording_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString kUnburnedExtension = QStringLiteral(".unburned.mp4");
const QString kEvidenceExtension = QStringLiteral(".mp4");

// The C locale keeps the digits ASCII, and converting to local time first makes the folder the
// local finish day.
QString timeText(const QDateTime& time, const QString& pattern) {
    return QLocale::c().toString(time.toLocalTime(), pattern);
}

} // namespace

QString FiledVideoPlace::videoPath(FiledVideoForm form, const QString& uuidWhenTaken) const {
    const QString extension =
        form == FiledVideoForm::unburned ? kUnburnedExtension : kEvidenceExtension;
    const QString name =
        uuidWhenTaken.isEmpty() ? baseName : baseName + QLatin1Char('_') + uuidWhenTaken.left(8);
    return QDir(folder).filePath(name + extension);
}

FiledVideoPlace filedVideoPlace(const QString& root, const QDateTime& finishedAt,
                                const QString& trackingNumber) {
    // The tracking number becomes one safe segment: no separator, never "." or "..".
    return {
        .folder = QDir(root).filePath(timeText(finishedAt, QStringLiteral("yyyy/MM/dd/")) +
                                      sanitizePathSegment(trackingNumber)),
        .baseName =
            QStringLiteral("Vantoro_") + timeText(finishedAt, QStringLiteral("yyyyMMdd_HHmmss")),
    };
}

FiledVideoForm filedVideoFormOf(const QString& videoPath) {
    return videoPath.endsWith(kUnburnedExtension) ? FiledVideoForm::unburned
                                                  : FiledVideoForm::evidence;
}

QString metadataPathOfVideo(const QString& videoPath) {
    const QFileInfo video(videoPath);
    // completeBaseName drops only the last suffix, so "x.unburned.mp4" gives
    // "x.unburned.metadata.json".
    return video.dir().filePath(video.completeBaseName() + kMetadataSuffix);
}

QString videoPathOfMetadata(const QString& metadataPath) {
    QString video = metadataPath;
    if (video.endsWith(kMetadataSuffix)) {
        video.chop(kMetadataSuffix.size());
    }
    // Adding ".mp4" works for both forms: "x.unburned.metadata.json" becomes "x.unburned" and then
    // "x.unburned.mp4".
    return video + kEvidenceExtension;
}
