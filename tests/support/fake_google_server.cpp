/*
 * An HTTP/1.1 server on localhost that imitates the parts of Google's OAuth, Drive v3 and Sheets
 * v4 endpoints the program calls, so tests can run the program's own network code against it. Each
 * accepted socket gets a Connection record: onReadyRead splits the stream into requests, routes
 * each one by method and path once its headers arrive, and takes any scripted failure. It then
 * streams the body, hashing upload media as it arrives, and hands the finished request to
 * finishRequest. finishRequest logs it, then dispatches to the OAuth handlers or, after a
 * bearer-token check, to handle, which reads and changes the shared files_, spreadsheets_ and
 * tokenExpiry_ maps. handleToken checks the redirect URI and code challenge that the last
 * authorize request stored, so an exchange only succeeds after an authorize.
 */
#include "support/fake_google_server.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

// The only two Drive list queries FilesList accepts. They are compared as whole decoded strings,
// so any other q, even one with the same clauses in another order, gets a 400.
const QString kFolderQuery =
    QStringLiteral("name = 'Vantoro Packing Videos' and mimeType = "
                   "'application/vnd.google-apps.folder' and trashed = false");
const QString kSpreadsheetQuery =
    QStringLiteral("name = 'Vantoro Packing Video Log' and mimeType = "
                   "'application/vnd.google-apps.spreadsheet' and trashed = false");
// Used to pick folders or spreadsheets out of files_ and to type the folders and spreadsheets the
// server creates itself.
const QString kFolderType = QStringLiteral("application/vnd.google-apps.folder");
const QString kSpreadsheetType = QStringLiteral("application/vnd.google-apps.spreadsheet");
// The About route answers only when its fields parameter equals this string exactly.
const QString kAboutFields =
    QStringLiteral("user(displayName,emailAddress,photoLink,permissionId),"
                   "storageQuota(limit,usage,usageInDrive,usageInDriveTrash)");

// Fills in the status line's reason phrase; a status not listed still yields a well-formed line
// with the word Status.
QByteArray reasonPhraseOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}

// Gives an empty string when the value is not an object, lacks the key or holds a non-string
// there, so callers treat missing and wrongly typed fields alike: {"name":5} yields "".
QString text(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) {
        return {};
    }
    return fromStd(object[key].get<std::string>());
}

} // namespace

// Parse state for one socket, reused across keep-alive requests; haveHeaders switches between
// looking for a header block and consuming that request's body.
struct FakeGoogleServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool haveHeaders = false;
    QByteArray method;
    QByteArray target;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    // Taken from Content-Length, 0 when the header is absent; received counts body bytes already
    // consumed, so the body is complete when they are equal.
    qint64 contentLength = 0;
    qint64 received = 0;
    QByteArray body;
    // Both are fixed as soon as the headers are read, before any body arrives, so an upload can be
    // broken off partway through its media.
    Route route = Route::Unknown;
    std::optional<Failure> failure;
    // Upload taken apart as it streams in.
    QByteArray boundary;
    // Collects the multipart preamble across chunks until the media part's headers are complete,
    // then is cleared.
    QByteArray uploadHead;
    bool mediaStarted = false;
    qint64 mediaEnd = 0; // body offset where the closing delimiter begins
    // Everything past mediaEnd; the upload is accepted only if this equals the closing delimiter
    // exactly.
    QByteArray tail;
    // The first part parsed as JSON, plus whether that part's headers declared application/json; a
    // parse failure leaves a non-object here.
    Json metadata;
    bool metadataIsJson = false;
    // Covers only the media bytes, so the stored sha256Hex can be compared with the hash of the
    // uploaded file's contents.
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 mediaBytes = 0;
    // Once set, feedUpload ignores later chunks and handle answers the upload with a 400.
    bool uploadBroken = false;
};

// The preset accessToken is valid for one hour from construction, so tests can call Drive and
// Sheets routes without first running the OAuth flow.
FakeGoogleServer::FakeGoogleServer(QObject* parent)
    : QObject(parent) {
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { onConnection(); });
    tokenExpiry_[accessToken] = QDateTime::currentDateTimeUtc().addSecs(3600);
    aboutReply = Json::parse(R"({"user":{"displayName":"Packing Station","emailAddress":
        "packing.station@example.com","photoLink":"https://example.com/photo.png",
        "permissionId":"perm-1"},"storageQuota":{"limit":"16106127360","usage":"1073741824",
        "usageInDrive":"1000","usageInDriveTrash":"2048"}})");
}

// Disconnecting first keeps the disconnected handler, which erases from connections_, from firing
// during this loop if abort emits it at once.
FakeGoogleServer::~FakeGoogleServer() {
    for (auto& [socket, connection] : connections_) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

// Port 0 lets the system pick a free port, which baseUrl reads back; returns false if binding
// fails.
bool FakeGoogleServer::listen() {
    return server_.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeGoogleServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()));
}

// One counter rises on every call, so ids stay distinct.
QString FakeGoogleServer::nextId(const QString& prefix) {
    return prefix + QString::number(nextId_++);
}

// Keeps an id the caller gave, replacing any file already stored under it, or mints a new "file-"
// id.
QString FakeGoogleServer::addDriveFile(DriveFile file) {
    if (file.id.isEmpty()) {
        file.id = nextId(QStringLiteral("file-"));
    }
    const auto id = file.id;
    files_[id] = std::move(file);
    return id;
}

// Each token is made distinct by nextToken_. Because isValidToken needs the current time to be
// strictly before expiry, a lifetime of 0 or less gives a token that is already rejected.
QString FakeGoogleServer::issueAccessToken(int lifetimeSeconds) {
    const auto token = QStringLiteral("fake-access-token-issued-%1").arg(nextToken_++);
    tokenExpiry_[token] = QDateTime::currentDateTimeUtc().addSecs(lifetimeSeconds);
    return token;
}

// Only tokens known at this moment are expired; tokens issued afterwards get their own fresh
// expiry.
void FakeGoogleServer::expireAccessTokens() {
    const auto past = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (auto& [token, expiry] : tokenExpiry_) {
        expiry = past;
    }
}

// The prefix check is case-sensitive and "Bearer " is 7 bytes, hence mid(7). An unknown token, or
// one whose expiry is not after now, is refused.
bool FakeGoogleServer::isValidToken(const QByteArray& authorization) const {
    if (!authorization.startsWith("Bearer ")) {
        return false;
    }
    const auto found = tokenExpiry_.find(QString::fromUtf8(authorization.mid(7)));
    return found != tokenExpiry_.end() && QDateTime::currentDateTimeUtc() < found->second;
}

// Erasing from both maps makes Drive lists skip the file and Sheets routes answer 404 for it.
void FakeGoogleServer::removeDriveFile(const QString& id) {
    files_.erase(id);
    spreadsheets_.erase(id);
}

// Uses at() on both the map and the tab array, so an unknown spreadsheet id or tab index throws
// instead of creating an entry.
void FakeGoogleServer::renameTab(const QString& spreadsheetId, int tab, const QString& title) {
    spreadsheets_.at(spreadsheetId).tabs.at(tab)["properties"]["title"] = toStd(title);
}

// Registers a Drive file of spreadsheet type named after the title, so a FilesList for the log
// finds it when the title matches. tabs holds entries shaped like {"properties":{"title":...}},
// and header is the row ValuesGet returns.
QString FakeGoogleServer::addSpreadsheet(Json tabs, std::optional<Json> header, QString title) {
    const auto id = addDriveFile(DriveFile{{}, std::move(title), kSpreadsheetType});
    Spreadsheet sheet;
    sheet.id = id;
    sheet.tabs = std::move(tabs);
    sheet.header = std::move(header);
    spreadsheets_[id] = std::move(sheet);
    return id;
}

// Counts every logged request of the route, including ones answered with a scripted error or a
// 401, since finishRequest logs before it decides; uploads aborted mid-body are never logged.
int FakeGoogleServer::count(Route route) const {
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                          [route](const auto& r) { return r.route == route; }));
}

// Matches by substring of the decoded q, so passing the folder mime type counts only folder
// searches.
int FakeGoogleServer::countFilesListFor(const QString& mimeType) const {
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(), [&mimeType](const auto& r) {
            return r.route == Route::FilesList &&
                   r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)
                       .contains(mimeType);
        }));
}

// Keeps only files carrying a SHA-256, which the Upload route always sets; folders and
// spreadsheets made here have none.
std::vector<FakeGoogleServer::DriveFile> FakeGoogleServer::uploadedFiles() const {
    std::vector<DriveFile> uploaded;
    for (const auto& [id, file] : files_) {
        if (!file.sha256Hex.isEmpty()) {
            uploaded.push_back(file);
        }
    }
    return uploaded;
}

void FakeGoogleServer::onConnection() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (auto* socket = server_.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // Takes from the network no faster than it digests, like a remote server would.
        socket->setReadBufferSize(1024 * 1024);
        // The map owns the Connection; the socket itself is freed by deleteLater when it
        // disconnects or is aborted.
        connections_[socket] = std::move(connection);
        QObject::connect(socket, &QTcpSocket::readyRead, this,
                         [this, socket] { onReadyRead(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.erase(socket);
            socket->deleteLater();
        });
    }
}

// Each pass of the loop handles at most one request, and the function returns to wait for more
// bytes whenever a header block or body is incomplete, so pipelined requests in one read are all
// served.
void FakeGoogleServer::onReadyRead(QTcpSocket* socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end()) {
        return;
    }
    auto& connection = *found->second;
    connection.buffer += socket->readAll();
    while (true) {
        if (!connection.haveHeaders) {
            // The header block ends at the first blank line; without it the function waits for
            // more data.
            const auto end = connection.buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const auto head = connection.buffer.left(end);
            // Drops the headers and the 4-byte blank line, leaving only body bytes and any
            // following request.
            connection.buffer.remove(0, end + 4);
            const auto lines = head.split('\n');
            // Lines are split on LF and trimmed to drop the CR; "POST
            // /upload/drive/v3/files?uploadType=multipart HTTP/1.1" gives method POST and the
            // target with its query.
            const auto requestLine = lines.value(0).trimmed().split(' ');
            connection.method = requestLine.value(0);
            connection.target = requestLine.value(1);
            connection.headers.clear();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const auto colon = lines[i].indexOf(':');
                // Lines without a name before the colon are skipped; a repeated header name keeps
                // its last value.
                if (colon > 0) {
                    connection.headers[lines[i].left(colon).trimmed().toLower()] =
                        lines[i].mid(colon + 1).trimmed();
                }
            }
            // A missing Content-Length means an empty body; other body framings are not read.
            connection.contentLength = connection.headers.value("content-length", "0").toLongLong();
            connection.received = 0;
            connection.body.clear();
            connection.haveHeaders = true;
            beginRequest(connection);
        }
        // Takes no more than this request still needs, leaving the next pipelined request's bytes
        // in the buffer.
        const auto wanted = connection.contentLength - connection.received;
        const auto chunk = connection.buffer.left(wanted);
        connection.buffer.remove(0, chunk.size());
        // Upload bodies go to feedUpload and are not stored, so the logged body of an upload is
        // empty.
        if (connection.route == Route::Upload) {
            feedUpload(connection, chunk);
        } else {
            connection.body += chunk;
        }
        connection.received += chunk.size();
        // A scripted failure with status 0 drops an upload once half its body is in: with
        // Content-Length 1000 the socket is aborted when received reaches 500, and the request is
        // never logged.
        if (connection.route == Route::Upload && connection.failure &&
            connection.failure->httpStatus == 0 &&
            connection.received * 2 >= connection.contentLength) {
            // Broken off halfway through the media.
            connections_.erase(socket);
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (connection.received < connection.contentLength) {
            return;
        }
        // finishRequest can erase this Connection when a status-0 failure drops the socket, so the
        // map is checked before the reference is touched again.
        finishRequest(connection);
        if (connections_.find(socket) == connections_.end()) {
            return;
        }
        // Resets for the next request; the loop continues only when that request's bytes are
        // already buffered.
        connection.haveHeaders = false;
        if (connection.buffer.isEmpty()) {
            return;
        }
    }
}

// Any path or method outside the patterns below is Unknown, which handle answers with 404. For
// example, POST /drive/v3/files/abc/permissions has five segments and becomes Permissions.
FakeGoogleServer::Route FakeGoogleServer::routeOf(const QByteArray& method,
                                                  const QStringList& s) const {
    const auto n = s.size();
    if (n == 4 && s[0] == QLatin1String("o") && s[1] == QLatin1String("oauth2") &&
        s[2] == QLatin1String("v2") && s[3] == QLatin1String("auth")) {
        return method == "GET" ? Route::Authorize : Route::Unknown;
    }
    if (n == 1 && s[0] == QLatin1String("token")) {
        return method == "POST" ? Route::Token : Route::Unknown;
    }
    // Accepts only POST /upload/drive/<any>/files; the third segment is not checked.
    if (n >= 3 && s[0] == QLatin1String("upload") && s[1] == QLatin1String("drive")) {
        return method == "POST" && n == 4 && s[3] == QLatin1String("files") ? Route::Upload
                                                                            : Route::Unknown;
    }
    if (n >= 3 && s[0] == QLatin1String("drive") && s[1] == QLatin1String("v3")) {
        if (s[2] == QLatin1String("about") && n == 3 && method == "GET") {
            return Route::About;
        }
        if (s[2] == QLatin1String("files")) {
            if (n == 3) {
                return method == "GET"    ? Route::FilesList
                       : method == "POST" ? Route::FilesCreate
                                          : Route::Unknown;
            }
            if (n == 4 && method == "DELETE") {
                return Route::FilesDelete;
            }
            if (n == 5 && s[4] == QLatin1String("permissions") && method == "POST") {
                return Route::Permissions;
            }
        }
        return Route::Unknown;
    }
    // For values routes the range is segment 4, and an append carries ":append" inside that
    // segment, as in Sheet1!A1:J1:append; a POST without that suffix is Unknown.
    if (n >= 2 && s[0] == QLatin1String("v4") && s[1] == QLatin1String("spreadsheets")) {
        if (n == 2 && method == "POST") {
            return Route::SpreadsheetCreate;
        }
        if (n == 3 && method == "GET") {
            return Route::SpreadsheetGet;
        }
        if (n == 5 && s[3] == QLatin1String("values")) {
            if (method == "GET") {
                return Route::ValuesGet;
            }
            if (method == "PUT") {
                return Route::ValuesUpdate;
            }
            if (method == "POST" && s[4].endsWith(QLatin1String(":append"))) {
                return Route::ValuesAppend;
            }
        }
    }
    return Route::Unknown;
}

namespace {
// The query is dropped before splitting and each segment is decoded after splitting, so an encoded
// slash stays inside its segment and Sheet1%21A1 becomes Sheet1!A1. Empty segments from leading or
// doubled slashes are skipped.
QStringList decodedSegments(const QByteArray& target) {
    const auto pathPart =
        target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    QStringList segments;
    for (const auto& raw : pathPart.split('/')) {
        if (!raw.isEmpty()) {
            segments.append(QUrl::fromPercentEncoding(raw));
        }
    }
    return segments;
}
} // namespace

void FakeGoogleServer::beginRequest(Connection& connection) {
    connection.route = routeOf(connection.method, decodedSegments(connection.target));
    // The scripted failure is consumed here once per request, by the route alone, even if the
    // request would later fail the token check.
    connection.failure = takeFailure(connection.route);
    if (connection.route != Route::Upload) {
        return;
    }
    connection.uploadHead.clear();
    connection.mediaStarted = false;
    connection.tail.clear();
    connection.metadata = Json();
    connection.metadataIsJson = false;
    connection.hash.reset();
    connection.mediaBytes = 0;
    connection.uploadBroken = false;
    // The boundary runs from "boundary=" to the end of the header; when it is quoted, its first
    // and last characters are removed.
    const auto type = connection.headers.value("content-type");
    const auto at = type.indexOf("boundary=");
    connection.boundary = at < 0 ? QByteArray() : type.mid(at + 9).trimmed();
    if (connection.boundary.startsWith('"')) {
        connection.boundary = connection.boundary.mid(1, connection.boundary.size() - 2);
    }
    if (connection.boundary.isEmpty()) {
        connection.uploadBroken = true;
    }
    // Assumes the body ends exactly with the closing delimiter: boundary xyz gives an 11-byte
    // closing, so Content-Length 500 puts mediaEnd at 489.
    const QByteArray closing = "\r\n--" + connection.boundary + "--\r\n";
    connection.mediaEnd = connection.contentLength - closing.size();
}

void FakeGoogleServer::feedUpload(Connection& connection, const QByteArray& chunk) {
    if (connection.uploadBroken) {
        return;
    }
    // received has not yet been advanced for this chunk, so it is the body offset of the chunk's
    // first byte.
    auto offset = connection.received;
    auto data = chunk;
    if (!connection.mediaStarted) {
        connection.uploadHead += chunk;
        // --B CRLF headers CRLF CRLF json CRLF --B CRLF headers CRLF CRLF media...
        const QByteArray delimiter = "--" + connection.boundary + "\r\n";
        const QByteArray second = "\r\n--" + connection.boundary + "\r\n";
        const auto& head = connection.uploadHead;
        const auto firstHeadersEnd = head.indexOf("\r\n\r\n");
        const auto secondAt = head.indexOf(second);
        // Looks for the blank line ending the media headers, starting inside the second delimiter,
        // so the first part's blank line is never taken for it.
        const auto mediaHeadersEnd = secondAt < 0 ? -1 : head.indexOf("\r\n\r\n", secondAt + 2);
        if (mediaHeadersEnd < 0) {
            // A preamble over 1 MiB without complete media headers is treated as malformed instead
            // of buffered further.
            if (head.size() > 1024 * 1024) {
                connection.uploadBroken = true;
            }
            return;
        }
        // The body has to open with the first delimiter itself; any bytes before it break the
        // upload.
        if (!head.startsWith(delimiter) || firstHeadersEnd < 0) {
            connection.uploadBroken = true;
            return;
        }
        // Matched case-insensitively but literally, with one space after the colon.
        connection.metadataIsJson =
            head.left(firstHeadersEnd).toLower().contains("content-type: application/json");
        const auto json = head.mid(firstHeadersEnd + 4, secondAt - firstHeadersEnd - 4);
        // Parses without throwing; invalid JSON yields a discarded value that is not an object,
        // which handle answers with a 400.
        connection.metadata =
            Json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
        const auto mediaHeaders =
            head.mid(secondAt + second.size(), mediaHeadersEnd - secondAt - second.size());
        if (!mediaHeaders.toLower().contains("content-type: application/octet-stream")) {
            connection.uploadBroken = true;
            return;
        }
        const auto mediaStart = mediaHeadersEnd + 4;
        // Body offset where the buffered preamble began: chunks of 100 and then 200 bytes give
        // received 100 on the second call, so 100 + 200 − 300 = 0, and the media starts at
        // mediaStart.
        const auto headStartOffset = connection.received + chunk.size() - head.size();
        offset = headStartOffset + mediaStart;
        // The media's first bytes may lie in earlier chunks, so they are cut from the whole
        // buffered preamble.
        data = head.mid(mediaStart);
        connection.uploadHead.clear();
        connection.mediaStarted = true;
    }
    // Bytes before mediaEnd are hashed and the rest go to tail: with mediaEnd 489, a 100-byte
    // chunk at offset 400 hashes 89 bytes and leaves 11 for the closing delimiter. A chunk wholly
    // past mediaEnd clamps to 0.
    const auto mediaPart =
        std::max<qint64>(0, std::min<qint64>(data.size(), connection.mediaEnd - offset));
    if (mediaPart > 0) {
        connection.hash.addData(QByteArrayView(data.constData(), mediaPart));
        connection.mediaBytes += mediaPart;
    }
    connection.tail += data.mid(mediaPart);
}

// passFirst lets that many requests through before failing. A positive times counts down and
// removes the entry at zero, while times of 0 fails every later request. With passFirst 1 and
// times 2, request 1 passes, 2 and 3 fail and 4 passes.
std::optional<FakeGoogleServer::Failure> FakeGoogleServer::takeFailure(Route route) {
    const auto found = failures_.find(route);
    if (found == failures_.end()) {
        return std::nullopt;
    }
    if (found->second.passFirst > 0) {
        --found->second.passFirst;
        return std::nullopt;
    }
    auto failure = found->second;
    if (found->second.times > 0 && --found->second.times == 0) {
        failures_.erase(found);
    }
    return failure;
}

void FakeGoogleServer::finishRequest(Connection& connection) {
    // Logged before any check, so scripted failures and rejected tokens still show up in count and
    // countFilesListFor.
    LoggedRequest request;
    request.route = connection.route;
    request.method = connection.method;
    const auto question = connection.target.indexOf('?');
    request.query = QUrlQuery(
        question < 0 ? QString() : QString::fromLatin1(connection.target.mid(question + 1)));
    const auto segments = decodedSegments(connection.target);
    // Rebuilt from the decoded segments, so /drive/v3/files/ is logged as /drive/v3/files.
    request.path = QLatin1Char('/') + segments.join(QLatin1Char('/'));
    request.contentType = connection.headers.value("content-type");
    request.authorization = connection.headers.value("authorization");
    request.body = connection.body;
    requests_.push_back(request);

    // A scripted failure wins over routing and authentication: status 0 closes the socket with no
    // reply, and any other status sends the scripted error.
    if (connection.failure) {
        if (connection.failure->httpStatus == 0) {
            auto* socket = connection.socket;
            connections_.erase(socket);
            socket->abort();
            socket->deleteLater();
            return;
        }
        replyError(connection, connection.failure->httpStatus, connection.failure->message,
                   connection.failure->reason);
        return;
    }
    // The OAuth endpoints take no bearer token; every route below them needs a valid one.
    if (request.route == Route::Authorize) {
        handleAuthorize(connection, request);
        return;
    }
    if (request.route == Route::Token) {
        handleToken(connection, request);
        return;
    }
    if (!isValidToken(request.authorization)) {
        replyError(
            connection, 401,
            QStringLiteral("Request had invalid authentication credentials. Expected OAuth 2 "
                           "access token, login cookie or other valid authentication "
                           "credential."),
            QStringLiteral("authError"), QStringLiteral("UNAUTHENTICATED"));
        return;
    }
    handle(connection, request, segments);
}

// The first switch answers the Drive routes and spreadsheet creation; every other route falls
// through to a lookup of the spreadsheet named by segment 2.
void FakeGoogleServer::handle(Connection& connection, const LoggedRequest& request,
                              const QStringList& segments) {
    Json body = Json::object();
    const auto query = [&request](const char* key) {
        return request.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    switch (request.route) {
    case Route::FilesList: {
        // Needs spaces=drive, fields=files(id) and one of the two known queries.
        const auto q = query("q");
        if (query("spaces") != QLatin1String("drive") ||
            query("fields") != QLatin1String("files(id)") ||
            (q != kFolderQuery && q != kSpreadsheetQuery)) {
            replyError(connection, 400, QStringLiteral("Unexpected list query"), {});
            return;
        }
        const auto mimeType = q == kFolderQuery ? kFolderType : kSpreadsheetType;
        const auto name = q == kFolderQuery ? QStringLiteral("Vantoro Packing Videos")
                                            : QStringLiteral("Vantoro Packing Video Log");
        Json files = Json::array();
        // Lists every live match, so two folders with the same name both come back.
        for (const auto& [id, file] : files_) {
            if (file.mimeType == mimeType && file.name == name && !file.trashed) {
                files.push_back(Json::object({{"id", toStd(id)}}));
            }
        }
        reply(connection, 200, Json::object({{"files", files}}));
        return;
    }
    // Creates folders only; with folderCreateGivesId false the folder still exists but the reply
    // carries no id.
    case Route::FilesCreate: {
        if (!takeJsonBody(connection, request, body)) {
            return;
        }
        if (query("fields") != QLatin1String("id") || text(body, "mimeType") != kFolderType) {
            replyError(connection, 400, QStringLiteral("Unexpected folder create"), {});
            return;
        }
        const auto id = addDriveFile(DriveFile{{}, text(body, "name"), kFolderType});
        reply(connection, 200,
              folderCreateGivesId ? Json::object({{"id", toStd(id)}}) : Json::object());
        return;
    }
    case Route::Upload: {
        const QByteArray closing = "\r\n--" + connection.boundary + "--\r\n";
        // An exact tail means nothing follows the close and the media filled Content-Length up to
        // the delimiter.
        if (connection.uploadBroken || !connection.metadata.is_object() ||
            connection.tail != closing || query("uploadType") != QLatin1String("multipart") ||
            query("fields") != QLatin1String("id,webViewLink") ||
            !request.contentType.startsWith("multipart/related")) {
            replyError(connection, 400, QStringLiteral("Malformed multipart upload"), {});
            return;
        }
        // The metadata is parsed whatever its declared type, so a wrong declaration is reported
        // only after the structure checks pass.
        if (!connection.metadataIsJson) {
            replyInvalid(connection, QStringLiteral("Invalid JSON payload received. The metadata "
                                                    "part must be application/json."));
            return;
        }
        DriveFile file;
        file.name = text(connection.metadata, "name");
        file.description = text(connection.metadata, "description");
        file.mimeType = QStringLiteral("application/octet-stream");
        const auto parents = connection.metadata.find("parents");
        if (parents != connection.metadata.end() && parents->is_array()) {
            // Non-string parents become empty strings, which the check below rejects.
            for (const auto& parent : *parents) {
                file.parents.append(parent.is_string() ? fromStd(parent.get<std::string>())
                                                       : QString());
            }
        }
        // Without a name Drive calls it "Untitled" and without parents it lands in the root
        // folder: both are mistakes of the program, so they fail here.
        if (file.name.isEmpty() || file.parents.isEmpty() || file.parents.contains(QString())) {
            replyInvalid(connection, QStringLiteral("The upload's metadata needs a name and its "
                                                    "parent folder."));
            return;
        }
        // Each parent must be a known folder id; a spreadsheet's id or a deleted folder gives 404.
        for (const auto& parent : file.parents) {
            const auto folder = files_.find(parent);
            if (folder == files_.end() || folder->second.mimeType != kFolderType) {
                replyError(connection, 404, QStringLiteral("File not found: %1.").arg(parent),
                           QStringLiteral("notFound"));
                return;
            }
        }
        // Setting the hash and byte count is what makes the file show up in uploadedFiles.
        file.sha256Hex = connection.hash.result().toHex();
        file.sizeBytes = connection.mediaBytes;
        const auto id = addDriveFile(file);
        Json answer = Json::object();
        // uploadGivesId and uploadLink shape the reply: an empty uploadLink leaves out
        // webViewLink, and no uploadLink gives a link built from the new id.
        if (uploadGivesId) {
            answer["id"] = toStd(id);
        }
        const auto link = uploadLink.value_or(
            QStringLiteral("https://drive.google.com/file/d/%1/view?usp=drivesdk").arg(id));
        if (!link.isEmpty()) {
            answer["webViewLink"] = toStd(link);
        }
        reply(connection, 200, answer);
        return;
    }
    // Stores the request body on the file named by segment 3 and always answers with the id
    // anyoneWithLink.
    case Route::Permissions: {
        if (!takeJsonBody(connection, request, body)) {
            return;
        }
        if (text(body, "type").isEmpty() || text(body, "role").isEmpty()) {
            replyInvalid(connection, QStringLiteral("The permission type and role are required."));
            return;
        }
        const auto found = files_.find(segments.value(3));
        if (found == files_.end()) {
            replyError(connection, 404, QStringLiteral("File not found"),
                       QStringLiteral("notFound"));
            return;
        }
        found->second.permissions.push_back(body);
        reply(connection, 200, Json::object({{"id", "anyoneWithLink"}}));
        return;
    }
    case Route::FilesDelete: {
        // Erases only the Drive entry; a null Json reply sends 204 with an empty body.
        if (files_.erase(segments.value(3)) == 0) {
            replyError(connection, 404, QStringLiteral("File not found"),
                       QStringLiteral("notFound"));
            return;
        }
        reply(connection, 204, Json());
        return;
    }
    case Route::About:
        if (query("fields") != kAboutFields) {
            replyError(connection, 400, QStringLiteral("Unexpected about fields"), {});
            return;
        }
        reply(connection, 200, aboutReply);
        return;
    // The title comes from properties.title and a blank one is refused; the new spreadsheet has
    // one tab, Sheet1, and no header.
    case Route::SpreadsheetCreate: {
        if (!takeJsonBody(connection, request, body)) {
            return;
        }
        const auto title =
            body.contains("properties") ? text(body["properties"], "title") : QString();
        if (title.trimmed().isEmpty()) {
            replyInvalid(connection, QStringLiteral("Invalid spreadsheet: a title is required."));
            return;
        }
        const auto id = addSpreadsheet(
            Json::parse(R"([{"properties":{"title":"Sheet1","index":0}}])"), std::nullopt, title);
        reply(connection, 200,
              spreadsheetCreateGivesId ? Json::object({{"spreadsheetId", toStd(id)}})
                                       : Json::object());
        return;
    }
    default:
        break;
    }
    // Sheets routes on one spreadsheet.
    const auto found = spreadsheets_.find(segments.value(2));
    if (request.route == Route::Unknown || found == spreadsheets_.end()) {
        replyError(connection, 404, QStringLiteral("Requested entity was not found."),
                   QStringLiteral("notFound"));
        return;
    }
    auto& sheet = found->second;
    // Segment 4 was already percent-decoded by decodedSegments.
    auto range = segments.value(4);
    switch (request.route) {
    // Returns the tabs exactly as stored, including any title blanks left by renameTab or
    // addSpreadsheet.
    case Route::SpreadsheetGet:
        if (query("fields") != QLatin1String("sheets(properties(title,index))")) {
            replyError(connection, 400, QStringLiteral("Unexpected fields"), {});
            return;
        }
        reply(connection, 200, Json::object({{"sheets", sheet.tabs}}));
        return;
    case Route::ValuesGet: {
        if (!checkRange(connection, sheet, range)) {
            return;
        }
        Json answer = Json::object({{"range", toStd(range)}});
        // Without a stored header the reply has no values key at all.
        if (sheet.header) {
            answer["values"] = Json::array({*sheet.header});
        }
        reply(connection, 200, answer);
        return;
    }
    case Route::ValuesUpdate:
        // The body is checked before the range, so a wrong Content-Type is reported ahead of a bad
        // range.
        if (!takeJsonBody(connection, request, body) || !checkRange(connection, sheet, range)) {
            return;
        }
        if (query("valueInputOption") != QLatin1String("USER_ENTERED") ||
            !body.contains("values")) {
            replyError(connection, 400, QStringLiteral("Unexpected update"), {});
            return;
        }
        // Only the first row of values is kept as the header, and each range written is recorded
        // in headerRanges.
        sheet.header = body["values"][0];
        sheet.headerRanges.append(range);
        reply(connection, 200, Json::object({{"updatedRows", 1}}));
        return;
    case Route::ValuesAppend:
        // Sheet1!A1:J1:append becomes Sheet1!A1:J1 before the range check and the appendRanges
        // record.
        range.chop(7); // ":append"
        if (!takeJsonBody(connection, request, body) || !checkRange(connection, sheet, range)) {
            return;
        }
        if (query("valueInputOption") != QLatin1String("USER_ENTERED") ||
            !body.contains("values")) {
            replyError(connection, 400, QStringLiteral("Unexpected append"), {});
            return;
        }
        sheet.rows.push_back(body["values"][0]);
        sheet.appendRanges.append(range);
        reply(connection, 200, Json::object({{"updates", Json::object({{"updatedRows", 1}})}}));
        return;
    default:
        replyError(connection, 404, QStringLiteral("Not found"), QStringLiteral("notFound"));
        return;
    }
}

void FakeGoogleServer::reply(Connection& connection, int status, const Json& body) {
    // A null body gives Content-Length 0; the connection stays open for further requests.
    const auto payload = body.is_null() ? QByteArray() : dumpCompact(body).toUtf8();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhraseOf(status) +
                      "\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                      QByteArray::number(payload.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    connection.socket->write(head + payload);
}

// Builds {"error":{"code","message","errors":[{"message","reason"}],"status"}}, adding errors only
// with a reason and status only with a status word.
void FakeGoogleServer::replyError(Connection& connection, int status, const QString& message,
                                  const QString& reason, const QString& statusWord) {
    Json error = Json::object({{"code", status}, {"message", toStd(message)}});
    if (!reason.isEmpty()) {
        error["errors"] =
            Json::array({Json::object({{"message", toStd(message)}, {"reason", toStd(reason)}})});
    }
    if (!statusWord.isEmpty()) {
        error["status"] = toStd(statusWord);
    }
    reply(connection, status, Json::object({{"error", error}}));
}

void FakeGoogleServer::replyInvalid(Connection& connection, const QString& message) {
    replyError(connection, 400, message, QStringLiteral("badRequest"),
               QStringLiteral("INVALID_ARGUMENT"));
}

// The prefix check is case-insensitive, so "application/json; charset=UTF-8" passes. On false an
// error reply has already been sent; arrays and invalid JSON are both refused as not objects.
bool FakeGoogleServer::takeJsonBody(Connection& connection, const LoggedRequest& request,
                                    Json& body) {
    if (!request.contentType.toLower().startsWith("application/json")) {
        replyInvalid(connection,
                     QStringLiteral("Invalid JSON payload received. Content-Type \"%1\" is not "
                                    "application/json.")
                         .arg(QString::fromLatin1(request.contentType)));
        return false;
    }
    body = Json::parse(request.body.constData(), request.body.constData() + request.body.size(),
                       nullptr, false);
    if (!body.is_object()) {
        replyInvalid(connection, QStringLiteral("Invalid JSON payload received."));
        return false;
    }
    return true;
}

namespace {

// The tab a range names: 'It''s'!A1, Sheet1!A1:J1 or a bare tab title; none when malformed.
std::optional<QString> tabOfRange(const QString& range) {
    // Accepts only A1 or A1:J1 in upper case after the "!"; whole-column ranges such as A:A are
    // refused.
    static const QRegularExpression cells(QStringLiteral("^[A-Z]+[0-9]+(:[A-Z]+[0-9]+)?$"));
    QString title;
    QString rest;
    // A doubled quote inside a quoted title stands for one quote: 'It''s'!A1 gives title It's and
    // rest !A1. A title that is never closed gives none.
    if (range.startsWith(QLatin1Char('\''))) {
        qsizetype i = 1;
        bool closed = false;
        while (i < range.size()) {
            if (range[i] == QLatin1Char('\'')) {
                if (i + 1 < range.size() && range[i + 1] == QLatin1Char('\'')) {
                    title += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                closed = true;
                ++i;
                break;
            }
            title += range[i++];
        }
        if (!closed) {
            return std::nullopt;
        }
        rest = range.mid(i);
    } else {
        // An unquoted title runs to the first "!" and may not hold a space or quote; such titles
        // must be quoted.
        const auto bang = range.indexOf(QLatin1Char('!'));
        title = bang < 0 ? range : range.left(bang);
        rest = bang < 0 ? QString() : range.mid(bang);
        if (title.contains(QLatin1Char(' ')) || title.contains(QLatin1Char('\''))) {
            return std::nullopt;
        }
    }
    // The rest is either empty, for a bare title, or "!" followed by a cell reference.
    if (!rest.isEmpty() &&
        (!rest.startsWith(QLatin1Char('!')) || !cells.match(rest.mid(1)).hasMatch())) {
        return std::nullopt;
    }
    return title;
}

} // namespace

// The range must name an existing tab, compared with the stored title trimmed, so a tab stored as
// " Log " matches Log!A1. Anything else is answered 400 "Unable to parse range".
bool FakeGoogleServer::checkRange(Connection& connection, const Spreadsheet& sheet,
                                  const QString& range) {
    const auto title = tabOfRange(range);
    if (title) {
        for (const auto& tab : sheet.tabs) {
            // Sheets keeps a tab's title without surrounding blanks.
            if (tab.contains("properties") &&
                text(tab["properties"], "title").trimmed() == *title) {
                return true;
            }
        }
    }
    replyInvalid(connection, QStringLiteral("Unable to parse range: ") + range);
    return false;
}

// extraHeaders are written verbatim and must end with CRLF; with an empty content type no
// Content-Type line is sent, as for the bodiless 302.
void FakeGoogleServer::replyRaw(Connection& connection, int status, const QByteArray& extraHeaders,
                                const QByteArray& contentType, const QByteArray& payload) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhraseOf(status) +
                      "\r\n" + extraHeaders;
    if (!contentType.isEmpty()) {
        head += "Content-Type: " + contentType + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(payload.size()) +
            "\r\nConnection: keep-alive\r\n\r\n";
    connection.socket->write(head + payload);
}

// Reads the body as a URL-encoded form through QUrlQuery.
QString FakeGoogleServer::formField(const LoggedRequest& request, const QString& name) {
    const QUrlQuery form(QString::fromLatin1(request.body));
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

void FakeGoogleServer::handleAuthorize(Connection& connection, const LoggedRequest& request) {
    const auto value = [&request](const char* key) {
        return request.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    // Stored for handleToken, which requires the same redirect URI and a verifier matching this
    // challenge.
    lastRedirectUri_ = value("redirect_uri");
    lastCodeChallenge_ = value("code_challenge");
    const auto state = value("state");
    const auto encoded = [](const QString& text) { return QUrl::toPercentEncoding(text); };
    QByteArray location = lastRedirectUri_.toUtf8();
    // Grant returns code and state; Deny returns access_denied; ForeignState appends "x" to the
    // state; NoCode omits the code; OtherPath sends the browser to /favicon.ico with no query.
    switch (authorizeAnswer) {
    case AuthorizeAnswer::Grant:
        location += "?code=" + encoded(authorizationCode) + "&state=" + encoded(state);
        break;
    case AuthorizeAnswer::Deny:
        location += "?error=access_denied&state=" + encoded(state);
        break;
    case AuthorizeAnswer::ForeignState:
        location += "?code=" + encoded(authorizationCode) + "&state=" + encoded(state + "x");
        break;
    case AuthorizeAnswer::NoCode:
        location += "?state=" + encoded(state);
        break;
    case AuthorizeAnswer::OtherPath:
        location += "/favicon.ico";
        break;
    }
    replyRaw(connection, 302, "Location: " + location + "\r\n", {}, {});
}

// OAuth-style errors are flat {"error","error_description"} objects and always use 400.
void FakeGoogleServer::replyTokenError(Connection& connection, const QString& error,
                                       const QString& description) {
    const Json body =
        Json::object({{"error", toStd(error)}, {"error_description", toStd(description)}});
    replyRaw(connection, 400, {}, "application/json; charset=utf-8", dumpCompact(body).toUtf8());
}

void FakeGoogleServer::handleToken(Connection& connection, const LoggedRequest& request) {
    // The fields are read only from a body declared as a form: under any other declaration
    // (JSON included) Google does not take a form apart.
    if (!request.contentType.toLower().startsWith("application/x-www-form-urlencoded")) {
        replyTokenError(connection, QStringLiteral("invalid_request"),
                        QStringLiteral("Invalid request body: Content-Type \"%1\" is not "
                                       "application/x-www-form-urlencoded.")
                            .arg(QString::fromLatin1(request.contentType)));
        return;
    }
    const auto field = [&request](const char* name) {
        return formField(request, QString::fromLatin1(name));
    };
    // Client id and secret must match exactly before any grant type is looked at.
    if (field("client_id") != clientId || field("client_secret") != clientSecret) {
        replyTokenError(connection, QStringLiteral("invalid_client"),
                        QStringLiteral("The OAuth client was not found."));
        return;
    }
    const auto grant = field("grant_type");
    if (grant == QLatin1String("authorization_code")) {
        // A one-shot override answers the next code exchange with its status and body, whatever
        // the code or verifier, then clears itself.
        if (nextExchangeAnswer) {
            const auto [status, body] = *nextExchangeAnswer;
            nextExchangeAnswer.reset();
            replyRaw(connection, status, {}, "application/json; charset=utf-8", body);
            return;
        }
        // The verifier's SHA-256 in unpadded base64url must equal the stored challenge; the code
        // and redirect_uri must also match, and an empty challenge, meaning no authorize was seen,
        // fails.
        const auto challenge = QString::fromLatin1(
            QCryptographicHash::hash(field("code_verifier").toLatin1(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (field("code") != authorizationCode || field("redirect_uri") != lastRedirectUri_ ||
            lastCodeChallenge_.isEmpty() || challenge != lastCodeChallenge_) {
            replyTokenError(connection, QStringLiteral("invalid_grant"),
                            QStringLiteral("Bad Request"));
            return;
        }
        // The new token replaces accessToken; older tokens stay valid until their own expiry.
        accessToken = issueAccessToken(accessTokenLifetimeSeconds);
        Json body = Json::object({{"access_token", toStd(accessToken)},
                                  {"expires_in", accessTokenLifetimeSeconds},
                                  {"refresh_token", toStd(refreshToken)},
                                  {"scope", "https://www.googleapis.com/auth/spreadsheets "
                                            "https://www.googleapis.com/auth/drive.file"},
                                  {"token_type", "Bearer"}});
        // Each name in exchangeOmits is removed from the answer, so the client's handling of
        // missing fields can be tried.
        for (const auto& omitted : exchangeOmits) {
            body.erase(toStd(omitted));
        }
        replyRaw(connection, 200, {}, "application/json; charset=utf-8",
                 dumpCompact(body).toUtf8());
        return;
    }
    if (grant == QLatin1String("refresh_token")) {
        // A revoked or unknown refresh token is refused; a successful refresh returns no
        // refresh_token and only the drive.file scope.
        if (refreshTokenRevoked || field("refresh_token") != refreshToken) {
            replyTokenError(connection, QStringLiteral("invalid_grant"),
                            QStringLiteral("Token has been expired or revoked."));
            return;
        }
        accessToken = issueAccessToken(accessTokenLifetimeSeconds);
        const Json body = Json::object({{"access_token", toStd(accessToken)},
                                        {"expires_in", accessTokenLifetimeSeconds},
                                        {"scope", "https://www.googleapis.com/auth/drive.file"},
                                        {"token_type", "Bearer"}});
        replyRaw(connection, 200, {}, "application/json; charset=utf-8",
                 dumpCompact(body).toUtf8());
        return;
    }
    // Any other grant_type, including none, is unsupported.
    replyTokenError(connection, QStringLiteral("unsupported_grant_type"),
                    QStringLiteral("Invalid grant_type"));
}
