#pragma once

#include <QString>

#include <exception>

// What the recordings screen tells when the desktop could not open what was asked for.
enum class OpenedItem {
    // The video, in the default player.
    video = 1,
    // The video's folder, in the file manager.
    folder,
    // The video's folder, after the video's path was put on the clipboard to share.
    sharedFolder,
};

// Whether the path was put on the clipboard for the shop to open it by hand.
enum class PathCopied { no = 1, yes };

// That no program could open the item, what is on the clipboard (the path, or nothing when the
// user may not copy paths), and the opener's own words last.
QString openFailureText(OpenedItem item, const QString& path, PathCopied copied,
                        const QString& openerWords);

// What the shop reads of a failed action: a file failure's cause in Thai (with the system's own
// words) and then the file as a path, never the kind of failure nor "path = '...'"; any other
// failure as the logs word it.
QString actionFailureText(const std::exception_ptr& failure);

// A failed deletion of one recording's files, naming the file and what stopped it.
QString deleteFailureText(const QString& fileName, const std::exception_ptr& failure);
