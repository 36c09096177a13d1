#pragma once

#include <QUrl>

// Where the Drive and Sheets requests go. Production talks to Google; tests point every address
// at a local server.
struct GoogleEndpoints {
    // Drive paths "drive/v3/..." and the upload path "/upload/drive/v3/files" hang off this.
    QUrl apiBase = QUrl(QStringLiteral("https://www.googleapis.com/"));
    // Sheets paths "v4/spreadsheets...".
    QUrl sheetsBase = QUrl(QStringLiteral("https://sheets.googleapis.com/"));
    // Drive's web viewer, used for a file's link when the upload reply names none.
    QUrl driveViewerBase = QUrl(QStringLiteral("https://drive.google.com/"));
};
