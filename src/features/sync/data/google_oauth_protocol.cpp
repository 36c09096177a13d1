/*
 * Holds the network-free parts of the installed-application OAuth flow. These are the random state
 * and PKCE verifier text with its S256 challenge, the authorisation address built through
 * formBody, the reading of the loopback request head into RedirectParameters with its check by
 * checkedCode, and the conversion of token endpoint replies. Both reply functions share one path:
 * objectOf parses the body, a non-2xx status goes to failWithReply, and accessTokenOf builds the
 * token with an expiry of nowUtc plus the lifetime from lifetimeSecondsOf. Only the exchange also
 * demands a refresh token and records scopes. No state is kept between calls.
 */
#include "features/sync/data/google_oauth_protocol.h"

#include "core/errors/app_error.h"
#include "core/json/json.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <limits>

namespace GoogleOAuth {

namespace {

// Used when expires_in is absent, has another JSON type, or is a string that does not parse.
constexpr std::int64_t kDefaultLifetimeSeconds = 3600;
// Far beyond any lifetime Google gives; keeps the expiry a valid instant whatever the reply says.
constexpr std::int64_t kLongestLifetimeSeconds = 400LL * 24 * 3600;

const QString kRefusedPrefix = QStringLiteral("Google ปฏิเสธการเข้าสู่ระบบ: ");
const QString kNoCode = QStringLiteral("Google ไม่ส่งรหัสยืนยันกลับมา");
const QString kNoRefreshToken = QStringLiteral("Google ไม่ส่ง refresh token กลับมา กรุณายืนยันสิทธิ์อีกครั้ง");
const QString kNoAccessToken = QStringLiteral("Google ไม่ส่ง access token กลับมา");
const QString kExchangeFailed = QStringLiteral("Google token exchange ไม่สำเร็จ");

// Unpadded: 32 bytes become 43 characters.
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Percent-decodes, then rejects invalid UTF-8: an item such as code=%FF gives nullopt and is
// skipped by redirectParametersOf. A '+' is not turned into a space.
std::optional<QString> decodedUtf8(const QByteArray& percentEncoded) {
    const auto bytes = QByteArray::fromPercentEncoding(percentEncoded);
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Parsed before the status is checked, so a failed reply whose body is not a JSON object surfaces
// as FormatError rather than as the reply's own error texts.
Json objectOf(const QByteArray& body) {
    Json reply;
    try {
        reply = Json::parse(body.constData(), body.constData() + body.size());
    } catch (const Json::exception& error) {
        throw FormatError(QString::fromUtf8(error.what()));
    }
    if (!reply.is_object()) {
        throw FormatError(QStringLiteral("Google's token reply is not a JSON object"));
    }
    return reply;
}

// A key that is missing or holds a non-string counts as absent.
std::optional<QString> textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return fromStd(it->get<std::string>());
}

// Accepts an integer or a numeric string and clamps the result to 0..34,560,000 seconds: "3599 "
// gives 3599, -5 gives 0, and 3600.5 gives the default 3600. Unsigned values are capped before the
// cast, so one above the int64 range cannot wrap negative.
std::int64_t lifetimeSecondsOf(const Json& object) {
    const auto it = object.find("expires_in");
    std::int64_t seconds = kDefaultLifetimeSeconds;
    if (it != object.end() && it->is_number_integer()) {
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            seconds = value > std::uint64_t(kLongestLifetimeSeconds)
                          ? kLongestLifetimeSeconds
                          : static_cast<std::int64_t>(value);
        } else {
            seconds = it->get<std::int64_t>();
        }
    } else if (it != object.end() && it->is_string()) {
        bool ok = false;
        const auto value = fromStd(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) {
            seconds = value;
        }
    }
    return std::clamp<std::int64_t>(seconds, 0, kLongestLifetimeSeconds);
}

// An empty or missing access_token fails, and an empty or missing token_type becomes Bearer. The
// expiry is converted to UTC, so a nowUtc given in local time still yields a UTC instant.
GoogleAccessToken accessTokenOf(const Json& reply, const QDateTime& nowUtc) {
    const auto value = textOf(reply, "access_token");
    if (!value || value->isEmpty()) {
        throw AppError(kNoAccessToken);
    }
    const auto type = textOf(reply, "token_type");
    return GoogleAccessToken{type && !type->isEmpty() ? *type : QStringLiteral("Bearer"), *value,
                             nowUtc.toUTC().addSecs(lifetimeSecondsOf(reply))};
}

// error_description is preferred over error, and empty texts are passed over; when neither is
// usable, the generic exchange failure is reported.
[[noreturn]] void failWithReply(const Json& reply) {
    for (const char* key : {"error_description", "error"}) {
        const auto text = textOf(reply, key);
        if (text && !text->isEmpty()) {
            throw AppError(*text);
        }
    }
    throw AppError(kExchangeFailed);
}

bool isSuccess(int httpStatus) {
    return httpStatus >= 200 && httpStatus <= 299;
}

} // namespace

QStringList requestedScopes() {
    return {QStringLiteral("https://www.googleapis.com/auth/drive.file"),
            QStringLiteral("https://www.googleapis.com/auth/spreadsheets")};
}

// Eight 32-bit words from QRandomGenerator::system() make up the 32 bytes.
QString randomUrlSafeText() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return base64Url(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(quint32) * words.size()));
}

// The verifier is base64url text, so the Latin-1 conversion loses nothing.
QString codeChallengeOf(const QString& codeVerifier) {
    return base64Url(QCryptographicHash::hash(codeVerifier.toLatin1(), QCryptographicHash::Sha256));
}

QString redirectAddress(quint16 port) {
    return QStringLiteral("http://localhost:") + QString::number(port);
}

QUrl authorizationUrl(const QUrl& authorizationPage, const QString& clientId,
                      const QString& redirectUri, const QString& state,
                      const QString& codeChallenge) {
    // formBody has already percent-encoded every value (the space between scopes becomes %20), so
    // StrictMode takes the query as it is. Offline access with a forced consent prompt is what
    // asks Google for the refresh token that credentialsFromExchangeReply requires.
    QUrl url = authorizationPage;
    url.setQuery(QString::fromLatin1(formBody({
                     {QStringLiteral("client_id"), clientId},
                     {QStringLiteral("redirect_uri"), redirectUri},
                     {QStringLiteral("response_type"), QStringLiteral("code")},
                     {QStringLiteral("scope"), requestedScopes().join(QLatin1Char(' '))},
                     {QStringLiteral("access_type"), QStringLiteral("offline")},
                     {QStringLiteral("prompt"), QStringLiteral("consent")},
                     {QStringLiteral("state"), state},
                     {QStringLiteral("code_challenge"), codeChallenge},
                     {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                 })),
                 QUrl::StrictMode);
    return url;
}

// Fields keep their order: {("a","x y"),("b","1+1")} gives a=x%20y&b=1%2B1, and no fields give an
// empty body.
QByteArray formBody(const std::vector<std::pair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Whichever blank line comes first wins, CRLF or bare LF: for "GET / HTTP/1.1\r\n\r\n" the result
// is 18, the length of the whole text.
qsizetype requestHeadEnd(const QByteArray& received) {
    const auto crlf = received.indexOf("\r\n\r\n");
    const auto lf = received.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf + 2 <= lf)) {
        return crlf + 4;
    }
    return lf >= 0 ? lf + 2 : -1;
}

RedirectParameters redirectParametersOf(const QByteArray& requestHead) {
    RedirectParameters parameters;
    auto lineEnd = requestHead.indexOf('\n');
    // trimmed drops the trailing \r of a CRLF line.
    const auto line = (lineEnd < 0 ? requestHead : requestHead.left(lineEnd)).trimmed();
    const auto parts = line.split(' ');
    if (parts.size() < 2) {
        return parameters;
    }
    // The request target is the second space-separated word, and a fragment is cut off before the
    // query is read. For example, "GET /?code=a%2Fb&state=xyz HTTP/1.1" gives code "a/b" and state
    // "xyz".
    auto target = parts.at(1);
    const auto hash = target.indexOf('#');
    if (hash >= 0) {
        target.truncate(hash);
    }
    const auto question = target.indexOf('?');
    if (question < 0) {
        return parameters;
    }
    for (const auto& item : target.mid(question + 1).split('&')) {
        const auto equals = item.indexOf('=');
        // An item without '=' gets an empty value; names other than the three below are ignored.
        const auto name = decodedUtf8(equals < 0 ? item : item.left(equals));
        const auto value = decodedUtf8(equals < 0 ? QByteArray() : item.mid(equals + 1));
        if (!name || !value) {
            continue;
        }
        std::optional<QString>* slot = nullptr;
        if (*name == QLatin1String("error")) {
            slot = &parameters.error;
        } else if (*name == QLatin1String("code")) {
            slot = &parameters.code;
        } else if (*name == QLatin1String("state")) {
            slot = &parameters.state;
        }
        // The first occurrence counts; a repeated name cannot replace what was read.
        if (slot && !slot->has_value()) {
            *slot = *value;
        }
    }
    return parameters;
}

// An error in the redirect wins even when a code came with it. The state must be present and equal
// a non-empty expected value, and the code must be non-empty; any miss gives the same no-code
// text.
QString checkedCode(const RedirectParameters& parameters, const QString& expectedState) {
    if (parameters.error) {
        throw AppError(kRefusedPrefix + *parameters.error);
    }
    if (!parameters.code || parameters.code->isEmpty() || !parameters.state ||
        expectedState.isEmpty() || *parameters.state != expectedState) {
        throw AppError(kNoCode);
    }
    return *parameters.code;
}

// The refresh token is mandatory here. Scopes come from the reply's space-separated scope when it
// is present (an empty string gives an empty list) and from requestedScopes() otherwise.
GoogleCredentials credentialsFromExchangeReply(int httpStatus, const QByteArray& body,
                                               const QDateTime& nowUtc) {
    const auto reply = objectOf(body);
    if (!isSuccess(httpStatus)) {
        failWithReply(reply);
    }
    const auto refreshToken = textOf(reply, "refresh_token");
    if (!refreshToken || refreshToken->isEmpty()) {
        throw AppError(kNoRefreshToken);
    }
    GoogleCredentials credentials;
    credentials.accessToken = accessTokenOf(reply, nowUtc);
    credentials.refreshToken = *refreshToken;
    const auto scope = textOf(reply, "scope");
    credentials.scopes =
        scope ? scope->split(QLatin1Char(' '), Qt::SkipEmptyParts) : requestedScopes();
    return credentials;
}

// Same parsing as the exchange, but refresh_token is not required.
GoogleAccessToken accessTokenFromRefreshReply(int httpStatus, const QByteArray& body,
                                              const QDateTime& nowUtc) {
    const auto reply = objectOf(body);
    if (!isSuccess(httpStatus)) {
        failWithReply(reply);
    }
    return accessTokenOf(reply, nowUtc);
}

} // namespace GoogleOAuth
