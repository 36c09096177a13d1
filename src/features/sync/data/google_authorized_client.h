#pragma once

#include "core/async/completion.h"
#include "features/sync/data/google_access_token_source.h"
#include "features/sync/data/google_oauth_protocol.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

// The program's OAuth client at Google and where its tokens are had.
struct GoogleOAuthClientConfig {
    QString clientId;
    QString clientSecret;
    QUrl tokenEndpoint;
};

// The OAuth 2.0 client of one signed-in session: hands out the access token, renewing it with the
// refresh token shortly before it expires (one renewal at a time, whoever asks). The refresh token
// and the scopes stay as they were given. Nothing here logs or reports a token.
class GoogleAuthorizedClient : public GoogleAccessTokenSource {
public:
    // Renewed this long before the expiry, so that a request does not arrive with a dead token.
    static constexpr int kRenewalMarginSeconds = 60;

    GoogleAuthorizedClient(GoogleOAuthClientConfig config, GoogleCredentials credentials);
    ~GoogleAuthorizedClient() override;

    QCoro::Task<QString> accessToken() override;
    const GoogleCredentials& credentials() const { return credentials_; }

    // Ends the session: no token is handed out any more, also not by a renewal under way.
    void close();
    bool isClosed() const { return closed_; }

private:
    bool hasUsableToken() const;
    QCoro::Task<QString> renew();

    GoogleOAuthClientConfig config_;
    GoogleCredentials credentials_;
    // This session's own HTTP client for the token endpoint.
    QNetworkAccessManager network_;
    std::shared_ptr<Completion<QString>> renewal_;
    bool closed_ = false;
};

// Trades the code of the loopback redirect for credentials. The redirect address and the PKCE
// verifier are the ones of the same attempt.
QCoro::Task<GoogleCredentials> exchangeGoogleAuthorizationCode(GoogleOAuthClientConfig config,
                                                               QString code, QString redirectUri,
                                                               QString codeVerifier);
