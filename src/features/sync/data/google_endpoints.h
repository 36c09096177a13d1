#pragma once

#include <QUrl>

// Where the sign-in, Drive and Sheets requests go. Production talks to Google; tests point every
// address at a local server.
struct GoogleEndpoints {
    // Google's consent page, opened in the browser.
    QUrl authorizationPage = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    // Code exchange and every renewal of the access token.
    QUrl tokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    // Drive paths "drive/v3/..." and the upload path "/upload/drive/v3/files" hang off this.
    QUrl apiBase = QUrl(QStringLiteral("https://www.googleapis.com/"));
    // Sheets paths "v4/spreadsheets...".
    QUrl sheetsBase = QUrl(QStringLiteral("https://sheets.googleapis.com/"));
    // Drive's web viewer, used for a file's link when the upload reply names none.
    QUrl driveViewerBase = QUrl(QStringLiteral("https://drive.google.com/"));
};
