#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

// Where the camera's video goes when its burn-in failed for good: out of the temporary folder,
// into the recordings folder beside where the recording would have been filed, as
// root/yyyy/MM/dd/<tracking number>/Vantoro_yyyyMMdd_HHmmss.unburned.mp4 (a free name), with the
// burn-in's reports beside it. The video is not indexed: the failure report names it.
struct UnburnedVideo {
    QString cameraFile;
    QString storageFolder;
    QString trackingNumber;
    QDateTime finishedAt;
};

// The video's new path. Fails with FileSystemError, leaving the camera's file where it was.
QCoro::Task<QString> keepUnburnedVideo(UnburnedVideo video);
