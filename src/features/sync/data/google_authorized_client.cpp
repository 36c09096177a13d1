/*
 * Keeps one session's OAuth access token fresh, and trades an authorization code for credentials;
 * both post a form to the token endpoint through postForm. accessToken returns the stored token
 * while it is valid beyond the renewal margin. Otherwise it starts a single renewal, and callers
 * arriving meanwhile await the same Completion. close only sets a flag, which accessToken and an
 * in-flight renew both check, so a closed client hands out no token.
 */
#include "features/sync/data/google_authorized_client.h"

#include "core/async/reply_wait.h"
#include "core/errors/app_error.h"
#include "features/sync/data/google_api_error.h"
#include "features/sync/data/google_drive_service.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <exception>

namespace {

// The request's network client was closed while it ran (a sign-out or the end of the program).
std::exception_ptr connectionClosed() {
    // Handed to awaitReply as a factory, so each wait that needs it gets its own exception.
    return std::make_exception_ptr(
        GoogleConnectionError(QStringLiteral("การเชื่อมต่อกับ Google ถูกปิดระหว่างทำงาน")));
}

// A token request with no transfer progress for 60 seconds is aborted.
constexpr int kTransferTimeoutMs = 60'000;

struct FormReply {
    int httpStatus = 0;
    QByteArray body;
};

QCoro::Task<FormReply> postForm(QNetworkAccessManager* network, QUrl url, QByteArray body) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    auto* reply = network->post(request, body);
    const ReplyOwner owned(reply);
    co_await awaitReply(reply, connectionClosed);
    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no reply arrived, so this becomes a connection error. Any status,
    // including 4xx or 5xx, is returned with its body for the protocol helpers to judge.
    if (!status.isValid()) {
        throw GoogleConnectionError(reply->errorString());
    }
    co_return FormReply{status.toInt(), reply->readAll()};
}

StateError closedError() {
    return StateError(GoogleDriveService::notSignedInMessage);
}

} // namespace

GoogleAuthorizedClient::GoogleAuthorizedClient(GoogleOAuthClientConfig config,
                                               GoogleCredentials credentials)
    : config_(std::move(config))
    , credentials_(std::move(credentials)) {}

GoogleAuthorizedClient::~GoogleAuthorizedClient() = default;

void GoogleAuthorizedClient::close() {
    closed_ = true;
}

// Usable only with a non-empty value and a valid expiry more than kRenewalMarginSeconds ahead: a
// token expiring at 12:00:30 is still handed out at 11:59:29 and renewed from 11:59:30 on.
bool GoogleAuthorizedClient::hasUsableToken() const {
    const auto& token = credentials_.accessToken;
    return !token.value.isEmpty() && token.expiryUtc.isValid() &&
           QDateTime::currentDateTimeUtc().addSecs(kRenewalMarginSeconds) < token.expiryUtc;
}

QCoro::Task<QString> GoogleAuthorizedClient::accessToken() {
    if (closed_) {
        throw closedError();
    }
    if (hasUsableToken()) {
        const auto value = credentials_.accessToken.value;
        co_return value;
    }
    if (renewal_) {
        // Someone else is renewing: share that renewal's outcome.
        const QFuture<QString> shared = renewal_->future();
        const auto value = co_await shared;
        co_return value;
    }
    // The Completion is given a factory for the same not-signed-in error that a closed client
    // throws.
    auto renewal = std::make_shared<Completion<QString>>(
        [] { return std::make_exception_ptr(closedError()); });
    // Published before the first suspension, so any caller arriving while renew runs takes the
    // shared branch above instead of starting a second renewal.
    renewal_ = renewal;
    std::exception_ptr failure;
    QString value;
    // The failure is caught instead of propagating, so renewal_ is cleared and the waiters are
    // told before this caller rethrows it.
    try {
        auto task = renew();
        value = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the outcome is delivered, so the next call checks the token afresh; after a
    // failure, the next caller starts a new renewal.
    renewal_.reset();
    if (failure) {
        renewal->fail(failure);
        std::rethrow_exception(failure);
    }
    renewal->succeed(value);
    co_return value;
}

QCoro::Task<QString> GoogleAuthorizedClient::renew() {
    const auto body = GoogleOAuth::formBody({
        {QStringLiteral("client_id"), config_.clientId},
        {QStringLiteral("client_secret"), config_.clientSecret},
        {QStringLiteral("refresh_token"), credentials_.refreshToken},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
    });
    const auto reply = co_await postForm(&network_, config_.tokenEndpoint, body);
    // close may have run while the request was out; the renewed token is then neither stored nor
    // handed out.
    if (closed_) {
        throw closedError();
    }
    // The current time is passed so the helper can derive the new expiry; any HTTP status reaches
    // it and it decides whether the reply holds a token.
    credentials_.accessToken = GoogleOAuth::accessTokenFromRefreshReply(
        reply.httpStatus, reply.body, QDateTime::currentDateTimeUtc());
    const auto value = credentials_.accessToken.value;
    co_return value;
}

QCoro::Task<GoogleCredentials> exchangeGoogleAuthorizationCode(GoogleOAuthClientConfig config,
                                                               QString code, QString redirectUri,
                                                               QString codeVerifier) {
    const auto body = GoogleOAuth::formBody({
        {QStringLiteral("client_id"), config.clientId},
        {QStringLiteral("client_secret"), config.clientSecret},
        {QStringLiteral("code"), code},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("code_verifier"), codeVerifier},
    });
    // A local network manager is enough because the coroutine frame keeps it alive until the post
    // has completed.
    QNetworkAccessManager network;
    const auto reply = co_await postForm(&network, config.tokenEndpoint, body);
    co_return GoogleOAuth::credentialsFromExchangeReply(reply.httpStatus, reply.body,
                                                        QDateTime::currentDateTimeUtc());
}
