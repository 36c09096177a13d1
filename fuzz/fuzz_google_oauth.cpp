// Feeds arbitrary bytes to what the Google sign-in reads from outside: the request the browser
// sends to the loopback listener (request line, query, code and state) and the token endpoint's
// JSON replies. Nothing may crash; whatever is accepted must be usable.
#include "core/errors/app_error.h"
#include "features/sync/data/google_oauth_protocol.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <cstdlib>

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
const QString kState = QStringLiteral("fuzz-state");

void loopbackRequest(const QByteArray& received) {
    const auto end = GoogleOAuth::requestHeadEnd(received);
    if (end < -1 || end > received.size()) {
        std::abort();
    }
    const auto parameters =
        GoogleOAuth::redirectParametersOf(end < 0 ? received : received.left(end));
    try {
        const auto code = GoogleOAuth::checkedCode(parameters, kState);
        if (code.isEmpty() || parameters.error || parameters.state != kState) {
            std::abort();
        }
    } catch (const AppError&) {
    }
}

void tokenReplies(int status, const QByteArray& body) {
    try {
        const auto credentials = GoogleOAuth::credentialsFromExchangeReply(status, body, kNow);
        if (status < 200 || status > 299 || credentials.refreshToken.isEmpty() ||
            credentials.accessToken.value.isEmpty() || credentials.accessToken.type.isEmpty() ||
            !credentials.accessToken.expiryUtc.isValid() ||
            credentials.accessToken.expiryUtc < kNow) {
            std::abort();
        }
    } catch (const AppError&) {
    }
    try {
        const auto token = GoogleOAuth::accessTokenFromRefreshReply(status, body, kNow);
        if (token.value.isEmpty() || !token.expiryUtc.isValid() || token.expiryUtc < kNow) {
            std::abort();
        }
    } catch (const AppError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    loopbackRequest(bytes);
    // The first byte picks the reply's status among the interesting ones.
    static constexpr int kStatuses[] = {200, 201, 299, 300, 400, 401, 500, 0};
    const int status = size > 0 ? kStatuses[data[0] % 8] : 200;
    tokenReplies(status, size > 0 ? bytes.mid(1) : bytes);
    return 0;
}
