/*
 * Uploads a recording's video to a fixed Drive folder, makes it readable by link, and appends a
 * row about it to a log spreadsheet; it also reads account info and deletes files. A Drive client
 * and a Sheets client share one network manager and one token source. attachAuthorizedClient and
 * close replace or drop both clients and advance session_. Coroutines compare session_ before
 * storing the cached spreadsheet target, so a result from an earlier sign-in never lands in a
 * later one. An upload runs folder lookup, multipart upload, permission and row append, and
 * removes the uploaded file when a step after the upload fails.
 */
#include "features/sync/data/google_drive_service.h"

#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/time/stored_time.h"
#include "features/sync/data/google_api_error.h"
#include "features/sync/data/google_authorized_client.h"
#include "features/sync/data/google_rest_client.h"
#include "features/sync/data/progress_file_device.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace {

const QString kFolderMimeType = QStringLiteral("application/vnd.google-apps.folder");
// Drive search queries matching exact name and type and excluding trashed items; callers take only
// the first match.
const QString kFolderQuery =
    QStringLiteral("name = 'Vantoro Packing Videos' and mimeType = "
                   "'application/vnd.google-apps.folder' and trashed = false");
const QString kSpreadsheetQuery =
    QStringLiteral("name = 'Vantoro Packing Video Log' and mimeType = "
                   "'application/vnd.google-apps.spreadsheet' and trashed = false");
// Asks the about endpoint for just the user and quota fields that currentAccountInfo reads.
const QString kAboutFields =
    QStringLiteral("user(displayName,emailAddress,photoLink,permissionId),"
                   "storageQuota(limit,usage,usageInDrive,usageInDriveTrash)");

// Ten header cells, matching the ten values of sheetRowValues and the A1:J1 range checked in
// _ensureSpreadsheetHeader.
const std::array<QString, 10> kHeaderTexts = {
    QStringLiteral("วันที่และเวลา"), QStringLiteral("ตำแหน่งไฟล์ในเครื่อง"),
    QStringLiteral("URL วิดีโอ"),   QStringLiteral("ขนาดไฟล์ (bytes)"),
    QStringLiteral("เลข Order"),  QStringLiteral("เลข Tracking"),
    QStringLiteral("ชื่อร้าน"),      QStringLiteral("หมายเลขเครื่อง"),
    QStringLiteral("น้ำหนัก"),      QStringLiteral("รับคืนสินค้า"),
};

using Query = std::vector<std::pair<QString, QString>>;

// Each key and value is percent-encoded before joining, so a value holding "&", "=" or spaces,
// such as a Drive query, stays one parameter. Pairs keep their given order.
QUrl withQuery(QUrl url, const Query& items) {
    QByteArray encoded;
    for (const auto& [key, value] : items) {
        if (!encoded.isEmpty()) {
            encoded += '&';
        }
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

// One path segment: a "/", "?", "#" or "%" coming from Google's replies must not reshape the URL.
QString segment(const QString& text) {
    // Only letters, digits and - . _ ~ stay as they are, so "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Members that may be missing or of another type read as empty text.
QString textMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return {};
    }
    return fromStd(it->get<std::string>());
}

// Reads a number that may arrive either as a decimal string or as a JSON integer. Floats, booleans
// and missing members give nullopt. A string passes through unchecked; _parseInt64 validates it
// later.
std::optional<QString> numberText(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return fromStd(it->get<std::string>());
    }
    if (it->is_number_integer()) {
        return QString::number(it->get<std::int64_t>());
    }
    return std::nullopt;
}

// Hands back a static null for a missing member or a non-object, so lookups can be chained without
// checking each level; the reference stays valid for the whole run.
const Json& memberOrNull(const Json& object, const char* key) {
    static const Json null;
    if (!object.is_object()) {
        return null;
    }
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// Empty text when the list is missing or empty, or when its first entry has no string id; callers
// read that as nothing found.
QString firstListedId(const Json& reply) {
    const auto& files = memberOrNull(reply, "files");
    if (!files.is_array() || files.empty()) {
        return {};
    }
    return textMember(files.front(), "id");
}

// A leading =, +, - or @ is what a spreadsheet takes as a formula; textCell quotes such text.
bool startsLikeFormula(const QString& text) {
    return !text.isEmpty() &&
           (text.front() == QLatin1Char('=') || text.front() == QLatin1Char('+') ||
            text.front() == QLatin1Char('-') || text.front() == QLatin1Char('@'));
}

enum class CellSource { Typed = 1, System };

// Sheets reads USER_ENTERED cells as if typed: a leading apostrophe keeps text as written (no
// formula, no number that drops leading zeros or digits) and is not shown.
Json textCell(const QString& text, CellSource source) {
    // Empty text stays an empty cell instead of becoming a lone apostrophe.
    if (text.isEmpty()) {
        return Json(std::string());
    }
    // Typed text is always quoted; system text only when it looks like a formula or already starts
    // with an apostrophe. A typed order 00123 becomes '00123 and keeps its zeros. A system path =x
    // becomes '=x, while a plain path goes in unchanged.
    if (source == CellSource::Typed || startsLikeFormula(text) ||
        text.front() == QLatin1Char('\'')) {
        return Json(toStd(QLatin1Char('\'') + text));
    }
    return Json(toStd(text));
}

// Lists only ids of files in the user's Drive space that match the query.
QUrl filesListUrlOf(const QUrl& filesUrl, const QString& query) {
    return withQuery(filesUrl, {{QStringLiteral("q"), query},
                                {QStringLiteral("spaces"), QStringLiteral("drive")},
                                {QStringLiteral("fields"), QStringLiteral("files(id)")}});
}

// Sheets' answer to a range naming a tab that is not there; a spreadsheet that is gone is 404.
bool isGoneTarget(const GoogleApiError& error) {
    return error.httpStatus() == 404 ||
           (error.httpStatus() == 400 &&
            error.message().startsWith(QLatin1String("Unable to parse range")));
}

// Only a link that parses strictly, uses https and names a host passes. An empty or relative link
// fails, and the built viewer link is used instead.
bool isHttpsLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

GoogleDriveService::GoogleDriveService(GoogleEndpoints endpoints, AppLogger* logger,
                                       GoogleSignInOptions signInOptions)
    : endpoints_(std::move(endpoints))
    , logger_(logger)
    , signInOptions_(std::move(signInOptions)) {}

GoogleDriveService::~GoogleDriveService() = default;

// Each attach starts a new session. The counter moves on, the previous authorized client is
// closed, and the cached spreadsheet is dropped because it may belong to another account. A null
// source leaves the service signed out.
void GoogleDriveService::attachAuthorizedClient(
    std::shared_ptr<GoogleAccessTokenSource> tokenSource) {
    ++session_;
    if (authorizedClient_) {
        authorizedClient_->close();
        authorizedClient_.reset();
    }
    spreadsheet_.reset();
    if (!tokenSource) {
        drive_.reset();
        sheets_.reset();
        return;
    }
    // Both clients share one token source, so a single renewal serves Drive and Sheets requests
    // alike.
    drive_ = std::make_shared<GoogleRestClient>(&network_, tokenSource);
    sheets_ = std::make_shared<GoogleRestClient>(&network_, std::move(tokenSource));
}

// Same reset as attaching a null source. Coroutines started earlier then see a changed session_
// and do not store their spreadsheet result.
void GoogleDriveService::close() {
    ++session_;
    if (authorizedClient_) {
        authorizedClient_->close();
        authorizedClient_.reset();
    }
    drive_.reset();
    sheets_.reset();
    spreadsheet_.reset();
}

bool GoogleDriveService::isSignedIn() const {
    // Both clients are always set and reset together here, so either one alone would suffice for
    // this check.
    return drive_ && sheets_;
}

// Returned by shared pointer, so a running coroutine keeps its client even if close or a new
// sign-in resets the member meanwhile.
std::shared_ptr<GoogleRestClient> GoogleDriveService::_requireDrive() const {
    if (!drive_) {
        throw StateError(notSignedInMessage);
    }
    return drive_;
}

std::shared_ptr<GoogleRestClient> GoogleDriveService::_requireSheets() const {
    if (!sheets_) {
        throw StateError(notSignedInMessage);
    }
    return sheets_;
}

// A relative path such as drive/v3/files is joined after the last "/" of apiBase's path. One
// starting with "/", such as /upload/drive/v3/files, replaces apiBase's path entirely.
QUrl GoogleDriveService::driveUrl(const QString& encodedPath) const {
    return endpoints_.apiBase.resolved(QUrl(encodedPath, QUrl::StrictMode));
}

QUrl GoogleDriveService::sheetsUrl(const QString& encodedPath) const {
    return endpoints_.sheetsBase.resolved(QUrl(encodedPath, QUrl::StrictMode));
}

QUrl GoogleDriveService::filesListUrl(const QString& query) const {
    return filesListUrlOf(driveUrl(QStringLiteral("drive/v3/files")), query);
}

QString GoogleDriveService::viewerLink(const QString& fileId) const {
    // With file id abc the path becomes /file/d/abc/view on driveViewerBase's host; the leading
    // slash replaces any path the base has.
    return endpoints_.driveViewerBase
        .resolved(QUrl(QStringLiteral("/file/d/") + segment(fileId) + QStringLiteral("/view"),
                       QUrl::StrictMode))
        .toString(QUrl::FullyEncoded);
}

QString uploadFileOf(const Recording& recording) {
    // The original video goes up unless the recording is marked compressed and has a compressed
    // path.
    if (recording.compressionStatus != CompressionStatusWords::compressed ||
        !recording.compressedPath) {
        return recording.localPath;
    }
    // A copy made before copies were checked against their video may be the larger file: the
    // smaller one goes up (the video when both are alike).
    const QFileInfo copy(*recording.compressedPath);
    const QFileInfo video(recording.localPath);
    // If either file is not a regular file, the compressed path is chosen; uploadRecording then
    // rejects it when it is missing.
    if (copy.isFile() && video.isFile() && copy.size() >= video.size()) {
        return recording.localPath;
    }
    return *recording.compressedPath;
}

QCoro::Task<GoogleDriveUploadResult>
GoogleDriveService::uploadRecording(Recording recording, QString shopName, QString stationName,
                                    ProgressCallback onProgress) {
    // Checked before any file access, so a signed-out call fails with the not-signed-in error at
    // once.
    const auto drive = _requireDrive();
    const auto path = uploadFileOf(recording);
    // Only a regular file: a pipe would never end and a folder cannot be sent.
    if (!QFileInfo(path).isFile()) {
        throw FileSystemError(QStringLiteral("ไม่พบไฟล์วิดีโอสำหรับอัปโหลด"), path);
    }

    // The folder is looked up, or created, on every upload; its id is not cached.
    const auto folderId = co_await _getOrCreateFolder(drive);

    Json metadata = Json::object();
    metadata["name"] = toStd(recording.fileName);
    metadata["parents"] = Json::array({toStd(folderId)});
    // The description ties the Drive file to the recording's uuid.
    metadata["description"] = toStd(QStringLiteral("Vantoro:") + recording.uuid);

    // The length is the opened file's: a copy that takes the path meanwhile changes neither.
    auto media = std::make_unique<ProgressFileDevice>(path, -1, onProgress);
    if (!media->open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("อ่านไฟล์วิดีโอไม่ได้: ") + media->errorString(), path);
    }
    // Read from the opened device and used later for the size column of the sheet row.
    const std::int64_t lengthBytes = media->size();
    const auto uploadUrl =
        withQuery(driveUrl(QStringLiteral("/upload/drive/v3/files")),
                  {{QStringLiteral("uploadType"), QStringLiteral("multipart")},
                   {QStringLiteral("fields"), QStringLiteral("id,webViewLink")}});
    // The device moves into the REST client, which owns it from here.
    const auto reply = co_await drive->uploadMultipart(uploadUrl, metadata, std::move(media));

    const auto fileId = textMember(reply, "id");
    // Without an id the later steps have no file to address, so the upload fails here.
    if (fileId.isEmpty()) {
        throw AppError(QStringLiteral("Google Drive ไม่ส่งรหัสไฟล์กลับมา"));
    }
    // The link is opened and shared later: only an https one from the reply is taken.
    const auto replyLink = textMember(reply, "webViewLink");
    const auto link = isHttpsLink(replyLink) ? replyLink : viewerLink(fileId);

    // From here the file lies in Drive: if a later step fails it is removed again, so that no
    // untracked (possibly public) copy stays and a retry does not leave a duplicate.
    std::exception_ptr failure;
    // The inner try swallows only Google's refusal of the public permission. A connection error
    // there, or any error from the row append, reaches the outer catch, and the upload is removed.
    try {
        try {
            Json permission = Json::object();
            permission["type"] = "anyone";
            permission["role"] = "reader";
            const auto permissionUrl = driveUrl(QStringLiteral("drive/v3/files/") +
                                                segment(fileId) + QStringLiteral("/permissions"));
            co_await drive->send(HttpMethod::Post, permissionUrl, permission);
        } catch (const GoogleApiError&) {
            // Refused by Google: the upload stands with a link that only people with access open.
        }
        co_await _appendSheetRow(recording, path, shopName, stationName, lengthBytes, link);
    } catch (...) {
        failure = std::current_exception();
    }
    // The delete runs after the handler because co_await is not allowed inside a catch block. Its
    // own errors are only logged, so the original failure is the one rethrown.
    if (failure) {
        co_await deleteUploadedCopy(drive, fileId);
        std::rethrow_exception(failure);
    }

    // Reported only once sharing and the sheet row are done.
    if (onProgress) {
        onProgress(1.0);
    }
    // The same link fills both link fields of the result.
    co_return GoogleDriveUploadResult{fileId, link, link};
}

QCoro::Task<> GoogleDriveService::deleteUploadedCopy(std::shared_ptr<GoogleRestClient> drive,
                                                     QString fileId) {
    // Cleanup after a failed upload: any error here, including one from a sign-out meanwhile, is
    // logged when a logger is set and never thrown, so the caller's original failure wins.
    try {
        const auto deleteUrl = driveUrl(QStringLiteral("drive/v3/files/") + segment(fileId));
        co_await drive->send(HttpMethod::Delete, deleteUrl, std::nullopt);
    } catch (...) {
        if (logger_) {
            logger_->error(QStringLiteral("Removing an upload whose later steps failed"),
                           std::current_exception());
        }
    }
}

QCoro::Task<> GoogleDriveService::deleteDriveFile(QString fileId) {
    const auto drive = _requireDrive();
    // Refused before any request is built; the signed-in check comes first.
    if (fileId.isEmpty()) {
        throw StateError(QStringLiteral("No Drive file id to delete"));
    }
    // A 404 counts as success; any other status, and any error that is not a Google API error,
    // still reaches the caller.
    try {
        const auto deleteUrl = driveUrl(QStringLiteral("drive/v3/files/") + segment(fileId));
        co_await drive->send(HttpMethod::Delete, deleteUrl, std::nullopt);
    } catch (const GoogleApiError& error) {
        // Already gone (removed by hand in Drive): the wanted end state holds.
        if (error.httpStatus() != 404) {
            throw;
        }
    }
}

// Missing or odd fields never fail the call: each text falls back to empty and each quota number
// to nullopt.
QCoro::Task<GoogleDriveAccountInfo> GoogleDriveService::currentAccountInfo() {
    const auto drive = _requireDrive();
    const auto aboutUrl = withQuery(driveUrl(QStringLiteral("drive/v3/about")),
                                    {{QStringLiteral("fields"), kAboutFields}});
    const auto reply = co_await drive->send(HttpMethod::Get, aboutUrl, std::nullopt);
    const auto& user = memberOrNull(reply, "user");
    const auto email = textMember(user, "emailAddress").trimmed();
    const auto name = textMember(user, "displayName").trimmed();
    const auto photo = textMember(user, "photoLink").trimmed();
    const auto permissionId = textMember(user, "permissionId").trimmed();
    const auto& quota = memberOrNull(reply, "storageQuota");

    GoogleDriveAccountInfo info;
    // The key prefers the lowercased email, so the same account gives one key whatever the case.
    // Next comes the permission id with a google: prefix, then a fixed placeholder.
    if (!email.isEmpty()) {
        info.accountKey = email.toLower();
    } else if (!permissionId.isEmpty()) {
        info.accountKey = QStringLiteral("google:") + permissionId;
    } else {
        info.accountKey = QStringLiteral("google-drive-account");
    }
    info.displayName = name.isEmpty() ? QStringLiteral("Google Account") : name;
    if (!photo.isEmpty()) {
        info.photoUrl = photo;
    }
    // A quota number that is missing, fractional or not a number gives nullopt, for example a
    // reply with no limit member.
    info.storageUsage = _parseInt64(numberText(quota, "usage"));
    info.storageLimit = _parseInt64(numberText(quota, "limit"));
    info.trashUsage = _parseInt64(numberText(quota, "usageInDriveTrash"));
    co_return info;
}

QCoro::Task<QString>
GoogleDriveService::_getOrCreateFolder(std::shared_ptr<GoogleRestClient> drive) {
    // The first folder of that name is used and any others are ignored. With none, a new one is
    // made with no parent set.
    const auto listUrl = filesListUrl(kFolderQuery);
    const auto listed = co_await drive->send(HttpMethod::Get, listUrl, std::nullopt);
    const auto existing = firstListedId(listed);
    if (!existing.isEmpty()) {
        co_return existing;
    }
    Json folder = Json::object();
    folder["name"] = toStd(folderName);
    folder["mimeType"] = toStd(kFolderMimeType);
    const auto createUrl = withQuery(driveUrl(QStringLiteral("drive/v3/files")),
                                     {{QStringLiteral("fields"), QStringLiteral("id")}});
    const auto created = co_await drive->send(HttpMethod::Post, createUrl, folder);
    const auto id = textMember(created, "id");
    if (id.isEmpty()) {
        throw AppError(QStringLiteral("สร้างโฟลเดอร์ Google Drive ไม่สำเร็จ"));
    }
    co_return id;
}

QCoro::Task<QString> GoogleDriveService::_getOrCreateSpreadsheet() {
    // A cached target is returned without any request.
    if (spreadsheet_) {
        const auto id = spreadsheet_->id;
        co_return id;
    }
    // Read before awaiting: after a sign-out or new sign-in meanwhile, the result is still
    // returned but not kept.
    const auto session = session_;
    const auto target = co_await prepareSpreadsheet();
    if (session == session_) {
        spreadsheet_ = target;
    }
    co_return target.id;
}

QCoro::Task<GoogleDriveService::SpreadsheetTarget> GoogleDriveService::prepareSpreadsheet() {
    // Both clients are required up front, so a signed-out call fails before any request. The
    // spreadsheet is found by name through Drive or created through Sheets.
    const auto drive = _requireDrive();
    const auto sheets = _requireSheets();
    const auto listUrl = filesListUrl(kSpreadsheetQuery);
    const auto listed = co_await drive->send(HttpMethod::Get, listUrl, std::nullopt);
    auto id = firstListedId(listed);
    if (id.isEmpty()) {
        Json body = Json::object();
        body["properties"] = Json::object({{"title", toStd(spreadsheetName)}});
        const auto createUrl = sheetsUrl(QStringLiteral("v4/spreadsheets"));
        const auto created = co_await sheets->send(HttpMethod::Post, createUrl, body);
        id = textMember(created, "spreadsheetId");
        if (id.isEmpty()) {
            throw AppError(QStringLiteral("สร้าง Google Sheet ไม่สำเร็จ"));
        }
    }
    // Runs for a found spreadsheet and for a newly created one alike; the header is written only
    // when row 1 is empty.
    const auto title = co_await _resolveWorksheetTitle(sheets, id);
    co_await _ensureSpreadsheetHeader(sheets, id, title);
    co_return SpreadsheetTarget{id, title};
}

QCoro::Task<QString>
GoogleDriveService::_resolveWorksheetTitle(std::shared_ptr<GoogleRestClient> sheets,
                                           QString spreadsheetId) {
    const auto getUrl =
        withQuery(sheetsUrl(QStringLiteral("v4/spreadsheets/") + segment(spreadsheetId)),
                  {{QStringLiteral("fields"), QStringLiteral("sheets(properties(title,index))")}});
    const auto reply = co_await sheets->send(HttpMethod::Get, getUrl, std::nullopt);
    const auto& tabs = memberOrNull(reply, "sheets");
    if (!tabs.is_array() || tabs.empty()) {
        throw AppError(QStringLiteral("Google Sheet ไม่มีแท็บสำหรับบันทึกข้อมูล"));
    }
    // The tab with the lowest index; a missing index counts as 0 and ties keep the listed order.
    const Json* first = nullptr;
    std::int64_t firstIndex = 0;
    for (const auto& tab : tabs) {
        const auto& properties = memberOrNull(tab, "properties");
        const auto& index = memberOrNull(properties, "index");
        const std::int64_t value = index.is_number_integer() ? index.get<std::int64_t>() : 0;
        if (first == nullptr || value < firstIndex) {
            first = &tab;
            firstIndex = value;
        }
    }
    // first is not null here because the array was checked to be non-empty.
    const auto title = textMember(memberOrNull(*first, "properties"), "title").trimmed();
    if (title.isEmpty()) {
        throw AppError(QStringLiteral("ไม่สามารถอ่านชื่อแท็บ Google Sheet ได้"));
    }
    co_return title;
}

QCoro::Task<> GoogleDriveService::_ensureSpreadsheetHeader(std::shared_ptr<GoogleRestClient> sheets,
                                                           QString spreadsheetId,
                                                           QString worksheetTitle) {
    // Row 1 across columns A to J, the width of the ten header texts.
    const auto range = a1Range(worksheetTitle, QStringLiteral("A1:J1"));
    const auto valuesPath = QStringLiteral("v4/spreadsheets/") + segment(spreadsheetId) +
                            QStringLiteral("/values/") + segment(range);
    const auto getUrl = sheetsUrl(valuesPath);
    const auto reply = co_await sheets->send(HttpMethod::Get, getUrl, std::nullopt);
    const auto& rows = memberOrNull(reply, "values");
    // Any non-empty first row counts as a header, even a partial or different one, so existing
    // content in row 1 is never overwritten.
    if (rows.is_array() && !rows.empty() && rows.front().is_array() && !rows.front().empty()) {
        co_return;
    }
    Json header = Json::array();
    for (const auto& text : kHeaderTexts) {
        header.push_back(toStd(text));
    }
    Json body = Json::object();
    body["values"] = Json::array({header});
    const auto updateUrl =
        withQuery(sheetsUrl(valuesPath),
                  {{QStringLiteral("valueInputOption"), QStringLiteral("USER_ENTERED")}});
    // PUT to the same range writes the header into A1:J1.
    co_await sheets->send(HttpMethod::Put, updateUrl, body);
}

QCoro::Task<> GoogleDriveService::_appendSheetRow(Recording recording, QString uploadedPath,
                                                  QString shopName, QString stationName,
                                                  std::int64_t lengthBytes, QString link) {
    const auto session = session_;
    // A cached target is used as it is; otherwise one is prepared afresh and not cached until the
    // append succeeds.
    std::optional<SpreadsheetTarget> target = spreadsheet_;
    if (!target) {
        target = co_await prepareSpreadsheet();
    }
    // Fetched after preparing, so a sign-out during that await fails here with the not-signed-in
    // error.
    const auto sheets = _requireSheets();
    Json rows = Json::array();
    rows.push_back(
        sheetRowValues(recording, uploadedPath, shopName, stationName, lengthBytes, link));
    Json body = Json::object();
    body["values"] = std::move(rows);
    // Appending at A1 of the tab lets Sheets place the row after the table it finds there.
    const auto appendUrl = withQuery(
        sheetsUrl(
            QStringLiteral("v4/spreadsheets/") + segment(target->id) + QStringLiteral("/values/") +
            segment(a1Range(target->title, QStringLiteral("A1"))) + QStringLiteral(":append")),
        {{QStringLiteral("valueInputOption"), QStringLiteral("USER_ENTERED")}});
    std::exception_ptr failure;
    try {
        co_await sheets->send(HttpMethod::Post, appendUrl, body);
    } catch (const GoogleApiError& error) {
        // The spreadsheet was deleted or its tab renamed: the next upload finds or makes it again
        // instead of failing against it until the program starts anew.
        if (isGoneTarget(error) && session == session_ && spreadsheet_ &&
            spreadsheet_->id == target->id && spreadsheet_->title == target->title) {
            spreadsheet_.reset();
        }
        failure = std::current_exception();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Remembered only once a row really landed there, and only for the session that found it.
    if (!spreadsheet_ && session == session_) {
        spreadsheet_ = target;
    }
}

// Ten values in header order: time, uploaded path, link, size, order, tracking, shop, station,
// weight, and a fixed text for whether the product was returned. A missing order number becomes an
// empty cell.
Json GoogleDriveService::sheetRowValues(const Recording& recording, const QString& uploadedPath,
                                        const QString& shopName, const QString& stationName,
                                        std::int64_t lengthBytes, const QString& link) {
    Json row = Json::array();
    // The time text goes in unquoted, so Sheets reads it as if typed.
    row.push_back(toStd(toStoredTimeText(recording.finishedAt)));
    row.push_back(textCell(uploadedPath, CellSource::System));
    row.push_back(textCell(link, CellSource::System));
    // The size is a JSON number, so the cell holds a number and not text.
    row.push_back(lengthBytes);
    row.push_back(textCell(recording.orderNumber.value_or(QString()), CellSource::Typed));
    row.push_back(textCell(recording.trackingNumber, CellSource::Typed));
    row.push_back(textCell(shopName, CellSource::Typed));
    row.push_back(textCell(stationName, CellSource::Typed));
    row.push_back(textCell(weightText(recording), CellSource::System));
    row.push_back(
        toStd(recording.isReturnedProduct ? QStringLiteral("ใช่") : QStringLiteral("ไม่ใช่")));
    return row;
}

// No weight gives an empty cell; otherwise value and unit, with kg when the unit is missing or
// empty. 2.5 with no unit gives "2.5 kg", and 100000 with unit g gives "100000.0 g".
QString GoogleDriveService::weightText(const Recording& recording) {
    if (!recording.weightValue) {
        return {};
    }
    const double value = *recording.weightValue;
    // The shortest digits that read back as the same number, always in plain decimal: the
    // general form would write 100000 as "1e+05".
    auto number = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Infinity and NaN get no ".0" suffix.
    if (std::isfinite(value) && !number.contains(QLatin1Char('.'))) {
        number += QStringLiteral(".0");
    }
    const auto unit = recording.weightUnit.value_or(QString());
    return number + QLatin1Char(' ') + (unit.isEmpty() ? QStringLiteral("kg") : unit);
}

// Quotes the tab title for an A1 reference, doubling inner apostrophes: title Day's Log with cells
// A1 gives 'Day''s Log'!A1.
QString GoogleDriveService::a1Range(const QString& worksheetTitle, const QString& cells) {
    auto quoted = worksheetTitle;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QStringLiteral("'!") + cells;
}

// Accepts only a whole base-10 number after trimming; "12.5", empty text or a value beyond 64 bits
// gives nullopt.
std::optional<std::int64_t> GoogleDriveService::_parseInt64(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const auto value = text->trimmed().toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}
