#pragma once

#include "core/json/json.h"
#include "features/recordings/domain/recording.h"
#include "features/sync/data/google_access_token_source.h"
#include "features/sync/data/google_endpoints.h"
#include "features/sync/data/google_token_store.h"
#include "features/sync/domain/google_drive_types.h"

#include <QCoroTask>
#include <QNetworkAccessManager>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AppLogger;
class GoogleAuthorizedClient;
class GoogleRestClient;
struct GoogleCredentials;
struct GoogleOAuthClientConfig;

// Opens an address in the user's browser; false when it could not.
using GoogleUrlOpener = std::function<QCoro::Task<bool>(QUrl)>;

// What the browser sign-in needs besides the addresses. An empty client id or secret refuses the
// sign-in and the session restore.
struct GoogleSignInOptions {
    QString clientId;
    QString clientSecret;
    std::shared_ptr<GoogleTokenStore> tokenStore;
    GoogleUrlOpener openUrl;
    // How long the browser has to come back, counted from the opener's answer.
    std::chrono::milliseconds redirectWaitLimit{180'000};
};

// The only client of Google Drive and Sheets: uploads recordings into the account's fixed folder
// with a viewing link for anyone and one row per upload in the log spreadsheet, deletes uploaded
// copies and reads the account and its storage. It never touches the recordings database.
// The file an upload sends: the compressed copy when the recording has one that is smaller than
// its video, else the video.
QString uploadFileOf(const Recording& recording);

class GoogleDriveService {
public:
    using ProgressCallback = std::function<void(double fraction)>;

    static inline const QString folderName = QStringLiteral("Vantoro Packing Videos");
    static inline const QString spreadsheetName = QStringLiteral("Vantoro Packing Video Log");
    static inline const QString notSignedInMessage =
        QStringLiteral("กรุณาเข้าสู่ระบบ Google ก่อนอัปโหลด");

    static inline const QString notConfiguredMessage =
        QStringLiteral("โปรแกรมนี้ยังไม่ได้ตั้งค่า Google OAuth client จึงเข้าสู่ระบบ Google ไม่ได้");

    explicit GoogleDriveService(GoogleEndpoints endpoints = {}, AppLogger* logger = nullptr,
                                GoogleSignInOptions signInOptions = {});
    virtual ~GoogleDriveService();
    GoogleDriveService(const GoogleDriveService&) = delete;
    GoogleDriveService& operator=(const GoogleDriveService&) = delete;

    // The sign-in hands over its authorised client here; the service counts as signed in from
    // then until close. The remembered spreadsheet is forgotten either way.
    void attachAuthorizedClient(std::shared_ptr<GoogleAccessTokenSource> tokenSource);
    virtual void close();
    virtual bool isSignedIn() const;

    // Browser sign-in through a loopback redirect; the refresh token is kept for the next start.
    virtual QCoro::Task<> signIn();
    // True when the kept refresh token still works; the kept token stays either way.
    virtual QCoro::Task<bool> restoreSession();
    // Closes the session and forgets the kept refresh token; fails when the keychain keeps it.
    virtual QCoro::Task<> signOut();
    // The OAuth client of the browser sign-in or the restore; none while signed out.
    std::shared_ptr<const GoogleAuthorizedClient> authorizedClient() const {
        return authorizedClient_;
    }

    virtual QCoro::Task<GoogleDriveUploadResult> uploadRecording(Recording recording,
                                                                 QString shopName,
                                                                 QString stationName,
                                                                 ProgressCallback onProgress);
    // Permanent; a file that is already gone counts as deleted.
    virtual QCoro::Task<> deleteDriveFile(QString fileId);
    virtual QCoro::Task<GoogleDriveAccountInfo> currentAccountInfo();
    // Finds or creates the log spreadsheet, its first tab's title and its header row; the result
    // is remembered only once all of that succeeded (the sign-in calls this too).
    QCoro::Task<QString> _getOrCreateSpreadsheet();

    // The ten cells of an upload's log row. Text typed by people (and anything that would read
    // as a formula) goes with a leading apostrophe, so Sheets keeps it as written.
    static Json sheetRowValues(const Recording& recording, const QString& uploadedPath,
                               const QString& shopName, const QString& stationName,
                               std::int64_t lengthBytes, const QString& link);
    // The worksheet title quoted for a range, followed by the cells ('Bob''s'!A1).
    static QString a1Range(const QString& worksheetTitle, const QString& cells);
    static std::optional<std::int64_t> _parseInt64(const std::optional<QString>& text);
    static QString weightText(const Recording& recording);

private:
    struct SpreadsheetTarget {
        QString id;
        QString title;
    };

    QCoro::Task<GoogleCredentials> _requestPersistentCredentials();
    GoogleOAuthClientConfig oauthClientConfig() const;
    bool hasClientConfiguration() const;
    void attachSession(std::shared_ptr<GoogleAuthorizedClient> client);

    std::shared_ptr<GoogleRestClient> _requireDrive() const;
    std::shared_ptr<GoogleRestClient> _requireSheets() const;
    QCoro::Task<QString> _getOrCreateFolder(std::shared_ptr<GoogleRestClient> drive);
    QCoro::Task<SpreadsheetTarget> prepareSpreadsheet();
    QCoro::Task<QString> _resolveWorksheetTitle(std::shared_ptr<GoogleRestClient> sheets,
                                                QString spreadsheetId);
    QCoro::Task<> _ensureSpreadsheetHeader(std::shared_ptr<GoogleRestClient> sheets,
                                           QString spreadsheetId, QString worksheetTitle);
    QCoro::Task<> _appendSheetRow(Recording recording, QString uploadedPath, QString shopName,
                                  QString stationName, std::int64_t lengthBytes, QString link);
    QCoro::Task<> deleteUploadedCopy(std::shared_ptr<GoogleRestClient> drive, QString fileId);

    QUrl driveUrl(const QString& encodedPath) const;
    QUrl sheetsUrl(const QString& encodedPath) const;
    QUrl filesListUrl(const QString& query) const;
    QString viewerLink(const QString& fileId) const;

    GoogleEndpoints endpoints_;
    AppLogger* logger_;
    GoogleSignInOptions signInOptions_;
    std::shared_ptr<GoogleAuthorizedClient> authorizedClient_;
    QNetworkAccessManager network_;
    std::shared_ptr<GoogleRestClient> drive_;
    std::shared_ptr<GoogleRestClient> sheets_;
    std::optional<SpreadsheetTarget> spreadsheet_;
    // Bumped by every hand-over and close, so that a step that ends after either cannot put an
    // old session's spreadsheet back.
    std::uint64_t session_ = 0;
};
