/*
 * Exercises Google sign-in, token exchange, session restore, sign-out and the keychain token
 * stores against a fake Google server on the loopback interface. It also uses fake `secret-tool`,
 * `security` and `xdg-open` programs written into a temporary directory that is put first on PATH.
 * The fakes and the tests share state through files in that directory: argv logs, the kept item, a
 * lock marker, the page the browser received and the URLs it opened. Before each test, `init`
 * clears those files and builds a fresh server, options and service. A test that changes
 * `options_` must call `makeService` again, because the service takes the options when it is
 * constructed. Results are read through the `await`/`failureOf` helpers and through the server's
 * request log.
 */
#include "core/errors/app_error.h"
#include "features/sync/data/google_authorized_client.h"
#include "features/sync/data/google_drive_service.h"
#include "features/sync/data/google_loopback_receiver.h"
#include "features/sync/data/google_oauth_protocol.h"
#include "features/sync/data/google_token_store.h"
#include "features/sync/data/google_url_opener.h"
#include "support/fake_google_server.h"
#include "support/fake_sign_in_tools.h"
#include "support/test_support.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using Route = FakeGoogleServer::Route;
using AuthorizeAnswer = FakeGoogleServer::AuthorizeAnswer;
using Browser = FakeSignInTools::Browser;

namespace {

// Keychain service name given to every token store. The argv checks below expect to find this
// exact text on the fake tools' command lines.
const QString kKeychainService = QStringLiteral("app.vantoro.test.google");
// Expected message whenever the redirect carries no usable code: a refusal-free answer with a
// foreign state, no code at all, or a request to another path.
const QString kNoCode = QStringLiteral("Google ไม่ส่งรหัสยืนยันกลับมา");

// A file that is missing or unreadable reads as an empty string, so a `contains` check on it fails
// rather than erroring.
QString readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Holds the per-run fixtures (temporary directory, saved PATH) and the per-test ones (fake server,
// service, sign-in options) that every slot uses.
class TestGoogleSignIn : public QObject {
    Q_OBJECT

private:
    // Lives for the whole run and holds the fake tools together with the state files they read and
    // write.
    std::unique_ptr<QTemporaryDir> dir_;
    // Replaced in each `init`, so its request log and its answer settings start fresh for every
    // test.
    std::unique_ptr<FakeGoogleServer> server_;
    std::unique_ptr<GoogleDriveService> service_;
    // Saved so that `cleanupTestCase` can put PATH back exactly as it was.
    QByteArray originalPath_;
    // Template for the service. It is copied in at construction, so later edits need
    // `makeService`.
    GoogleSignInOptions options_;

    QString path(const QString& name) const { return dir_->filePath(name); }
    // Plain-file item kept by the fake `secret-tool`. It reads as empty when absent; use
    // `hasKeychainItem` to tell absent from empty.
    QString keychainItem() const { return readAll(path(QStringLiteral("keychain-item"))); }
    // The item the fake `security` keeps for the test's service.
    QString keychainFile() const {
        return readAll(path(QStringLiteral("keychain/") + kKeychainService +
                            QStringLiteral("@refresh_token")));
    }
    // Distinguishes "no item" from "item with empty content", which `keychainItem` cannot do.
    bool hasKeychainItem() const { return QFile::exists(path(QStringLiteral("keychain-item"))); }
    // The mere presence of the marker file makes the fake tools fail as a locked keychain does,
    // and removing it unlocks them.
    void setKeychainLocked(bool locked) {
        if (locked) {
            QFile file(path(QStringLiteral("keychain-locked")));
            file.open(QIODevice::WriteOnly);
        } else {
            QFile::remove(path(QStringLiteral("keychain-locked")));
        }
    }
    // Seeds a token as if an earlier session had kept it, without running any keychain tool.
    void storeKeychainItem(const QString& token) {
        QFile file(path(QStringLiteral("keychain-item")));
        file.open(QIODevice::WriteOnly);
        file.write(token.toUtf8());
    }
    // Rewrites the fake `xdg-open` so that it follows, ignores or fails on the URL it is given.
    void useBrowser(Browser browser) { FakeSignInTools::writeXdgOpen(dir_->path(), browser); }
    // Points every endpoint at the fake server so that no request leaves the machine. The new
    // service replaces and destroys any earlier one.
    void makeService() {
        GoogleEndpoints endpoints;
        endpoints.apiBase = server_->baseUrl();
        endpoints.sheetsBase = server_->baseUrl();
        endpoints.authorizationPage = server_->baseUrl().resolved(QUrl("/o/oauth2/v2/auth"));
        endpoints.tokenEndpoint = server_->baseUrl().resolved(QUrl("/token"));
        service_ = std::make_unique<GoogleDriveService>(endpoints, nullptr, options_);
    }
    // Keeps the server's logged order, so `back()` is the latest request of that route.
    std::vector<FakeGoogleServer::LoggedRequest> requestsOf(Route route) const {
        std::vector<FakeGoogleServer::LoggedRequest> found;
        for (const auto& request : server_->requests()) {
            if (request.route == route) {
                found.push_back(request);
            }
        }
        return found;
    }
    // The loopback port the last attempt sent Google as its redirect address.
    int redirectPort() const {
        // Returns -1 when no consent request was logged. `QUrl::port()` also gives -1 when the
        // redirect address has no port.
        const auto authorize = requestsOf(Route::Authorize);
        if (authorize.empty()) {
            return -1;
        }
        return QUrl(authorize.back().query.queryItemValue(QStringLiteral("redirect_uri"),
                                                          QUrl::FullyDecoded))
            .port();
    }
    // Waits up to two seconds; false means the connection was refused or timed out. It is used to
    // prove that the redirect listener was shut down.
    bool portAcceptsConnections(int port) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        return socket.waitForConnected(2000);
    }

private slots:
    // Prepending the directory to PATH (with the Unix `:` separator) makes the service's tool
    // launches find the fakes before any real keychain program.
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        originalPath_ = qgetenv("PATH");
        qputenv("PATH", dir_->path().toUtf8() + ':' + originalPath_);
        FakeSignInTools::writeSecretTool(dir_->path());
        FakeSignInTools::writeSecurity(dir_->path());
    }
    // Restores PATH so that later tests in the same process see the real tools.
    void cleanupTestCase() { qputenv("PATH", originalPath_); }
    // Deletes every plain file except the two keychain fakes, which dropped logs, lock markers,
    // pages and the fake `xdg-open`. That is why `useBrowser` must write the fake browser again
    // afterwards.
    void init() {
        for (const auto& name : QDir(dir_->path()).entryList(QDir::Files)) {
            if (name != QLatin1String("secret-tool") && name != QLatin1String("security")) {
                QFile::remove(path(name));
            }
        }
        // The fake `security` keeps its items in this directory, so removing it empties the
        // macOS-style keychain.
        QDir(path(QStringLiteral("keychain"))).removeRecursively();
        useBrowser(Browser::Follows);
        // The server must be listening before `baseUrl()` is read by `makeService`.
        server_ = std::make_unique<FakeGoogleServer>();
        QVERIFY(server_->listen());
        options_ = GoogleSignInOptions{};
        options_.clientId = server_->clientId;
        options_.clientSecret = server_->clientSecret;
        options_.tokenStore = createGoogleTokenStore(kKeychainService);
        options_.openUrl = openUrlWithXdgOpen;
        // A generous wait so that a slow machine does not turn a normal sign-in into a time-out.
        options_.redirectWaitLimit = std::chrono::seconds(30);
        makeService();
    }
    // The service goes first, so it is destroyed while the server it talks to still exists.
    void cleanup() {
        service_.reset();
        server_.reset();
    }

    // Full successful sign-in: the consent request, the code exchange, token storage, preparation
    // of the log spreadsheet and the browser page.
    void signInStoresTheTokenAndPreparesTheLog() {
        await(service_->signIn());

        QVERIFY(service_->isSignedIn());
        QCOMPARE(keychainItem(), server_->refreshToken);
        QCOMPARE(server_->count(Route::SpreadsheetCreate), 1);

        // The consent page: the parameters in their order, the redirect naming "localhost" while
        // the listener is on 127.0.0.1 only, a PKCE challenge.
        const auto authorize = requestsOf(Route::Authorize);
        // Exactly one consent request, so `authorize[0]` is the attempt under test.
        QCOMPARE(int(authorize.size()), 1);
        const auto items = authorize[0].query.queryItems(QUrl::FullyDecoded);
        QStringList names;
        for (const auto& item : items) {
            names.append(item.first);
        }
        QCOMPARE(names,
                 QStringList({"client_id", "redirect_uri", "response_type", "scope", "access_type",
                              "prompt", "state", "code_challenge", "code_challenge_method"}));
        // Fully decoded, so the scope's space and the redirect's colon and slashes compare as
        // plain text.
        const auto value = [&authorize](const char* name) {
            return authorize[0].query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
        };
        QCOMPARE(value("client_id"), server_->clientId);
        QVERIFY(QRegularExpression(QStringLiteral("^http://localhost:[0-9]+$"))
                    .match(value("redirect_uri"))
                    .hasMatch());
        QCOMPARE(value("response_type"), QStringLiteral("code"));
        QCOMPARE(value("scope"), QStringLiteral("https://www.googleapis.com/auth/drive.file "
                                                "https://www.googleapis.com/auth/spreadsheets"));
        QCOMPARE(value("access_type"), QStringLiteral("offline"));
        QCOMPARE(value("prompt"), QStringLiteral("consent"));
        // Only the length is checked: at least 43 characters.
        QVERIFY(value("state").size() >= 43);
        QCOMPARE(value("code_challenge_method"), QStringLiteral("S256"));

        // The exchange: the code as Google sent it and the same redirect address.
        const auto token = requestsOf(Route::Token);
        QCOMPARE(int(token.size()), 1);
        QCOMPARE(FakeGoogleServer::formField(token[0], "grant_type"),
                 QStringLiteral("authorization_code"));
        QCOMPARE(FakeGoogleServer::formField(token[0], "code"), server_->authorizationCode);
        // The exchange must repeat the redirect address exactly as it was sent on the consent
        // page.
        QCOMPARE(FakeGoogleServer::formField(token[0], "redirect_uri"), value("redirect_uri"));

        QVERIFY(
            readAll(path("browser-page.html")).contains(QStringLiteral("<h2>ยืนยันตัวตนสำเร็จ</h2>")));
        // After success the loopback listener no longer accepts connections.
        QVERIFY(!portAcceptsConnections(redirectPort()));
        // The token reached the keychain on standard input only.
        const auto argv = readAll(path("secret-tool.argv"));
        QVERIFY(argv.contains(QStringLiteral("store --label=")));
        QVERIFY(argv.contains(
            QStringLiteral(" service app.vantoro.test.google account refresh_token")));
        // Neither the tool's argv nor any URL the browser opened may carry the refresh token.
        QVERIFY(!argv.contains(server_->refreshToken));
        QVERIFY(!readAll(path("opened-urls")).contains(server_->refreshToken));
    }

    // Each row drops reply fields and gives the value the client must assume instead. Without
    // `expires_in` the lifetime is 3600 seconds rather than the server's 3599. Without `scope` the
    // client keeps the requested list in requested order, while a given scope keeps the server's
    // order.
    void exchangeReplyDefaults_data() {
        QTest::addColumn<QStringList>("omitted");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("lifetimeSeconds");
        QTest::addColumn<QStringList>("scopes");
        const QStringList requested{"https://www.googleapis.com/auth/drive.file",
                                    "https://www.googleapis.com/auth/spreadsheets"};
        const QStringList given{"https://www.googleapis.com/auth/spreadsheets",
                                "https://www.googleapis.com/auth/drive.file"};
        const QString bearer = QStringLiteral("Bearer");
        QTest::newRow("all given") << QStringList() << bearer << 3599 << given;
        QTest::newRow("no expires_in") << QStringList{"expires_in"} << bearer << 3600 << given;
        QTest::newRow("no token_type") << QStringList{"token_type"} << bearer << 3599 << given;
        QTest::newRow("no scope") << QStringList{"scope"} << bearer << 3599 << requested;
    }
    // The expiry is bracketed by clocks read before and after sign-in. For the 3599 row, a start
    // at 12:00:00 and an end at 12:00:02 allow 12:59:59 to 13:00:01.
    void exchangeReplyDefaults() {
        QFETCH(QStringList, omitted);
        QFETCH(QString, type);
        QFETCH(int, lifetimeSeconds);
        QFETCH(QStringList, scopes);
        server_->exchangeOmits = omitted;
        const auto before = QDateTime::currentDateTimeUtc();
        await(service_->signIn());
        const auto after = QDateTime::currentDateTimeUtc();
        QVERIFY(service_->authorizedClient());
        const auto& credentials = service_->authorizedClient()->credentials();
        QCOMPARE(credentials.accessToken.type, type);
        QCOMPARE(credentials.accessToken.value, server_->accessToken);
        QCOMPARE(credentials.refreshToken, server_->refreshToken);
        QCOMPARE(credentials.scopes, scopes);
        QVERIFY(credentials.accessToken.expiryUtc >= before.addSecs(lifetimeSeconds));
        QVERIFY(credentials.accessToken.expiryUtc <= after.addSecs(lifetimeSeconds));
    }

    // Enum values travel as ints through the data table. An `exchangeStatus` of 0 leaves the
    // server's normal exchange answer in place. `tokenRequests` is 0 where the attempt must stop
    // before any code exchange and 1 where the exchange itself is what fails.
    void signInFailures_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("browser");
        QTest::addColumn<int>("exchangeStatus");
        QTest::addColumn<QByteArray>("exchangeBody");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tokenRequests");
        const int grant = int(AuthorizeAnswer::Grant);
        const int follows = int(Browser::Follows);
        QTest::newRow("refused") << int(AuthorizeAnswer::Deny) << follows << 0 << QByteArray()
                                 << QStringLiteral("Google ปฏิเสธการเข้าสู่ระบบ: access_denied") << 0;
        QTest::newRow("foreign state")
            << int(AuthorizeAnswer::ForeignState) << follows << 0 << QByteArray() << kNoCode << 0;
        QTest::newRow("no code") << int(AuthorizeAnswer::NoCode) << follows << 0 << QByteArray()
                                 << kNoCode << 0;
        QTest::newRow("another request first")
            << int(AuthorizeAnswer::OtherPath) << follows << 0 << QByteArray() << kNoCode << 0;
        QTest::newRow("browser cannot open")
            << grant << int(Browser::CannotOpen) << 0 << QByteArray()
            << QStringLiteral("ไม่สามารถเปิดเบราว์เซอร์เพื่อเข้าสู่ระบบ Google ได้") << 0;
        // Both an absent and an empty `refresh_token` give the same message. The error rows show
        // that `error_description` wins over `error`, and that a generic message is used when
        // neither is present.
        QTest::newRow("no refresh token")
            << grant << follows << 200 << QByteArray(R"({"access_token":"a","expires_in":10})")
            << QStringLiteral("Google ไม่ส่ง refresh token กลับมา กรุณายืนยันสิทธิ์อีกครั้ง") << 1;
        QTest::newRow("empty refresh token")
            << grant << follows << 200 << QByteArray(R"({"access_token":"a","refresh_token":""})")
            << QStringLiteral("Google ไม่ส่ง refresh token กลับมา กรุณายืนยันสิทธิ์อีกครั้ง") << 1;
        QTest::newRow("error with description")
            << grant << follows << 400
            << QByteArray(R"({"error":"invalid_grant","error_description":"Bad Request"})")
            << QStringLiteral("Bad Request") << 1;
        QTest::newRow("error only")
            << grant << follows << 401 << QByteArray(R"({"error":"invalid_client"})")
            << QStringLiteral("invalid_client") << 1;
        QTest::newRow("neither") << grant << follows << 500 << QByteArray("{}")
                                 << QStringLiteral("Google token exchange ไม่สำเร็จ") << 1;
    }
    // Every failure must leave no session and nothing in the keychain.
    void signInFailures() {
        QFETCH(int, answer);
        QFETCH(int, browser);
        QFETCH(int, exchangeStatus);
        QFETCH(QByteArray, exchangeBody);
        QFETCH(QString, message);
        QFETCH(int, tokenRequests);
        server_->authorizeAnswer = AuthorizeAnswer(answer);
        useBrowser(Browser(browser));
        // Only a nonzero status replaces the server's next answer at the token endpoint.
        if (exchangeStatus != 0) {
            server_->nextExchangeAnswer = std::make_pair(exchangeStatus, exchangeBody);
        }
        const auto failure = failureOf(service_->signIn());
        QVERIFY(failure);
        QCOMPARE(errorText(failure), message);
        QCOMPARE(server_->count(Route::Token), tokenRequests);
        QVERIFY(!service_->isSignedIn());
        QVERIFY(!hasKeychainItem());
        // The page is checked only when the fake browser actually loads the redirect.
        if (Browser(browser) == Browser::Follows) {
            // The browser got its page whatever the outcome, and the listener is gone.
            QVERIFY(readAll(path("browser-page.html"))
                        .contains(QStringLiteral("กลับไปที่ Vantoro ได้เลย")));
            QVERIFY(!portAcceptsConnections(redirectPort()));
        }
    }

    // A 200 reply with a body that is not JSON must surface as `FormatError` with a non-empty
    // message, not as some other error or a success.
    void exchangeReplyThatIsNotJsonFails() {
        server_->nextExchangeAnswer = std::make_pair(200, QByteArray("<html>busy</html>"));
        const auto failure = failureOf(service_->signIn());
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const FormatError& error) {
            QVERIFY(!error.message().isEmpty());
        } catch (...) {
            QFAIL("not a decoding failure");
        }
        QVERIFY(!service_->isSignedIn());
    }

    // With a browser that never follows the redirect, the 300 ms limit must end the attempt with
    // `TimeoutError`. `makeService` is needed for the shortened limit to take effect.
    void noRedirectInTimeEndsTheAttempt() {
        useBrowser(Browser::Stays);
        options_.redirectWaitLimit = std::chrono::milliseconds(300);
        makeService();
        const auto failure = failureOf(service_->signIn());
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const TimeoutError&) {
        } catch (...) {
            QFAIL("not a time-out");
        }
        // The redirect port is read from the URL the fake opener recorded, not from the server's
        // log as in `redirectPort`.
        const auto opened = readAll(path("opened-urls")).trimmed();
        const auto redirect =
            QUrlQuery(QUrl(opened).query()).queryItemValue("redirect_uri", QUrl::FullyDecoded);
        QVERIFY(!redirect.isEmpty());
        // After the time-out the listener must be closed as well.
        QVERIFY(!portAcceptsConnections(QUrl(redirect).port()));
        QVERIFY(!service_->isSignedIn());
    }

    void missingClientConfigurationRefusesSignIn_data() {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("clientSecret");
        QTest::newRow("no id") << QString() << QStringLiteral("secret");
        QTest::newRow("no secret") << QStringLiteral("id") << QString();
    }
    // With either the client id or the secret empty, neither sign-in nor restore contacts the
    // server or opens a browser, even though a token is stored.
    void missingClientConfigurationRefusesSignIn() {
        QFETCH(QString, clientId);
        QFETCH(QString, clientSecret);
        options_.clientId = clientId;
        options_.clientSecret = clientSecret;
        makeService();
        storeKeychainItem(server_->refreshToken);
        const auto failure = failureOf(service_->signIn());
        QCOMPARE(errorText(failure), GoogleDriveService::notConfiguredMessage);
        QCOMPARE(await(service_->restoreSession()), false);
        QVERIFY(server_->requests().empty());
        QVERIFY(!QFile::exists(path("opened-urls")));
    }

    void keychainWriteFailureLeavesNoSession() {
        setKeychainLocked(true);
        const auto failure = failureOf(service_->signIn());
        QCOMPARE(errorText(failure), QStringLiteral("Cannot unlock the login keyring"));
        QVERIFY(!service_->isSignedIn());
        QVERIFY(!service_->authorizedClient());
    }

    // The spreadsheet creation fails with a 500 after the token exchange has already succeeded.
    void lateFailureLeavesNoSession() {
        server_->failOn(Route::SpreadsheetCreate, FakeGoogleServer::status(500, "backendError"));
        QVERIFY(failureOf(service_->signIn()));
        QVERIFY(!service_->isSignedIn());
        // The token was kept before the failure; the next start may try it.
        QCOMPARE(keychainItem(), server_->refreshToken);
    }

    // A revoked token still costs one token request, and the restore reports false instead of
    // failing.
    void restoreSession_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<int>("tokenRequests");
        QTest::newRow("working token") << true << false << true << 1;
        QTest::newRow("revoked token") << true << true << false << 1;
        QTest::newRow("nothing kept") << false << false << false << 0;
    }
    void restoreSession() {
        QFETCH(bool, stored);
        QFETCH(bool, revoked);
        QFETCH(bool, restored);
        QFETCH(int, tokenRequests);
        if (stored) {
            storeKeychainItem(server_->refreshToken);
        }
        server_->refreshTokenRevoked = revoked;
        QCOMPARE(await(service_->restoreSession()), restored);
        QCOMPARE(service_->isSignedIn(), restored);
        QCOMPARE(server_->count(Route::Token), tokenRequests);
        // The keychain item survives a failed restore; a revoked token is not deleted.
        QCOMPARE(hasKeychainItem(), stored);
        if (tokenRequests > 0) {
            const auto renewal = requestsOf(Route::Token).front();
            QCOMPARE(FakeGoogleServer::formField(renewal, "grant_type"),
                     QStringLiteral("refresh_token"));
            QCOMPARE(FakeGoogleServer::formField(renewal, "refresh_token"), server_->refreshToken);
        }
        if (!stored) {
            QVERIFY(server_->requests().empty());
        }
        // A restored session must have prepared the log spreadsheet exactly once.
        if (restored) {
            // Renewed once, then used for every request of the preparation.
            QCOMPARE(server_->count(Route::SpreadsheetCreate), 1);
            // Only the request count matters here; the account information itself is not
            // inspected.
            const auto info = await(service_->currentAccountInfo());
            Q_UNUSED(info);
            QCOMPARE(server_->count(Route::Token), 1);
        }
    }

    // The locked-keychain error is reported as a failure, not as "nothing kept", and no request
    // reaches the server.
    void restoreWithUnreachableKeychainFails() {
        storeKeychainItem(server_->refreshToken);
        setKeychainLocked(true);
        const auto failure = failureOf(service_->restoreSession());
        QCOMPARE(errorText(failure), QStringLiteral("Cannot unlock the login keyring"));
        QVERIFY(server_->requests().empty());
    }

    // The fake token endpoint reads a form only when the body is declared as one, as Google
    // does, so that a client sending its form under another type fails a test.
    void fakeTokenEndpointTakesOnlyADeclaredForm_data() {
        // The body is always form-encoded; only the declared type changes between rows.
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("a form") << QByteArray("application/x-www-form-urlencoded") << 200
                                << QString();
        QTest::newRow("a form declared as JSON") << QByteArray("application/json; charset=UTF-8")
                                                 << 400 << QStringLiteral("invalid_request");
        QTest::newRow("a form declared as text")
            << QByteArray("text/plain") << 400 << QStringLiteral("invalid_request");
    }
    // Bypasses the service and posts directly with Qt networking, so the fake's own parsing is
    // what is tested.
    void fakeTokenEndpointTakesOnlyADeclaredForm() {
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        QFETCH(QString, error);
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("client_id"), server_->clientId);
        form.addQueryItem(QStringLiteral("client_secret"), server_->clientSecret);
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        form.addQueryItem(QStringLiteral("refresh_token"), server_->refreshToken);
        QNetworkAccessManager network;
        QNetworkRequest request(server_->baseUrl().resolved(QUrl(QStringLiteral("/token"))));
        if (!contentType.isEmpty()) {
            request.setRawHeader("Content-Type", contentType);
        }
        // The `unique_ptr` owns the reply and deletes it when the test slot returns.
        std::unique_ptr<QNetworkReply> reply(
            network.post(request, form.toString(QUrl::FullyEncoded).toUtf8()));
        // Gives the fake endpoint up to ten seconds to answer.
        QVERIFY(QTest::qWaitFor([&reply] { return reply->isFinished(); }, 10'000));
        const QByteArray body = reply->readAll();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        if (!error.isEmpty()) {
            // Error replies must carry the named error as a JSON `"error"` field; the body is
            // printed on failure.
            QVERIFY2(body.contains("\"error\":\"" + error.toUtf8() + '"'), body.constData());
        } else {
            QVERIFY2(body.contains("access_token"), body.constData());
        }
    }

    // "keychain unreachable" signs in first, then locks the keychain so that sign-out cannot
    // remove the item.
    void signOut_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("locked");
        QTest::newRow("signed in") << true << false;
        QTest::newRow("nothing kept") << false << false;
        QTest::newRow("keychain unreachable") << true << true;
    }
    // Sign-out always drops the in-memory session and always runs the tool's clear command, even
    // when nothing was stored.
    void signOut() {
        QFETCH(bool, signedIn);
        QFETCH(bool, locked);
        if (signedIn) {
            await(service_->signIn());
        }
        setKeychainLocked(locked);
        const auto failure = failureOf(service_->signOut());
        QVERIFY(!service_->isSignedIn());
        if (locked) {
            // Reported, never taken for done: the next start would sign in again.
            QCOMPARE(errorText(failure), QStringLiteral("Cannot unlock the login keyring"));
            QVERIFY(hasKeychainItem());
        } else {
            // With nothing kept, sign-out still succeeds.
            QVERIFY(!failure);
            QVERIFY(!hasKeychainItem());
        }
        QVERIFY(readAll(path("secret-tool.argv"))
                    .contains(QStringLiteral(
                        "clear service app.vantoro.test.google account refresh_token")));
    }

    // Both keychain tools behind the one interface: the token goes in on standard input only, an
    // item is replaced, "not there" is no failure, and a locked keychain is never taken for one
    // without a token.
    void tokenStores_data() {
        // `lockedText` is the exact error each fake tool prints when locked. Each store must pass
        // it through unchanged.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("lockedText");
        QTest::newRow("secret-tool")
            << QStringLiteral("secret-tool") << QStringLiteral("Cannot unlock the login keyring");
        QTest::newRow("security")
            << QStringLiteral("security")
            << QStringLiteral(
                   "security: SecKeychainItemCopyContent: User interaction is not allowed.");
    }
    // Exercises a token store built directly, without the service, starting from an empty
    // keychain.
    void tokenStores() {
        QFETCH(QString, tool);
        QFETCH(QString, lockedText);
        const bool macos = tool == QLatin1String("security");
        std::shared_ptr<GoogleTokenStore> store;
        if (macos) {
            store = std::make_shared<MacosKeychainTokenStore>(kKeychainService);
        } else {
            store = std::make_shared<SecretToolTokenStore>(kKeychainService);
        }
        // Slashes, plus and equals signs check that the token is stored and read back unchanged.
        const QString first = QStringLiteral("1//0first-Token_abc/+=");
        const QString second = QStringLiteral("1//0second-Token_xyz");
        const auto kept = [&] { return await(store->read()); };

        // An empty keychain reads as `nullopt`, and clearing it is not a failure.
        QCOMPARE(kept(), std::nullopt);
        QVERIFY(!failureOf(store->clear()));
        await(store->write(first));
        QCOMPARE(kept(), std::optional<QString>(first));
        // A second write replaces the first rather than adding another item.
        await(store->write(second));
        QCOMPARE(kept(), std::optional<QString>(second));

        // While locked, read, write and clear all fail with the tool's text. Afterwards the
        // earlier token is still there, so a locked read is never mistaken for "no token".
        setKeychainLocked(true);
        QCOMPARE(errorText(failureOf(store->read())), lockedText);
        QCOMPARE(errorText(failureOf(store->write(first))), lockedText);
        QCOMPARE(errorText(failureOf(store->clear())), lockedText);
        setKeychainLocked(false);
        QCOMPARE(kept(), std::optional<QString>(second));

        if (macos) {
            // The interactive tool would split or unquote these: refused before it runs.
            const auto runs =
                readAll(path(tool + QStringLiteral(".argv"))).count(QLatin1Char('\n'));
            // A space or a double quote in the token is refused before the tool runs.
            QVERIFY(failureOf(store->write(QStringLiteral("1//a b"))));
            QVERIFY(failureOf(store->write(QStringLiteral("1//a\"b"))));
            QCOMPARE(readAll(path(tool + QStringLiteral(".argv"))).count(QLatin1Char('\n')), runs);
            // The refused writes left the stored value as it was.
            QCOMPARE(keychainFile(), second);
        }

        await(store->clear());
        QCOMPARE(kept(), std::nullopt);
        // Clearing twice: the second call finds nothing and still succeeds.
        QVERIFY(!failureOf(store->clear()));

        // Across all the runs above, the argv log names the service but never contains either
        // token.
        const auto argv = readAll(path(tool + QStringLiteral(".argv")));
        QVERIFY(argv.contains(kKeychainService));
        QVERIFY(!argv.contains(QStringLiteral("first")));
        QVERIFY(!argv.contains(QStringLiteral("second")));
    }

    // A second sign-in on the same service gets a new refresh token from the server.
    void signInAgainReplacesTheTokenAndStartsAfresh() {
        await(service_->signIn());
        const auto firstClient = service_->authorizedClient();
        const auto searches = server_->count(Route::FilesList);
        server_->refreshToken = QStringLiteral("1//second-refresh-token");
        await(service_->signIn());
        QCOMPARE(keychainItem(), QStringLiteral("1//second-refresh-token"));
        // The earlier client is closed, and a different client takes its place.
        QVERIFY(firstClient->isClosed());
        QVERIFY(service_->authorizedClient() != firstClient);
        // The log spreadsheet is looked up again, not taken from the earlier session.
        QVERIFY(server_->count(Route::FilesList) > searches);
        // Finding the existing log spreadsheet must not create a second one.
        QCOMPARE(server_->spreadsheets().size(), size_t(1));
    }

    void redirectParameters_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");
        const QString none = QStringLiteral("<none>");
        QTest::newRow("redirect") << QByteArray("GET /?code=4%2F0Ab%2Bc&state=s1 HTTP/1.1\r\n\r\n")
                                  << QStringLiteral("4/0Ab+c") << QStringLiteral("s1") << none;
        QTest::newRow("any method and path")
            << QByteArray("POST /other/path?state=s1&code=c HTTP/1.1\r\nHost: x\r\n\r\n")
            << QStringLiteral("c") << QStringLiteral("s1") << none;
        // A repeated name yields its first value: state s1 and code c.
        QTest::newRow("first of a repeated name")
            << QByteArray("GET /?state=s1&state=s2&code=c&code=d HTTP/1.1\r\n\r\n")
            << QStringLiteral("c") << QStringLiteral("s1") << none;
        QTest::newRow("fragment ignored") << QByteArray("GET /?code=c#&state=s1 HTTP/1.1\n\n")
                                          << QStringLiteral("c") << none << none;
        QTest::newRow("refusal") << QByteArray("GET /?error=access_denied HTTP/1.1\r\n\r\n") << none
                                 << none << QStringLiteral("access_denied");
        QTest::newRow("no query") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << none << none
                                  << none;
        QTest::newRow("bad UTF-8 is absent")
            << QByteArray("GET /?code=%FF%FE&state=s1 HTTP/1.1\r\n\r\n") << none
            << QStringLiteral("s1") << none;
        QTest::newRow("no request line") << QByteArray("\r\n\r\n") << none << none << none;
        QTest::newRow("empty code") << QByteArray("GET /?code=&state=s1 HTTP/1.1\r\n\r\n")
                                    << QString() << QStringLiteral("s1") << none;
    }
    // Parses only the request head, with no network involved.
    void redirectParameters() {
        QFETCH(QByteArray, head);
        QFETCH(QString, code);
        QFETCH(QString, state);
        QFETCH(QString, error);
        const auto parameters = GoogleOAuth::redirectParametersOf(head);
        const auto shown = [](const std::optional<QString>& value) {
            return value ? *value : QStringLiteral("<none>");
        };
        QCOMPARE(shown(parameters.code), code);
        QCOMPARE(shown(parameters.state), state);
        QCOMPARE(shown(parameters.error), error);
    }

    // The receiver binds only the IPv4 loopback address, so the IPv6 loopback connection must
    // fail.
    void listenerServesOneRequestOnTheIpv4LoopbackOnly() {
        GoogleLoopbackReceiver receiver;
        QVERIFY(receiver.listen());
        QTcpSocket overIpv6;
        overIpv6.connectToHost(QHostAddress::LocalHostIPv6, receiver.port());
        QVERIFY(!overIpv6.waitForConnected(2000));

        // A connection the browser opens and leaves silent does not hold the real request up.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(idle.waitForConnected(2000));
        QTcpSocket browser;
        browser.connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(browser.waitForConnected(2000));
        browser.write("GET /?code=c&state=s HTTP/1.1\r\nHost: localhost\r\n\r\n");
        // `arrived` finishes once a request has been parsed; its parameters are then read from the
        // receiver.
        const auto arrived = receiver.arrived();
        QTRY_VERIFY_WITH_TIMEOUT(arrived.isFinished(), 10'000);
        QCOMPARE(receiver.parameters().code, std::optional<QString>(QStringLiteral("c")));
        // Waits until the whole page has arrived before reading it all.
        QTRY_VERIFY_WITH_TIMEOUT(browser.peek(4096).contains("</html>"), 10'000);
        const auto page = QString::fromUtf8(browser.readAll());
        QVERIFY(page.startsWith(QStringLiteral("HTTP/1.1 200 OK\r\n")));
        QVERIFY(page.contains(QStringLiteral("text/html; charset=utf-8")));
        QVERIFY(page.contains(QStringLiteral("<h2>ยืนยันตัวตนสำเร็จ</h2>")));
        QVERIFY(page.contains(QStringLiteral("<p>กลับไปที่ Vantoro ได้เลย</p>")));
        // Only one request: the port takes no more.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, receiver.port());
        QVERIFY(!late.waitForConnected(2000));
    }

    // The credentials expired 60 seconds ago and have no access token value, so the first request
    // must renew them.
    void concurrentRequestsShareOneRenewal() {
        GoogleCredentials credentials;
        credentials.accessToken.type = QStringLiteral("Bearer");
        credentials.accessToken.expiryUtc = QDateTime::currentDateTimeUtc().addSecs(-60);
        credentials.refreshToken = server_->refreshToken;
        GoogleAuthorizedClient client(
            GoogleOAuthClientConfig{server_->clientId, server_->clientSecret,
                                    server_->baseUrl().resolved(QUrl("/token"))},
            credentials);
        // Both requests are started before either is awaited, so they overlap.
        auto first = client.accessToken();
        auto second = client.accessToken();
        QCOMPARE(await(std::move(first)), server_->accessToken);
        QCOMPARE(await(std::move(second)), server_->accessToken);
        // The two overlapping requests shared a single renewal at the token endpoint.
        QCOMPARE(server_->count(Route::Token), 1);
        // A fresh token is reused with no further renewal.
        QCOMPARE(await(client.accessToken()), server_->accessToken);
        QCOMPARE(server_->count(Route::Token), 1);
        // Once the client is closed, asking it for a token fails.
        client.close();
        QVERIFY(failureOf(client.accessToken()));
    }
};

// Runs every slot of the suite with Qt Test's command-line handling and returns `qExec`'s result,
// which is nonzero when any test fails.
int runGoogleSignInTests(int argc, char** argv) {
    TestGoogleSignIn tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_google_sign_in.moc"
