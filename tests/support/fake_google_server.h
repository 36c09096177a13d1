#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

// A small stand-in for Google's OAuth consent page and token endpoint, Drive v3 and Sheets v4 on
// 127.0.0.1: HTTP/1.1 with keep-alive, bearer tokens that expire, Drive's multipart upload taken
// apart as it streams in (the media only goes through SHA-256, never into memory), and failures
// on cue. It refuses what Google refuses: a JSON body not declared as JSON, a token request whose
// form is not declared as a form, a spreadsheet without title, an upload whose metadata lacks its
// name or parents (or names a folder that is not there), and a range naming a tab the spreadsheet
// does not have ("Unable to parse range").
class FakeGoogleServer : public QObject {
public:
    enum class Route {
        FilesList = 1,
        FilesCreate,
        Upload,
        Permissions,
        FilesDelete,
        About,
        SpreadsheetCreate,
        SpreadsheetGet,
        ValuesGet,
        ValuesUpdate,
        ValuesAppend,
        Authorize,
        Token,
        Unknown,
    };

    // A reply given instead of the normal one: an HTTP status with Google's error body, or the
    // connection dropped (for the upload: halfway through the body).
    struct Failure {
        int httpStatus = 0; // 0: drop the connection
        QString reason;     // errors[].reason of Google's error body
        QString message;
        int times = 1;     // -1: every time
        int passFirst = 0; // requests of the route answered normally before the first failure
    };
    static Failure status(int httpStatus, QString reason = {}, QString message = {},
                          int times = 1) {
        if (message.isEmpty()) {
            message = QStringLiteral("Fake failure %1").arg(httpStatus);
        }
        return Failure{httpStatus, std::move(reason), std::move(message), times, 0};
    }
    static Failure dropConnection(int times = 1) { return Failure{0, {}, {}, times, 0}; }

    struct DriveFile {
        QString id;
        QString name;
        QString mimeType;
        QString description;
        QStringList parents;
        QByteArray sha256Hex; // of the uploaded media
        qint64 sizeBytes = 0;
        std::vector<Json> permissions;
        bool trashed = false;
    };

    struct Spreadsheet {
        QString id;
        Json tabs = Json::array();  // the "sheets" list as spreadsheets.get gives it
        std::optional<Json> header; // the row in A1:J1
        QStringList headerRanges;   // ranges the header was written to
        std::vector<Json> rows;     // appended rows
        QStringList appendRanges;
    };

    struct LoggedRequest {
        Route route = Route::Unknown;
        QByteArray method;
        QString path; // decoded
        QUrlQuery query;
        QByteArray contentType;
        QByteArray authorization;
        QByteArray body; // empty for the upload
    };

    explicit FakeGoogleServer(QObject* parent = nullptr);
    ~FakeGoogleServer() override;

    bool listen();
    QUrl baseUrl() const; // http://127.0.0.1:<port>/

    // The token last given; valid for an hour from the start, as if given at a sign-in. Requests
    // must carry "Bearer " + a token this server gave that has not expired; anything else gets 401.
    QString accessToken = QStringLiteral("fake-access-token-0123456789");
    // Lifetime of each token the token endpoint gives ("expires_in").
    int accessTokenLifetimeSeconds = 3599;
    // A new token valid for this long (negative: expired already); accessToken stays as it is.
    QString issueAccessToken(int lifetimeSeconds);
    // Every token given so far has expired (the time passed at Google).
    void expireAccessTokens();

    void failOn(Route route, Failure failure) { failures_[route] = failure; }
    void clearFailures() { failures_.clear(); }

    // Reply shapes.
    bool folderCreateGivesId = true;
    bool spreadsheetCreateGivesId = true;
    bool uploadGivesId = true;
    std::optional<QString> uploadLink; // default: an https viewer link; empty text: none sent
    Json aboutReply;

    // The consent page: how it sends the browser back to the program's redirect address.
    enum class AuthorizeAnswer {
        Grant = 1,    // ?code=...&state=<the state sent>
        Deny,         // ?error=access_denied&state=...
        ForeignState, // a code with another state
        NoCode,       // only the state
        OtherPath,    // another path of the redirect address, no parameters
    };
    AuthorizeAnswer authorizeAnswer = AuthorizeAnswer::Grant;
    QString clientId = QStringLiteral("123456789012-fakeclientidfortests0123456789a.apps.test");
    QString clientSecret = QStringLiteral("fake-secret_0123456789abcdefghijklm");
    // Sent back by the consent page; characters that need encoding on purpose.
    QString authorizationCode = QStringLiteral("4/0Fake+code/with=odd&chars");
    // Given by the code exchange and the only one a renewal accepts.
    QString refreshToken = QStringLiteral("1//fake-refresh-token_0123456789");
    bool refreshTokenRevoked = false;
    // Members left out of the exchange's reply ("expires_in", "token_type", "scope", ...).
    QStringList exchangeOmits;
    // Given once in place of the exchange's normal reply: status and raw body.
    std::optional<std::pair<int, QByteArray>> nextExchangeAnswer;
    // The form fields of a token request (decoded).
    static QString formField(const LoggedRequest& request, const QString& name);

    QString addDriveFile(DriveFile file);
    QString addSpreadsheet(Json tabs, std::optional<Json> header = std::nullopt,
                           QString title = QStringLiteral("Vantoro Packing Video Log"));
    // What the shop may do by hand in Drive and Sheets.
    void removeDriveFile(const QString& id);
    void renameTab(const QString& spreadsheetId, int tab, const QString& title);

    const std::map<QString, DriveFile>& files() const { return files_; }
    const std::map<QString, Spreadsheet>& spreadsheets() const { return spreadsheets_; }
    const std::vector<LoggedRequest>& requests() const { return requests_; }
    int count(Route route) const;
    int countFilesListFor(const QString& mimeType) const;
    std::vector<DriveFile> uploadedFiles() const; // files with media, in id order

private:
    struct Connection;
    void onConnection();
    void onReadyRead(QTcpSocket* socket);
    void beginRequest(Connection& connection);
    void feedUpload(Connection& connection, const QByteArray& chunk);
    void finishRequest(Connection& connection);
    void reply(Connection& connection, int status, const Json& body);
    void replyError(Connection& connection, int status, const QString& message,
                    const QString& reason, const QString& statusWord = {});
    void replyInvalid(Connection& connection, const QString& message);
    // Whether the request declares a JSON body that reads as an object; answers 400 when not.
    bool takeJsonBody(Connection& connection, const LoggedRequest& request, Json& body);
    // Whether the range names a tab of the spreadsheet; answers 400 as Sheets does when not.
    bool checkRange(Connection& connection, const Spreadsheet& sheet, const QString& range);
    bool isValidToken(const QByteArray& authorization) const;
    void replyRaw(Connection& connection, int status, const QByteArray& extraHeaders,
                  const QByteArray& contentType, const QByteArray& payload);
    void handleAuthorize(Connection& connection, const LoggedRequest& request);
    void handleToken(Connection& connection, const LoggedRequest& request);
    void replyTokenError(Connection& connection, const QString& error, const QString& description);
    // The redirect address and PKCE challenge of the last consent page asked for.
    QString lastRedirectUri_;
    QString lastCodeChallenge_;
    std::optional<Failure> takeFailure(Route route);
    Route routeOf(const QByteArray& method, const QStringList& segments) const;
    void handle(Connection& connection, const LoggedRequest& request, const QStringList& segments);
    QString nextId(const QString& prefix);

    QTcpServer server_;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> connections_;
    std::map<Route, Failure> failures_;
    std::map<QString, DriveFile> files_;
    std::map<QString, Spreadsheet> spreadsheets_;
    std::vector<LoggedRequest> requests_;
    std::map<QString, QDateTime> tokenExpiry_; // UTC
    int nextId_ = 1;
    int nextToken_ = 1;
};
