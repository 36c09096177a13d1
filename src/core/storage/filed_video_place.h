#pragma once

#include <QDateTime>
#include <QString>

// How a filed video is named: the burned evidence "Vantoro_yyyyMMdd_HHmmss.mp4", or a camera video
// whose burn-in could not be done "Vantoro_yyyyMMdd_HHmmss.unburned.mp4". The metadata file of an
// unburned video also holds the member kWithoutSidebarKey, set to true.
enum class FiledVideoForm { evidence, unburned };
inline constexpr const char* kWithoutSidebarKey = "withoutSidebar";

// Where the filing puts the video of a recording: root/yyyy/MM/dd/<tracking number made safe>/,
// the date being the finish day in local time, and the base name "Vantoro_yyyyMMdd_HHmmss" of the
// finish second. Folder and file names always use ASCII digits and the Gregorian calendar,
// whatever the locale. The filing, the recovery and anything that looks for a filed video all
// take the place from here, so that a video is always looked for where it was put.
struct FiledVideoPlace {
    QString folder;
    QString baseName;

    // The video's path; a taken name gets the start of the recording's uuid ("_1a2b3c4d") added.
    QString videoPath(FiledVideoForm form, const QString& uuidWhenTaken = {}) const;
};

FiledVideoPlace filedVideoPlace(const QString& root, const QDateTime& finishedAt,
                                const QString& trackingNumber);

// Whether a filed video is the burned evidence or the camera's video, from its name.
FiledVideoForm filedVideoFormOf(const QString& videoPath);

// The metadata file that belongs to a filed video, and the video a metadata file belongs to.
QString metadataPathOfVideo(const QString& videoPath);
QString videoPathOfMetadata(const QString& metadataPath);
inline const QString kMetadataSuffix = QStringLiteral(".metadata.json");

// What a filing leaves while it works: the video copy "<video>.partial" until it is whole, the
// metadata "<metadata>.tmp" until it is on the disk.
inline const QString kFilingPartialSuffix = QStringLiteral(".partial");
inline const QString kFilingTemporarySuffix = QStringLiteral(".tmp");
