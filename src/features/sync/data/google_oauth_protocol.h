#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

// The pieces of Google's OAuth 2.0 flow for installed applications that need no network: the
// authorisation address, the form bodies, the loopback request the browser sends back and the
// token replies. Plain functions, so that they can be fed arbitrary input on their own.

struct GoogleAccessToken {
    QString type;
    QString value;
    QDateTime expiryUtc;
};

struct GoogleCredentials {
    GoogleAccessToken accessToken;
    QString refreshToken;
    QStringList scopes;
};

namespace GoogleOAuth {

// Drive files the program creates or opens, then Sheets; in this order wherever both are sent.
QStringList requestedScopes();

// 32 bytes of the system's random source, base64url without padding (43 characters): the state
// value and the PKCE code verifier.
QString randomUrlSafeText();
// BASE64URL(SHA-256(verifier)) for code_challenge_method S256.
QString codeChallengeOf(const QString& codeVerifier);

// "http://localhost:" and the port, nothing after it.
QString redirectAddress(quint16 port);

QUrl authorizationUrl(const QUrl& authorizationPage, const QString& clientId,
                      const QString& redirectUri, const QString& state,
                      const QString& codeChallenge);

// application/x-www-form-urlencoded, every name and value percent-encoded ("+" included).
QByteArray formBody(const std::vector<std::pair<QString, QString>>& fields);

// The parameters of the one request the loopback listener serves.
struct RedirectParameters {
    std::optional<QString> error;
    std::optional<QString> code;
    std::optional<QString> state;
};

// Where the head of a request ends (just after its blank line), or -1 while it is incomplete.
qsizetype requestHeadEnd(const QByteArray& received);
// Reads "error", "code" and "state" from the query of a request's first line, whatever its method
// or path. Anything unreadable counts as absent.
RedirectParameters redirectParametersOf(const QByteArray& requestHead);

// Fails with the texts shown to the user when the redirect does not carry a usable code for
// `expectedState`; gives the code otherwise.
QString checkedCode(const RedirectParameters& parameters, const QString& expectedState);

// The reply to the code exchange. Fails with the reply's own error texts, or with FormatError when
// the body is not a JSON object.
GoogleCredentials credentialsFromExchangeReply(int httpStatus, const QByteArray& body,
                                               const QDateTime& nowUtc);
// The reply to a renewal: a new access token; the refresh token and scopes stay as they were.
GoogleAccessToken accessTokenFromRefreshReply(int httpStatus, const QByteArray& body,
                                              const QDateTime& nowUtc);

} // namespace GoogleOAuth
