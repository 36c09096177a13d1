/*
 * Tests the Google Drive service against a local fake Google server. Each test gets a fresh
 * server, a new service whose Drive and Sheets endpoints both point at that server, and a sign-in
 * with the server's token. Most tests run uploadRecording through the helper wrappers, then
 * inspect what the fake recorded (uploaded files, permissions, spreadsheets, header and append
 * ranges, raw requests) to check the upload, share and log-row sequence and how a failure at each
 * step is cleaned up. Other tests call the static row, weight and range formatters directly, or
 * send raw HTTP requests to show that the fake refuses malformed calls. main runs this suite and
 * then the sign-in suite and returns the sum of their failures.
 */
#include "core/errors/app_error.h"
#include "features/sync/data/google_api_error.h"
#include "features/sync/data/google_drive_service.h"
#include "support/fake_google_server.h"
#include "support/file_digest.h"
#include "support/fixed_token_source.h"
#include "support/test_support.h"

#include "drive_fixture_texts.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using Route = FakeGoogleServer::Route;

namespace {

// Fills path with sizeBytes random bytes in 64 KiB blocks and returns the path. For example, 3 MiB
// + 17 bytes gives 48 full blocks and then a 17-byte write. A size of zero skips the loop and
// leaves an empty file.
QString writeRandomFile(const QString& path, qint64 sizeBytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Uninitialized skips zero-filling, because every byte is overwritten before each write.
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < sizeBytes; written += block.size()) {
        for (auto& byte : block) {
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        // std::min cuts the last write so the file ends at exactly sizeBytes rather than at a
        // block multiple.
        file.write(block.constData(), std::min<qint64>(block.size(), sizeBytes - written));
    }
    return path;
}

// Builds a completed recording with pending sync and fixed ids, times and weight, so tests can
// predict the upload name, the description (a prefix plus the uuid) and every row cell.
Recording makeRecording(const QString& path) {
    Recording recording;
    recording.uuid = QStringLiteral("5f0c3e1a-0000-4000-8000-000000000001");
    recording.trackingNumber = QStringLiteral("TH0123456789");
    recording.orderNumber = QStringLiteral("ORD-1");
    recording.fileName = QStringLiteral("TH0123456789_20250304_150607.mp4");
    recording.localPath = path;
    recording.startedAt = QDateTime(QDate(2025, 3, 4), QTime(15, 5, 0));
    // The milliseconds here appear in column A as .123, which shows the time is written with
    // milliseconds.
    recording.finishedAt = QDateTime(QDate(2025, 3, 4), QTime(15, 6, 7, 123));
    recording.recordingStatus = RecordingStatusWords::completed;
    recording.syncStatus = SyncStatusWords::pending;
    recording.weightValue = 2.0;
    recording.weightUnit = QStringLiteral("kg");
    return recording;
}

// at() throws if the column is missing and get throws if the cell is not a string, so numeric
// cells such as column D must be read with get<qint64> instead.
QString cell(const Json& row, int column) {
    return fromStd(row.at(column).get<std::string>());
}

// Same as above for an object member, used on the error object of a reply.
QString cell(const Json& object, const char* key) {
    return fromStd(object.at(key).get<std::string>());
}

// Drive's multipart upload: the metadata part, then a few bytes of media.
QByteArray multipartBody(const char* metadata, const QByteArray& metadataType) {
    // Uses boundary b to match the multipart/related; boundary=b content type in the refusal
    // table. The caller chooses the metadata part's content type so that one row can send it as
    // plain text.
    return "--b\r\nContent-Type: " + metadataType + "\r\n\r\n" + QByteArray(metadata) +
           "\r\n--b\r\nContent-Type: application/octet-stream\r\n\r\nmedia bytes\r\n--b--\r\n";
}

} // namespace

// Each slot runs between init and cleanup, so every test and every data row starts with a fresh
// server, service and temporary directory.
class TestGoogleDriveService : public QObject {
    Q_OBJECT

private:
    // Fake server that records requests, files and spreadsheets, and can be told to fail chosen
    // routes.
    std::unique_ptr<FakeGoogleServer> server_;
    std::unique_ptr<GoogleDriveService> service_;
    // Holds the generated video files; it is removed in cleanup.
    std::unique_ptr<QTemporaryDir> dir_;

    // Attaches a token source that always returns the server's current access token. The fake
    // checks each request's bearer against it. init calls this, and so do tests that start a new
    // session after close.
    void signIn() {
        service_->attachAuthorizedClient(std::make_shared<FixedTokenSource>(server_->accessToken));
    }
    QString file(const QString& name, qint64 sizeBytes) {
        return writeRandomFile(dir_->filePath(name), sizeBytes);
    }
    // Uses fixed shop and station names, which appear in columns G and H. When fractions is given,
    // every progress value is appended so tests can check their order and the final 1.0.
    GoogleDriveUploadResult upload(const Recording& recording,
                                   std::vector<double>* fractions = nullptr) {
        return await(service_->uploadRecording(recording, QStringLiteral("ร้านทดสอบ"),
                                               QStringLiteral("Station 1"), [fractions](double f) {
                                                   if (fractions) {
                                                       fractions->push_back(f);
                                                   }
                                               }));
    }
    // Uses no progress callback and returns the exception the upload ended with. It is null if the
    // upload succeeded, so callers verify it before inspecting it.
    std::exception_ptr uploadFailure(const Recording& recording) {
        return failureOf(
            service_->uploadRecording(recording, QStringLiteral("Shop"), QStringLiteral("S1"), {}));
    }
    // Precondition: at least one spreadsheet exists in the fake. The tests that call this have
    // already caused one to be created or seeded.
    const FakeGoogleServer::Spreadsheet& onlySpreadsheet() {
        return server_->spreadsheets().begin()->second;
    }

private slots:
    void init() {
        server_ = std::make_unique<FakeGoogleServer>();
        // listen must succeed before baseUrl is read, because the endpoints are built from it.
        QVERIFY(server_->listen());
        GoogleEndpoints endpoints;
        // Both bases point at one server, so the fake answers Drive and Sheets calls alike.
        endpoints.apiBase = server_->baseUrl();
        endpoints.sheetsBase = server_->baseUrl();
        service_ = std::make_unique<GoogleDriveService>(endpoints);
        dir_ = std::make_unique<QTemporaryDir>();
        signIn();
    }
    void cleanup() {
        // Resets the service first, then the server it points at, then the directory holding the
        // test files.
        service_.reset();
        server_.reset();
        dir_.reset();
    }

    // Covers the full successful path: stream, share, log. It checks the bytes by hash, the
    // metadata, the single public permission, the links, the progress, the header write, the row
    // cells, and that the token never appears outside the Authorization header.
    void uploadStreamsTheFileSharesItAndLogsTheRow() {
        // 3 MiB + 17 is not a multiple of 64 KiB, so the generator's short final write is used,
        // and the file is large enough that more than two progress values are expected.
        const auto path = file(QStringLiteral("video.mp4"), 3 * 1024 * 1024 + 17);
        auto recording = makeRecording(path);
        std::vector<double> fractions;
        const auto result = upload(recording, &fractions);

        const auto uploaded = server_->uploadedFiles();
        QCOMPARE(uploaded.size(), 1u);
        const auto& sent = uploaded.front();
        QCOMPARE(QString::fromLatin1(sent.sha256Hex), sha256HexOf(path));
        QCOMPARE(sent.sizeBytes, QFileInfo(path).size());
        QCOMPARE(sent.name, recording.fileName);
        QCOMPARE(sent.description, QStringLiteral("Vantoro:") + recording.uuid);
        QCOMPARE(sent.parents.size(), 1);
        // The single parent must be the folder the service found or created, looked up by id in
        // the fake's file map.
        QCOMPARE(server_->files().at(sent.parents.front()).name,
                 QStringLiteral("Vantoro Packing Videos"));
        QCOMPARE(sent.permissions.size(), 1u);
        // Exactly one permission is sent, and its compact JSON must equal kJson0.
        QCOMPARE(dumpCompact(sent.permissions.front()), QString::fromUtf8(kJson0));

        // The result's id is the one the fake assigned, and shareUrl repeats webViewLink.
        QCOMPARE(result.fileId, sent.id);
        QCOMPARE(
            result.webViewLink,
            QStringLiteral("https://drive.google.com/file/d/%1/view?usp=drivesdk").arg(sent.id));
        QCOMPARE(result.shareUrl, result.webViewLink);

        // Progress values never decrease and end at exactly 1.0.
        QVERIFY(fractions.size() > 2);
        QVERIFY(std::is_sorted(fractions.begin(), fractions.end()));
        QCOMPARE(fractions.back(), 1.0);

        const auto& sheet = onlySpreadsheet();
        // The header is written once, to A1:J1 of the tab Sheet1. Rows are appended from A1, so
        // Sheets places each row after the last filled one.
        QCOMPARE(sheet.headerRanges, QStringList{QStringLiteral("'Sheet1'!A1:J1")});
        QCOMPARE(dumpCompact(*sheet.header), QString::fromUtf8(kJson1));
        QCOMPARE(sheet.appendRanges, QStringList{QStringLiteral("'Sheet1'!A1")});
        QCOMPARE(sheet.rows.size(), 1u);
        const auto& row = sheet.rows.front();
        QCOMPARE(row.size(), 10u);
        QCOMPARE(cell(row, 0), QStringLiteral("2025-03-04T15:06:07.123"));
        QCOMPARE(cell(row, 1), path);
        QCOMPARE(cell(row, 2), result.webViewLink);
        // Column D is the byte size stored as a JSON integer rather than text.
        QVERIFY(row.at(3).is_number_integer());
        QCOMPARE(row.at(3).get<qint64>(), QFileInfo(path).size());
        // Columns E to H start with an apostrophe, so Sheets keeps them as text (see rowCells for
        // leading zeros and formula-like values).
        QCOMPARE(cell(row, 4), QStringLiteral("'ORD-1"));
        QCOMPARE(cell(row, 5), QStringLiteral("'TH0123456789"));
        QCOMPARE(cell(row, 6), QStringLiteral("'ร้านทดสอบ"));
        QCOMPARE(cell(row, 7), QStringLiteral("'Station 1"));
        QCOMPARE(cell(row, 8), QStringLiteral("2.0 kg"));
        QCOMPARE(cell(row, 9), QStringLiteral("ไม่ใช่"));

        // No request carries the token anywhere but in its header.
        for (const auto& request : server_->requests()) {
            // Every request, including the search, create, append and permission requests, carries
            // the bearer token in its header.
            QCOMPARE(request.authorization, "Bearer " + server_->accessToken.toUtf8());
            QVERIFY(!request.query.toString().contains(server_->accessToken));
            QVERIFY(!request.body.contains(server_->accessToken.toUtf8()));
        }
        // An upload request is known to exist, because one uploaded file was recorded above.
        const auto uploadRequest =
            std::find_if(server_->requests().begin(), server_->requests().end(),
                         [](const auto& r) { return r.route == Route::Upload; });
        // The media is sent as one multipart/related request, not as a separate metadata call.
        QVERIFY(uploadRequest->contentType.startsWith("multipart/related"));
    }

    // The compressed copy is sent only when the status is compressed, a compressed path is set and
    // the copy is strictly smaller than the 200,000-byte video. A copy of 460,000 or exactly
    // 200,000 bytes loses to the original.
    void uploadChoosesTheFile_data() {
        QTest::addColumn<QString>("compressionStatus");
        QTest::addColumn<bool>("hasCompressedPath");
        QTest::addColumn<int>("copyBytes");
        QTest::addColumn<bool>("sendsCopy");
        QTest::newRow("compressed copy")
            << CompressionStatusWords::compressed << true << 50'000 << true;
        QTest::newRow("compressed without a path")
            << CompressionStatusWords::compressed << false << 50'000 << false;
        QTest::newRow("copy not finished")
            << CompressionStatusWords::compressing << true << 50'000 << false;
        QTest::newRow("not compressed") << CompressionStatusWords::none << false << 50'000 << false;
        // Copies made before they were checked against their video: the smaller file goes up.
        QTest::newRow("copy larger than the video")
            << CompressionStatusWords::compressed << true << 460'000 << false;
        QTest::newRow("copy as large as the video")
            << CompressionStatusWords::compressed << true << 200'000 << false;
    }
    // Whichever file is chosen, the Drive name stays the recording's fileName, while columns B and
    // D report the path and size of the file actually sent.
    void uploadChoosesTheFile() {
        QFETCH(QString, compressionStatus);
        QFETCH(bool, hasCompressedPath);
        QFETCH(int, copyBytes);
        QFETCH(bool, sendsCopy);
        const auto video = file(QStringLiteral("video.mp4"), 200'000);
        // The copy is written in every row, even when no compressed path is set, so only the
        // recording's fields decide which file goes up.
        const auto copy = file(QStringLiteral("video.compressed.mp4"), copyBytes);
        auto recording = makeRecording(video);
        recording.compressionStatus = compressionStatus;
        if (hasCompressedPath) {
            recording.compressedPath = copy;
        }
        upload(recording);
        const auto sent = server_->uploadedFiles().front();
        QCOMPARE(QString::fromLatin1(sent.sha256Hex), sha256HexOf(sendsCopy ? copy : video));
        QCOMPARE(sent.name, recording.fileName);
        QCOMPARE(cell(onlySpreadsheet().rows.front(), 1), sendsCopy ? copy : video);
        QCOMPARE(onlySpreadsheet().rows.front().at(3).get<qint64>(),
                 QFileInfo(sendsCopy ? copy : video).size());
    }

    void missingFileFailsBeforeAnyRequest_data() {
        QTest::addColumn<bool>("folderInstead");
        QTest::newRow("missing") << false;
        QTest::newRow("a folder") << true;
    }
    // Both a missing path and a directory fail with a FileSystemError that carries the path, and
    // no request reaches the server, so the check runs before any folder lookup or sign-in use.
    void missingFileFailsBeforeAnyRequest() {
        QFETCH(bool, folderInstead);
        const auto path = folderInstead ? dir_->path() : dir_->filePath(QStringLiteral("gone.mp4"));
        const auto failure = uploadFailure(makeRecording(path));
        QVERIFY(failure);
        // An exception of any other type is not caught here and escapes the slot, which fails the
        // test.
        try {
            std::rethrow_exception(failure);
        } catch (const FileSystemError& error) {
            QCOMPARE(error.message(), QStringLiteral("ไม่พบไฟล์วิดีโอสำหรับอัปโหลด"));
            QCOMPARE(error.path(), path);
        }
        QVERIFY(server_->requests().empty());
    }

    void signedOutFailsEveryRequest_data() {
        QTest::addColumn<int>("operation");
        QTest::newRow("upload") << 0;
        QTest::newRow("delete") << 1;
        QTest::newRow("account") << 2;
    }
    // After close, upload, delete and account info all fail with the same bad-state text before
    // sending anything. operation picks one of the three calls per data row.
    void signedOutFailsEveryRequest() {
        QFETCH(int, operation);
        service_->close();
        QVERIFY(!service_->isSignedIn());
        const auto path = file(QStringLiteral("video.mp4"), 1000);
        std::exception_ptr failure;
        if (operation == 0) {
            failure = uploadFailure(makeRecording(path));
        } else if (operation == 1) {
            failure = failureOf(service_->deleteDriveFile(QStringLiteral("file-1")));
        } else {
            failure = failureOf(service_->currentAccountInfo());
        }
        // errorText yields the text of the stored exception, here the bad-state prefix followed by
        // the service's message.
        QCOMPARE(errorText(failure), QStringLiteral("Bad state: กรุณาเข้าสู่ระบบ Google ก่อนอัปโหลด"));
        QVERIFY(server_->requests().empty());
    }

    // A status of 0 means the fake drops the connection instead of answering. expectedText is what
    // the error must contain: usually the status code, but the standard phrase for 507 and the
    // reason for the quota case.
    void failedUploadLeavesNoFile_data() {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("server error") << 500 << QString() << QStringLiteral("500");
        QTest::newRow("unavailable") << 503 << QString() << QStringLiteral("503");
        QTest::newRow("insufficient storage")
            << 507 << QString() << QStringLiteral("Insufficient Storage");
        QTest::newRow("rate limited")
            << 429 << QStringLiteral("rateLimitExceeded") << QStringLiteral("429");
        QTest::newRow("quota full") << 403 << QStringLiteral("storageQuotaExceeded")
                                    << QStringLiteral("storageQuotaExceeded");
        QTest::newRow("expired token") << 401 << QString() << QStringLiteral("401");
        QTest::newRow("connection dropped mid-upload")
            << 0 << QString() << QStringLiteral("ClientException");
    }
    void failedUploadLeavesNoFile() {
        QFETCH(int, httpStatus);
        QFETCH(QString, reason);
        QFETCH(QString, expectedText);
        // A 2 MiB file, large enough that the failure comes mid-upload for the dropped-connection
        // row.
        const auto path = file(QStringLiteral("video.mp4"), 2 * 1024 * 1024);
        if (httpStatus == 0) {
            // The -1 count is also used where the comment below says a failure happens every time,
            // so retries meet the same failure.
            server_->failOn(Route::Upload, FakeGoogleServer::dropConnection(-1));
        } else {
            server_->failOn(Route::Upload, FakeGoogleServer::status(httpStatus, reason, {}, -1));
        }
        const auto failure = uploadFailure(makeRecording(path));
        QVERIFY(failure);
        const auto text = errorText(failure);
        QVERIFY2(text.contains(expectedText), qPrintable(text));
        // The fake's token text must never leak into the error message.
        QVERIFY(!text.contains(QStringLiteral("fake-access-token")));
        QVERIFY(server_->uploadedFiles().empty());
        // The spreadsheet may be prepared before the upload, but a failed upload never logs a row.
        QVERIFY(server_->spreadsheets().empty() || onlySpreadsheet().rows.empty());
    }

    // Each row fails one step that runs after the media is uploaded: sharing, the spreadsheet
    // search, the tab read, the header read or write, or the append.
    void failedLaterStepDeletesTheUploadAndForgetsTheSheet_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<int>("httpStatus");
        QTest::newRow("permission connection dropped") << int(Route::Permissions) << 0;
        QTest::newRow("sheet search fails") << int(Route::FilesList) << 500;
        QTest::newRow("tabs unreadable") << int(Route::SpreadsheetGet) << 503;
        QTest::newRow("header read fails") << int(Route::ValuesGet) << 500;
        QTest::newRow("header write fails") << int(Route::ValuesUpdate) << 500;
        QTest::newRow("append rate limited") << int(Route::ValuesAppend) << 429;
        QTest::newRow("append server error") << int(Route::ValuesAppend) << 500;
        QTest::newRow("append connection dropped") << int(Route::ValuesAppend) << 0;
    }
    // After the failure, the uploaded file is deleted by exactly one FilesDelete and the
    // spreadsheet is not remembered. Two more uploads then cost only one extra spreadsheet search,
    // which shows the first of them remembered it.
    void failedLaterStepDeletesTheUploadAndForgetsTheSheet() {
        QFETCH(int, route);
        QFETCH(int, httpStatus);
        const auto path = file(QStringLiteral("video.mp4"), 300'000);
        // A dropped connection every time: the network layer may send a request again once.
        auto cue = httpStatus == 0 ? FakeGoogleServer::dropConnection(-1)
                                   : FakeGoogleServer::status(httpStatus, {}, {}, 1);
        // The first list is the folder's; the spreadsheet's comes after the upload.
        cue.passFirst = Route(route) == Route::FilesList ? 1 : 0;
        // Other status rows use a count of 1, so the failure hits once and then that route works
        // again.
        server_->failOn(Route(route), cue);
        const auto failure = uploadFailure(makeRecording(path));
        QVERIFY(failure);
        QVERIFY(!errorText(failure).contains(server_->accessToken));
        QVERIFY(server_->uploadedFiles().empty());
        // One delete, for the file uploaded before the failing step; uploadedFiles is then empty
        // again.
        QCOMPARE(server_->count(Route::FilesDelete), 1);

        // The next upload prepares the spreadsheet again and then remembers it.
        server_->clearFailures();
        // Counting from this point isolates the searches made by the two uploads below.
        const auto listsBefore =
            server_->countFilesListFor(QStringLiteral("application/vnd.google-apps.spreadsheet"));
        upload(makeRecording(path));
        upload(makeRecording(path));
        QCOMPARE(
            server_->countFilesListFor(QStringLiteral("application/vnd.google-apps.spreadsheet")),
            listsBefore + 1);
        QCOMPARE(server_->uploadedFiles().size(), 2u);
        std::size_t rows = 0;
        for (const auto& [id, sheet] : server_->spreadsheets()) {
            rows += sheet.rows.size();
        }
        // Two rows in total across all spreadsheets, whichever one each row went to.
        QCOMPARE(rows, 2u);
    }

    // The shop deletes the log spreadsheet or renames its tab: the upload that meets it fails
    // (its copy is removed again), and the next one finds or makes the spreadsheet anew. Another
    // failure of the append keeps what was found.
    void goneSpreadsheetIsForgotten_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("spreadsheet deleted") << "deleted"
                                             << "404" << true;
        QTest::newRow("tab renamed") << "renamed"
                                     << "Unable to parse range: 'Sheet1'!A1" << true;
        QTest::newRow("server error") << "error"
                                      << "500" << false;
    }
    // Deleted: the append gets 404, and the next upload searches again and creates a new
    // spreadsheet holding only the two later rows. Renamed: the append to Sheet1 fails to parse,
    // and the next upload searches again, finds the same spreadsheet and appends to the new tab
    // title, giving three rows. A 500 keeps the remembered spreadsheet, with no new search.
    void goneSpreadsheetIsForgotten() {
        QFETCH(QString, change);
        QFETCH(QString, expectedText);
        QFETCH(bool, forgotten);
        const QString sheetType = QStringLiteral("application/vnd.google-apps.spreadsheet");
        const auto path = file(QStringLiteral("video.mp4"), 1000);
        // Prepared as the sign-in does, then one row: remembered.
        const auto first = await(service_->_getOrCreateSpreadsheet());
        upload(makeRecording(path));
        // One search: the upload reused the id prepared just before it.
        QCOMPARE(server_->countFilesListFor(sheetType), 1);

        if (change == QLatin1String("deleted")) {
            server_->removeDriveFile(first);
        } else if (change == QLatin1String("renamed")) {
            server_->renameTab(first, 0, QStringLiteral("Log 2025"));
        } else {
            server_->failOn(Route::ValuesAppend, FakeGoogleServer::status(500));
        }
        const auto text = errorText(uploadFailure(makeRecording(path)));
        QVERIFY2(text.contains(expectedText), qPrintable(text));
        // Still one file: the failed upload's copy was deleted again.
        QCOMPARE(server_->uploadedFiles().size(), 1u);

        upload(makeRecording(path));
        upload(makeRecording(path));
        QCOMPARE(server_->countFilesListFor(sheetType), forgotten ? 2 : 1);
        QCOMPARE(server_->uploadedFiles().size(), 3u);
        // After a deletion the fake holds only the new spreadsheet, so exactly one remains in
        // every row.
        QCOMPARE(server_->spreadsheets().size(), 1u);
        const auto& sheet = onlySpreadsheet();
        QCOMPARE(sheet.id == first, change != QLatin1String("deleted"));
        QCOMPARE(sheet.rows.size(), change == QLatin1String("deleted") ? 2u : 3u);
        QCOMPARE(sheet.appendRanges.back(), change == QLatin1String("renamed")
                                                ? QStringLiteral("'Log 2025'!A1")
                                                : QStringLiteral("'Sheet1'!A1"));
    }

    // The fake refuses what Google refuses, so that a wrong content type, title, range, upload
    // metadata or a stale token fails a test rather than passing unseen.
    void fakeRefusesWhatGoogleRefuses_data() {
        // An empty message means only the status is checked. The path and body may contain
        // {folder}, {sheet} and {file}, which the test replaces with seeded ids.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token"); // current, expired, all expired, unknown
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // part of Google's error message
        const QByteArray json = "application/json; charset=UTF-8";
        const QByteArray plain = "text/plain; charset=UTF-8";
        const QByteArray related = "multipart/related; boundary=b";
        const QString files = QStringLiteral("/drive/v3/files?fields=id");
        const QString append = QStringLiteral(
            "/v4/spreadsheets/{sheet}/values/%1:append?valueInputOption=USER_ENTERED");
        const QString upload =
            QStringLiteral("/upload/drive/v3/files?uploadType=multipart&fields=id,webViewLink");
        const QString current = QStringLiteral("current");
        const QString parse = QStringLiteral("Unable to parse range: ");
        // Drive and Sheets accept bodies only as JSON. The same body sent as text/plain gets 400
        // with Invalid JSON payload.
        QTest::newRow("folder as JSON") << QByteArray("POST") << files << json
                                        << QByteArray(kFolderBody) << current << 200 << QString();
        QTest::newRow("folder as text")
            << QByteArray("POST") << files << plain << QByteArray(kFolderBody) << current << 400
            << QStringLiteral("Invalid JSON payload");
        QTest::newRow("permission as text")
            << QByteArray("POST") << QStringLiteral("/drive/v3/files/{file}/permissions") << plain
            << QByteArray(kPermissionBody) << current << 400
            << QStringLiteral("Invalid JSON payload");
        QTest::newRow("spreadsheet with title")
            << QByteArray("POST") << QStringLiteral("/v4/spreadsheets") << json
            << QByteArray(kSpreadsheetBody) << current << 200 << QString();
        // A spreadsheet title that is missing or blank is refused, and the message names the
        // title.
        QTest::newRow("spreadsheet without title")
            << QByteArray("POST") << QStringLiteral("/v4/spreadsheets") << json
            << QByteArray(kSpreadsheetWithoutTitle) << current << 400 << QStringLiteral("title");
        QTest::newRow("spreadsheet with a blank title")
            << QByteArray("POST") << QStringLiteral("/v4/spreadsheets") << json
            << QByteArray(kSpreadsheetBlankTitle) << current << 400 << QStringLiteral("title");
        QTest::newRow("row appended to the tab")
            << QByteArray("POST") << append.arg(QStringLiteral("'Sheet1'!A1")) << json
            << QByteArray(kRowBody) << current << 200 << QString();
        QTest::newRow("row as text")
            << QByteArray("POST") << append.arg(QStringLiteral("'Sheet1'!A1")) << plain
            << QByteArray(kRowBody) << current << 400 << QStringLiteral("Invalid JSON payload");
        // A range on a tab that does not exist, or with an unclosed quote, gets 400 with Unable to
        // parse range.
        QTest::newRow("row for a tab not there")
            << QByteArray("POST") << append.arg(QStringLiteral("'Sheet2'!A1")) << json
            << QByteArray(kRowBody) << current << 400 << parse + QStringLiteral("'Sheet2'!A1");
        QTest::newRow("row for an unclosed quote")
            << QByteArray("POST") << append.arg(QStringLiteral("'Sheet1!A1")) << json
            << QByteArray(kRowBody) << current << 400 << parse;
        QTest::newRow("header of a tab not there")
            << QByteArray("GET") << QStringLiteral("/v4/spreadsheets/{sheet}/values/'Sheet2'!A1:J1")
            << QByteArray() << QByteArray() << current << 400 << parse;
        // An upload needs JSON metadata with a name and an existing parent. A parent id that was
        // never seeded gets 404.
        QTest::newRow("upload") << QByteArray("POST") << upload << related
                                << multipartBody(kUploadMetadata, json) << current << 200
                                << QString();
        QTest::newRow("upload without name")
            << QByteArray("POST") << upload << related << multipartBody(kUploadWithoutName, json)
            << current << 400 << QStringLiteral("name");
        QTest::newRow("upload without parents")
            << QByteArray("POST") << upload << related << multipartBody(kUploadWithoutParents, json)
            << current << 400 << QStringLiteral("parent");
        QTest::newRow("upload into a folder not there")
            << QByteArray("POST") << upload << related
            << multipartBody(kUploadIntoMissingFolder, json) << current << 404
            << QStringLiteral("File not found");
        QTest::newRow("upload metadata as text")
            << QByteArray("POST") << upload << related << multipartBody(kUploadMetadata, plain)
            << current << 400 << QStringLiteral("Invalid JSON payload");
        // Token rows: the current token passes, while one issued already expired, the current one
        // after every token has been expired, and one never issued all get 401.
        QTest::newRow("token in time")
            << QByteArray("GET") << QString::fromLatin1(kAboutPath) << QByteArray() << QByteArray()
            << current << 200 << QString();
        QTest::newRow("token expired")
            << QByteArray("GET") << QString::fromLatin1(kAboutPath) << QByteArray() << QByteArray()
            << QStringLiteral("expired") << 401 << QStringLiteral("invalid authentication");
        QTest::newRow("every token expired")
            << QByteArray("GET") << QString::fromLatin1(kAboutPath) << QByteArray() << QByteArray()
            << QStringLiteral("all expired") << 401 << QStringLiteral("invalid authentication");
        QTest::newRow("token never given")
            << QByteArray("GET") << QString::fromLatin1(kAboutPath) << QByteArray() << QByteArray()
            << QStringLiteral("unknown") << 401 << QStringLiteral("invalid authentication");
    }
    // Seeds a folder, a one-tab spreadsheet and a plain file so the placeholders resolve to real
    // ids. It then sends the request raw through QNetworkAccessManager, bypassing the service, so
    // only the fake's checks are exercised.
    void fakeRefusesWhatGoogleRefuses() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, message);
        const auto folderId =
            server_->addDriveFile({{},
                                   QStringLiteral("Vantoro Packing Videos"),
                                   QStringLiteral("application/vnd.google-apps.folder")});
        const auto sheetId = server_->addSpreadsheet(parseJson(QString::fromUtf8(kOneTab)));
        const auto fileId = server_->addDriveFile(
            {{}, QStringLiteral("v.mp4"), QStringLiteral("application/octet-stream")});
        // Replaces each placeholder in the path with its seeded id; paths without placeholders are
        // left unchanged.
        path.replace(QStringLiteral("{folder}"), folderId)
            .replace(QStringLiteral("{sheet}"), sheetId)
            .replace(QStringLiteral("{file}"), fileId);
        // Only the upload metadata holds {folder}. The file-missing parent stays as it is, so that
        // row meets a parent the fake does not know.
        body.replace("{folder}", folderId.toUtf8());
        QString bearer = server_->accessToken;
        if (token == QLatin1String("expired")) {
            // The fake issues this token already expired, as the -1 argument is used for the
            // expired row.
            bearer = server_->issueAccessToken(-1);
        } else if (token == QLatin1String("all expired")) {
            // The bearer stays the server's current token, but the fake now rejects it along with
            // every other issued token.
            server_->expireAccessTokens();
        } else if (token == QLatin1String("unknown")) {
            bearer = QStringLiteral("ya29.not-given-here");
        }

        QNetworkAccessManager network;
        QNetworkRequest request(server_->baseUrl().resolved(QUrl(path)));
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        if (!contentType.isEmpty()) {
            request.setRawHeader("Content-Type", contentType);
        }
        // The unique_ptr owns the reply. qWaitFor runs the event loop for up to 10 seconds until
        // the reply finishes.
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
        QVERIFY(QTest::qWaitFor([&reply] { return reply->isFinished(); }, 10'000));
        const auto replyBody = reply->readAll();
        // The status is checked in every row; for failures the message is looked for in the
        // error.message field of the reply's JSON.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        if (!message.isEmpty()) {
            const auto error = parseJson(QString::fromUtf8(replyBody));
            QVERIFY2(cell(error.at("error"), "message").contains(message), replyBody.constData());
        }
    }

    // A 403 on sharing does not fail the upload: the file stays without a permission and its row
    // is still logged. This differs from a dropped permission connection, which deletes the
    // upload.
    void refusedPermissionStillUploads() {
        server_->failOn(Route::Permissions,
                        FakeGoogleServer::status(403, QStringLiteral("forbidden")));
        const auto result = upload(makeRecording(file(QStringLiteral("video.mp4"), 1000)));
        QCOMPARE(server_->uploadedFiles().size(), 1u);
        QCOMPARE(server_->uploadedFiles().front().id, result.fileId);
        QVERIFY(server_->uploadedFiles().front().permissions.empty());
        QCOMPARE(onlySpreadsheet().rows.size(), 1u);
    }

    void uploadReplyShapes_data() {
        QTest::addColumn<bool>("givesId");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected"); // link, or the error text
        QTest::newRow("no id") << false << QString()
                               << QStringLiteral("Google Drive ไม่ส่งรหัสไฟล์กลับมา");
        QTest::newRow("no link") << true << QString()
                                 << QStringLiteral("https://drive.google.com/file/d/%1/view");
        QTest::newRow("link not https")
            << true << QStringLiteral("javascript:alert(1)")
            << QStringLiteral("https://drive.google.com/file/d/%1/view");
    }
    // Without an id the upload fails with the service's message. Without a link, or with one that
    // is not https, the link is built from the file id, and the logged row in column C uses that
    // same link.
    void uploadReplyShapes() {
        QFETCH(bool, givesId);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        server_->uploadGivesId = givesId;
        server_->uploadLink = link;
        const auto recording = makeRecording(file(QStringLiteral("video.mp4"), 1000));
        // With no id there is no result to read, so the test ends after checking the error.
        if (!givesId) {
            QCOMPARE(errorText(uploadFailure(recording)), expected);
            return;
        }
        const auto result = upload(recording);
        QCOMPARE(result.webViewLink, expected.arg(result.fileId));
        QCOMPARE(cell(onlySpreadsheet().rows.front(), 2), result.webViewLink);
    }

    // When the folder-create reply has no id, the upload fails with the folder message and no
    // media is sent.
    void folderCreatedWithoutIdFails() {
        server_->folderCreateGivesId = false;
        const auto failure = uploadFailure(makeRecording(file(QStringLiteral("v.mp4"), 10)));
        QCOMPARE(errorText(failure), QStringLiteral("สร้างโฟลเดอร์ Google Drive ไม่สำเร็จ"));
        QVERIFY(server_->uploadedFiles().empty());
    }

    // An empty tabs string seeds nothing, so the service must create the spreadsheet, and the fake
    // answers that create without an id. The other rows seed a spreadsheet with no tabs, or with
    // one tab whose title is blank after trimming.
    void spreadsheetProblems_data() {
        QTest::addColumn<QString>("tabs");
        QTest::addColumn<bool>("createGivesId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("created without id")
            << QString() << false << QStringLiteral("สร้าง Google Sheet ไม่สำเร็จ");
        QTest::newRow("no tabs") << QStringLiteral("[]") << true
                                 << QStringLiteral("Google Sheet ไม่มีแท็บสำหรับบันทึกข้อมูล");
        QTest::newRow("blank title") << QString::fromUtf8(kJson4) << true
                                     << QStringLiteral("ไม่สามารถอ่านชื่อแท็บ Google Sheet ได้");
    }
    void spreadsheetProblems() {
        QFETCH(QString, tabs);
        QFETCH(bool, createGivesId);
        QFETCH(QString, expected);
        server_->spreadsheetCreateGivesId = createGivesId;
        if (!tabs.isEmpty()) {
            server_->addSpreadsheet(parseJson(tabs));
        }
        const auto failure = uploadFailure(makeRecording(file(QStringLiteral("v.mp4"), 10)));
        QCOMPARE(errorText(failure), expected);
        // Every case leaves no uploaded file behind.
        QVERIFY(server_->uploadedFiles().empty());
    }

    // With a seeded spreadsheet, the service picks the tab without an index, trims its title and
    // doubles the apostrophe in the range. It keeps the non-empty header. Across two uploads it
    // reads the spreadsheet, the header and the search only once each.
    void existingSpreadsheetIsUsedAndRemembered() {
        const auto tabs = parseJson(QString::fromUtf8(kJson5));
        const auto id = server_->addSpreadsheet(tabs, parseJson(QString::fromUtf8(kJson7)));
        const auto path = file(QStringLiteral("video.mp4"), 1000);
        upload(makeRecording(path));
        upload(makeRecording(path));
        const auto& sheet = server_->spreadsheets().at(id);
        // No header write: the existing header row holds a value, so it is not replaced.
        QVERIFY(sheet.headerRanges.isEmpty()); // a header with any value stays as it is
        QCOMPARE(dumpCompact(*sheet.header), QString::fromUtf8(kJson8));
        QCOMPARE(sheet.appendRanges,
                 (QStringList{QStringLiteral("'Bob''s/#?'!A1"), QStringLiteral("'Bob''s/#?'!A1")}));
        QCOMPARE(server_->count(Route::SpreadsheetCreate), 0);
        QCOMPARE(server_->count(Route::SpreadsheetGet), 1);
        QCOMPARE(server_->count(Route::ValuesGet), 1);
        QCOMPARE(
            server_->countFilesListFor(QStringLiteral("application/vnd.google-apps.spreadsheet")),
            1);
        // The folder is searched at every upload but made only once.
        QCOMPARE(server_->countFilesListFor(QStringLiteral("application/vnd.google-apps.folder")),
                 2);
        // Only the folder is made through FilesCreate, once; the videos go through the upload
        // route.
        QCOMPARE(server_->count(Route::FilesCreate), 1);

        // A new session looks again.
        service_->close();
        signIn();
        upload(makeRecording(path));
        QCOMPARE(server_->count(Route::SpreadsheetGet), 2);
    }

    // The header write fails on the first preparation, so nothing is remembered. The second search
    // finds the spreadsheet the first attempt created and writes its header. The third call and
    // the upload reuse it without another search.
    void preparedSpreadsheetIsRememberedOnlyWhenComplete() {
        const QString sheetType = QStringLiteral("application/vnd.google-apps.spreadsheet");
        server_->failOn(Route::ValuesUpdate, FakeGoogleServer::status(500));
        QVERIFY(failureOf(service_->_getOrCreateSpreadsheet()));

        const auto id = await(service_->_getOrCreateSpreadsheet());
        QCOMPARE(server_->countFilesListFor(sheetType), 2);
        QCOMPARE(server_->count(Route::SpreadsheetCreate), 1); // the first attempt's is found again
        QCOMPARE(onlySpreadsheet().id, id);
        // Only the second attempt's header write took effect.
        QCOMPARE(onlySpreadsheet().headerRanges.size(), 1);

        QCOMPARE(await(service_->_getOrCreateSpreadsheet()), id);
        upload(makeRecording(file(QStringLiteral("video.mp4"), 1000)));
        QCOMPARE(server_->countFilesListFor(sheetType), 2);
        QCOMPARE(onlySpreadsheet().rows.size(), 1u);
    }

    void rowCells_data() {
        QTest::addColumn<QString>("tracking");
        QTest::addColumn<QString>("order"); // "<none>" for none
        QTest::addColumn<QString>("shop");
        QTest::addColumn<double>("weight"); // negative zero: none
        QTest::addColumn<QString>("unit");  // "<none>" for none
        QTest::addColumn<bool>("returned");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<QStringList>("expected"); // columns A, E, F, G, I, J
        const auto none = QStringLiteral("<none>");
        QTest::newRow("plain")
            << "TH1"
            << "O-1"
            << "Shop" << 2.0 << "kg" << false << "2025-03-04T15:06:07.123"
            << QStringList{"2025-03-04T15:06:07.123", "'O-1", "'TH1", "'Shop", "2.0 kg", "ไม่ใช่"};
        QTest::newRow("formula and zeros")
            << "=HYPERLINK(\"http://x\")"
            << "00123"
            << "+Shop" << 1.25 << "g" << true << "2025-03-04T00:00:00.000"
            << QStringList{"2025-03-04T00:00:00.000",
                           "'00123",
                           "'=HYPERLINK(\"http://x\")",
                           "'+Shop",
                           "1.25 g",
                           "ใช่"};
        QTest::newRow("long number")
            << "12345678901234567890" << none << "" << -0.0 << none << false
            << "2025-12-31T23:59:59.999"
            << QStringList{"2025-12-31T23:59:59.999", "", "'12345678901234567890", "", "", "ไม่ใช่"};
        QTest::newRow("weight without unit")
            << "TH2"
            << ""
            << "S" << 0.1 << none << false << "2025-01-01T01:02:03.004"
            << QStringList{"2025-01-01T01:02:03.004", "", "'TH2", "'S", "0.1 kg", "ไม่ใช่"};
        QTest::newRow("negative weight")
            << "TH3"
            << ""
            << "S" << -0.5 << "kg" << false << "2025-01-01T01:02:03.004"
            << QStringList{"2025-01-01T01:02:03.004", "", "'TH3", "'S", "'-0.5 kg", "ไม่ใช่"};
    }
    void rowCells() {
        QFETCH(QString, tracking);
        QFETCH(QString, order);
        QFETCH(QString, shop);
        QFETCH(double, weight);
        QFETCH(QString, unit);
        QFETCH(bool, returned);
        QFETCH(QString, finished);
        QFETCH(QStringList, expected);
        auto recording = makeRecording(QStringLiteral("/videos/a.mp4"));
        recording.trackingNumber = tracking;
        recording.orderNumber =
            order == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(order);
        recording.weightValue =
            std::signbit(weight) && weight == 0.0 ? std::nullopt : std::optional<double>(weight);
        recording.weightUnit =
            unit == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(unit);
        recording.isReturnedProduct = returned;
        recording.finishedAt = QDateTime::fromString(finished, Qt::ISODateWithMs);
        // Station 007 checks that column H keeps its leading zeros, and the size 42 must appear in
        // column D as a JSON integer.
        const auto row = GoogleDriveService::sheetRowValues(
            recording, recording.localPath, shop, QStringLiteral("007"), 42,
            QStringLiteral("https://drive.google.com/file/d/a/view"));
        QCOMPARE((QStringList{cell(row, 0), cell(row, 4), cell(row, 5), cell(row, 6), cell(row, 8),
                              cell(row, 9)}),
                 expected);
        QCOMPARE(cell(row, 1), QStringLiteral("/videos/a.mp4"));
        QCOMPARE(cell(row, 7), QStringLiteral("'007"));
        QCOMPARE(row.at(3), Json(42));
    }

    // Column I: the shortest digits that read back as the weight, always in plain decimal.
    void weightText_data() {
        QTest::addColumn<double>("weight");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 2.0 << "kg"
                               << "2.0 kg";
        QTest::newRow("zero") << 0.0 << "kg"
                              << "0.0 kg";
        QTest::newRow("hundred thousand") << 100000.0 << "g"
                                          << "100000.0 g";
        QTest::newRow("million and a half") << 1500000.5 << "g"
                                            << "1500000.5 g";
        QTest::newRow("twelve digits") << 123456789012.0 << "g"
                                       << "123456789012.0 g";
        QTest::newRow("beyond the exponent switch") << 1e21 << "g"
                                                    << "1000000000000000000000.0 g";
        QTest::newRow("fraction") << 1.25 << "g"
                                  << "1.25 g";
        QTest::newRow("tenth") << 0.1 << "kg"
                               << "0.1 kg";
        QTest::newRow("hundred-thousandth") << 0.00001 << "kg"
                                            << "0.00001 kg";
        QTest::newRow("not exact in binary") << 0.30000000000000004 << "kg"
                                             << "0.30000000000000004 kg";
        QTest::newRow("negative") << -2.5 << "lb"
                                  << "-2.5 lb";
    }
    void weightText() {
        QFETCH(double, weight);
        QFETCH(QString, unit);
        QFETCH(QString, expected);
        auto recording = makeRecording(QStringLiteral("/videos/a.mp4"));
        recording.weightValue = weight;
        recording.weightUnit = unit;
        QCOMPARE(GoogleDriveService::weightText(recording), expected);
        // The number before the space must parse back to exactly the input weight.
        QCOMPARE(expected.section(QLatin1Char(' '), 0, 0).toDouble(), weight);
    }

    // A zero-byte file reports only the final 1.0, with no intermediate values, and is still
    // uploaded with size 0.
    void emptyFileReportsOnlyTheEnd() {
        std::vector<double> fractions;
        upload(makeRecording(file(QStringLiteral("empty.mp4"), 0)), &fractions);
        QCOMPARE(fractions, std::vector<double>{1.0});
        QCOMPARE(server_->uploadedFiles().front().sizeBytes, 0);
    }

    void deleteDriveFile_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("failStatus");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("deleted") << true << 0 << true;
        QTest::newRow("already gone") << false << 0 << true;
        QTest::newRow("server error") << true << 500 << false;
        QTest::newRow("forbidden") << true << 403 << false;
    }
    // Deleting a file that is not there counts as success. A 500 or 403 fails with the status in
    // the text and leaves the file in place.
    void deleteDriveFile() {
        QFETCH(bool, exists);
        QFETCH(int, failStatus);
        QFETCH(bool, succeeds);
        const auto id = exists ? server_->addDriveFile({{}, QStringLiteral("v.mp4"), {}})
                               : QStringLiteral("file-missing");
        if (failStatus != 0) {
            server_->failOn(Route::FilesDelete, FakeGoogleServer::status(failStatus));
        }
        const auto failure = failureOf(service_->deleteDriveFile(id));
        QCOMPARE(failure == nullptr, succeeds);
        if (!succeeds) {
            QVERIFY(errorText(failure).contains(QString::number(failStatus)));
        }
        // The file is absent after a success, whether it was deleted or never existed, and still
        // present after a failure.
        QCOMPARE(server_->files().count(id) == 0, succeeds);
    }

    // Deleting the Drive file leaves its log row in the spreadsheet.
    void deletingLeavesTheLogRow() {
        const auto result = upload(makeRecording(file(QStringLiteral("video.mp4"), 1000)));
        await(service_->deleteDriveFile(result.fileId));
        QVERIFY(server_->uploadedFiles().empty());
        QCOMPARE(onlySpreadsheet().rows.size(), 1u);
    }

    // An empty photo and -1 stand for absent values. The rows cover a trimmed and lowercased
    // e-mail as the key with a trimmed name, a key built from the trimmed permission id, the fixed
    // key when nothing is given, and usage above 32 bits with a zero trash usage kept.
    void accountInfo_data() {
        QTest::addColumn<QString>("about");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("photo"); // empty: none
        QTest::addColumn<qint64>("usage");  // -1: none
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("trash");
        QTest::newRow("full") << QString::fromUtf8(kJson9) << "foo@x.com"
                              << "Packer"
                              << "https://p/1" << qint64(40) << qint64(100) << qint64(5);
        QTest::newRow("no e-mail") << QString::fromUtf8(kJson10) << "google:1234"
                                   << "Google Account"
                                   << "" << qint64(-1) << qint64(-1) << qint64(-1);
        QTest::newRow("nothing") << QString::fromUtf8(kJson11) << "google-drive-account"
                                 << "Google Account"
                                 << "" << qint64(-1) << qint64(-1) << qint64(-1);
        QTest::newRow("large quota") << QString::fromUtf8(kJson12) << "a@b.c"
                                     << "Google Account"
                                     << "" << qint64(5497558138880) << qint64(-1) << qint64(0);
    }
    void accountInfo() {
        QFETCH(QString, about);
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, photo);
        QFETCH(qint64, usage);
        QFETCH(qint64, limit);
        QFETCH(qint64, trash);
        server_->aboutReply = parseJson(about);
        const auto info = await(service_->currentAccountInfo());
        // Maps the -1 sentinel to an empty optional and any value of zero or more to a set one.
        const auto orNone = [](qint64 v) {
            return v < 0 ? std::nullopt : std::optional<std::int64_t>(v);
        };
        QCOMPARE(info.accountKey, key);
        QCOMPARE(info.displayName, name);
        QCOMPARE(info.photoUrl, photo.isEmpty() ? std::nullopt : std::optional<QString>(photo));
        QCOMPARE(info.storageUsage, orNone(usage));
        QCOMPARE(info.storageLimit, orNone(limit));
        QCOMPARE(info.trashUsage, orNone(trash));
    }

    // The error text names the status, Google's message and the reason, so all three must be
    // present.
    void accountReadFailureNamesStatusAndReason() {
        server_->failOn(Route::About,
                        FakeGoogleServer::status(429, QStringLiteral("rateLimitExceeded"),
                                                 QStringLiteral("Slow down")));
        const auto text = errorText(failureOf(service_->currentAccountInfo()));
        QVERIFY2(text.contains(QStringLiteral("429")) &&
                     text.contains(QStringLiteral("Slow down")) &&
                     text.contains(QStringLiteral("rateLimitExceeded")),
                 qPrintable(text));
    }

    void ranges_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("range");
        QTest::newRow("plain") << "Sheet1"
                               << "'Sheet1'!A1";
        QTest::newRow("apostrophe") << "Bob's"
                                    << "'Bob''s'!A1";
        QTest::newRow("thai") << "แผ่น 1"
                              << "'แผ่น 1'!A1";
    }
    // Every title is wrapped in single quotes, with inner apostrophes doubled, and spaces and Thai
    // letters are kept.
    void ranges() {
        QFETCH(QString, title);
        QFETCH(QString, range);
        QCOMPARE(GoogleDriveService::a1Range(title, QStringLiteral("A1")), range);
    }
};

// Runs the sign-in suite, whose failure count main adds to this one's.
int runGoogleSignInTests(int argc, char** argv);

int main(int argc, char** argv) {
    // QCoreApplication supplies the event loop that the network calls and qWaitFor need.
    QCoreApplication application(argc, argv);
    TestGoogleDriveService driveTests;
    int failures = QTest::qExec(&driveTests, argc, argv);
    failures += runGoogleSignInTests(argc, argv);
    // Zero only when both suites pass, otherwise the total number of failures.
    return failures;
}
#include "tst_google_drive_service.moc"
