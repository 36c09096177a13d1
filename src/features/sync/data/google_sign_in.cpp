/*
 * Runs Google sign-in as an authorization-code exchange: a local loopback receiver catches the
 * browser's redirect, and a code verifier's challenge goes into the address while the verifier
 * itself goes to the exchange. signIn closes any session, gets credentials, attaches a new
 * GoogleAuthorizedClient, then keeps the refresh token and finds the spreadsheet. restoreSession
 * builds a client from a kept refresh token instead. Both compare authorizedClient_ with their own
 * client to tell whether a close or a newer sign-in came meanwhile.
 */
#include "core/async/wait_within.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "features/sync/data/google_authorized_client.h"
#include "features/sync/data/google_drive_service.h"
#include "features/sync/data/google_loopback_receiver.h"
#include "features/sync/data/google_oauth_protocol.h"

#include <exception>

namespace {

const QString kBrowserNotOpened = QStringLiteral("ไม่สามารถเปิดเบราว์เซอร์เพื่อเข้าสู่ระบบ Google ได้");
const QString kNoPersistentToken = QStringLiteral("Google ไม่ส่ง refresh token สำหรับการเข้าสู่ระบบถาวร");
const QString kNoListener = QStringLiteral("เปิดพอร์ตในเครื่องเพื่อรับผลการเข้าสู่ระบบ Google ไม่ได้");
const QString kTimedOut = QStringLiteral("การเข้าสู่ระบบ Google ใช้เวลานานเกินไป");

} // namespace

// Blank or whitespace-only client id or secret counts as missing. So does a null tokenStore, so
// signIn and restoreSession can use the store without checking it.
bool GoogleDriveService::hasClientConfiguration() const {
    return !signInOptions_.clientId.trimmed().isEmpty() &&
           !signInOptions_.clientSecret.trimmed().isEmpty() && signInOptions_.tokenStore;
}

GoogleOAuthClientConfig GoogleDriveService::oauthClientConfig() const {
    return GoogleOAuthClientConfig{signInOptions_.clientId, signInOptions_.clientSecret,
                                   endpoints_.tokenEndpoint};
}

// attachAuthorizedClient gets a copy of the pointer first; after the move on the next line, client
// is empty.
void GoogleDriveService::attachSession(std::shared_ptr<GoogleAuthorizedClient> client) {
    attachAuthorizedClient(client);
    authorizedClient_ = std::move(client);
}

// listen comes first so that the redirect address carries the port the receiver actually got.
// State and verifier are new for each attempt.
QCoro::Task<GoogleCredentials> GoogleDriveService::_requestPersistentCredentials() {
    // Lives to the end of this attempt whichever way it ends, and closes everything with it.
    auto receiver = std::make_unique<GoogleLoopbackReceiver>();
    if (!receiver->listen()) {
        throw AppError(kNoListener);
    }
    const auto redirectUri = GoogleOAuth::redirectAddress(receiver->port());
    const auto state = GoogleOAuth::randomUrlSafeText();
    const auto codeVerifier = GoogleOAuth::randomUrlSafeText();
    const auto url = GoogleOAuth::authorizationUrl(endpoints_.authorizationPage,
                                                   signInOptions_.clientId, redirectUri, state,
                                                   GoogleOAuth::codeChallengeOf(codeVerifier));

    // opened stays false when no opener is set or the opener throws; both end in
    // kBrowserNotOpened.
    bool opened = false;
    if (signInOptions_.openUrl) {
        const auto opener = signInOptions_.openUrl;
        try {
            auto opening = opener(url);
            opened = co_await std::move(opening);
        } catch (...) {
            opened = false;
        }
    }
    if (!opened) {
        throw AppError(kBrowserNotOpened);
    }

    const auto limit = signInOptions_.redirectWaitLimit;
    // waitWithin answers false when nothing arrived within the limit, which fails as a
    // TimeoutError rather than an AppError.
    auto waiting = waitWithin(receiver->arrived(), limit);
    const bool came = co_await std::move(waiting);
    if (!came) {
        throw TimeoutError(kTimedOut);
    }
    // The browser has its page already; only now is the request looked at.
    const auto code = GoogleOAuth::checkedCode(receiver->parameters(), state);
    auto exchange =
        exchangeGoogleAuthorizationCode(oauthClientConfig(), code, redirectUri, codeVerifier);
    auto credentials = co_await std::move(exchange);
    co_return credentials;
}

QCoro::Task<> GoogleDriveService::signIn() {
    // Closing first means a sign-in that fails before the attach leaves no earlier session live.
    close();
    if (!hasClientConfiguration()) {
        throw AppError(notConfiguredMessage);
    }
    auto request = _requestPersistentCredentials();
    const auto credentials = co_await std::move(request);

    // The client is attached before the token is kept, so the spreadsheet lookup runs with it.
    auto client = std::make_shared<GoogleAuthorizedClient>(oauthClientConfig(), credentials);
    attachSession(client);

    // A sign-in that fails from here on leaves no live session behind: the caller shows the
    // failure as signed out, and nothing may then still act on the account.
    std::exception_ptr failure;
    try {
        const auto refreshToken = client->credentials().refreshToken;
        if (refreshToken.isEmpty()) {
            throw AppError(kNoPersistentToken);
        }
        const auto store = signInOptions_.tokenStore;
        co_await store->write(refreshToken);
        co_await _getOrCreateSpreadsheet();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only this sign-in's own client is closed; a session that replaced it meanwhile stays.
        if (authorizedClient_ == client) {
            close();
        }
        std::rethrow_exception(failure);
    }
}

// Answers false without configuration or without a kept token; a failure reading the store
// propagates.
QCoro::Task<bool> GoogleDriveService::restoreSession() {
    if (!hasClientConfiguration()) {
        co_return false;
    }
    const auto store = signInOptions_.tokenStore;
    // A failure of the keychain itself is the caller's to show.
    auto reading = store->read();
    const auto refreshToken = co_await std::move(reading);
    if (!refreshToken) {
        co_return false;
    }

    GoogleCredentials credentials;
    // Expired already, so that the first request renews it.
    credentials.accessToken = GoogleAccessToken{QStringLiteral("Bearer"), QString(),
                                                QDateTime::currentDateTimeUtc().addSecs(-60)};
    credentials.refreshToken = *refreshToken;
    credentials.scopes = GoogleOAuth::requestedScopes();
    auto client = std::make_shared<GoogleAuthorizedClient>(oauthClientConfig(), credentials);
    attachSession(client);

    bool restored = true;
    try {
        // A failure here is logged, not thrown, and ends as false.
        co_await _getOrCreateSpreadsheet();
    } catch (...) {
        restored = false;
        if (logger_) {
            logger_->error(QStringLiteral("Google session restore"), std::current_exception());
        }
    }
    // Closed or replaced meanwhile (a sign-out, a new sign-in): this restore did not restore.
    if (authorizedClient_ != client) {
        co_return false;
    }
    if (!restored) {
        close();
        co_return false;
    }
    co_return true;
}

// The session closes before the token is cleared, so it is gone even when clearing fails; without
// a store there is nothing to clear.
QCoro::Task<> GoogleDriveService::signOut() {
    close();
    const auto store = signInOptions_.tokenStore;
    if (!store) {
        co_return;
    }
    co_await store->clear();
}
