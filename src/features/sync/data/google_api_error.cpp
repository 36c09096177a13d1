/*
 * Gives the two Google error types their display text: the API error packs status, reason phrase,
 * message and reasons into one parenthesised line.
 */
#include "features/sync/data/google_api_error.h"

GoogleApiError::GoogleApiError(int httpStatus, QString reasonPhrase, QString message,
                               QStringList reasons)
    : AppError(std::move(message))
    , httpStatus_(httpStatus)
    , reasonPhrase_(std::move(reasonPhrase))
    , reasons_(std::move(reasons)) {}

QString GoogleApiError::displayText() const {
    // With status 403, phrase "Forbidden", message "m" and reasons a, b, the text is
    // "DetailedApiRequestError(status: 403 Forbidden, message: m, reasons: a, b)".
    auto text = QStringLiteral("DetailedApiRequestError(status: %1").arg(httpStatus_);
    if (!reasonPhrase_.isEmpty()) {
        text += QLatin1Char(' ') + reasonPhrase_;
    }
    text += QStringLiteral(", message: ") + message();
    if (!reasons_.isEmpty()) {
        text += QStringLiteral(", reasons: ") + reasons_.join(QStringLiteral(", "));
    }
    return text + QLatin1Char(')');
}

QString GoogleConnectionError::displayText() const {
    return QStringLiteral("ClientException: ") + message();
}
