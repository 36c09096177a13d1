/*
 * Sends authorised requests to Google's REST APIs through the QNetworkAccessManager it is given,
 * and turns each reply into JSON. send and uploadMultipart both first await an access token from
 * the token source, then build the request with authorisedRequest and pass the reply to finish.
 * finish waits for the reply and throws in three cases: GoogleConnectionError when there is no
 * HTTP status or the transfer broke, a GoogleApiError from apiErrorOf for statuses outside
 * 200–399, and FormatError for a body that is not JSON. Otherwise it returns the parsed JSON.
 */
#include "features/sync/data/google_rest_client.h"

#include "core/async/reply_wait.h"
#include "core/text/utf8_cut.h"
#include "features/sync/data/google_api_error.h"

#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The request's network client was closed while it ran (a sign-out or the end of the program).
std::exception_ptr connectionClosed() {
    return std::make_exception_ptr(
        GoogleConnectionError(QStringLiteral("การเชื่อมต่อกับ Google ถูกปิดระหว่างทำงาน")));
}

// Inactivity limit: a stalled request must end, or an upload run would never finish.
constexpr int kTransferTimeoutMs = 60'000;

QNetworkRequest authorisedRequest(const QUrl& url, const QString& accessToken) {
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    // When no bytes move for 60 seconds, Qt aborts the transfer, which finish then turns into an
    // error.
    request.setTransferTimeout(kTransferTimeoutMs);
    // The same HTTP/1.1 road in production and against the local test server.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

// Reached only by a value outside the four named methods.
QByteArray verbOf(HttpMethod method) {
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Delete:
        return "DELETE";
    }
    return "GET";
}

// Collects each errors[].reason string and then status, dropping repeats but keeping the first
// order: reason notFound with status NOT_FOUND gives [notFound, NOT_FOUND].
QStringList reasonsOf(const Json& error) {
    QStringList reasons;
    if (const auto errors = error.find("errors"); errors != error.end() && errors->is_array()) {
        for (const auto& item : *errors) {
            if (item.is_object()) {
                const auto reason = item.find("reason");
                if (reason != item.end() && reason->is_string()) {
                    reasons.append(fromStd(reason->get<std::string>()));
                }
            }
        }
    }
    if (const auto status = error.find("status"); status != error.end() && status->is_string()) {
        reasons.append(fromStd(status->get<std::string>()));
    }
    reasons.removeDuplicates();
    return reasons;
}

GoogleApiError apiErrorOf(int status, const QString& reasonPhrase, const QByteArray& body) {
    QString message;
    QStringList reasons;
    // Parsed without exceptions, so a non-JSON error body just falls through to the raw-text
    // message.
    const auto reply = Json::parse(body.constData(), body.constData() + body.size(), nullptr,
                                   /*allow_exceptions=*/false);
    if (reply.is_object()) {
        const auto error = reply.find("error");
        if (error != reply.end() && error->is_object()) {
            const auto text = error->find("message");
            if (text != error->end() && text->is_string()) {
                message = fromStd(text->get<std::string>());
            }
            reasons = reasonsOf(*error);
        } else if (error != reply.end() && error->is_string()) {
            message = fromStd(error->get<std::string>());
        }
    }
    if (message.isEmpty()) {
        // With no message in the JSON, the body's first 500 bytes from utf8Head, trimmed, become
        // the message.
        message = QString::fromUtf8(utf8Head(body, 500)).trimmed();
    }
    return GoogleApiError(status, reasonPhrase, message, reasons);
}

} // namespace

GoogleRestClient::GoogleRestClient(QNetworkAccessManager* network,
                                   std::shared_ptr<GoogleAccessTokenSource> tokenSource)
    : network_(network)
    , tokenSource_(std::move(tokenSource)) {}

// Every verb goes through sendCustomRequest; the JSON content type and payload are set only when a
// body is given.
QCoro::Task<Json> GoogleRestClient::send(HttpMethod method, QUrl url, std::optional<Json> body) {
    const auto token = co_await tokenSource_->accessToken();
    auto request = authorisedRequest(url, token);
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json; charset=UTF-8"));
        payload = dumpCompact(*body).toUtf8();
    }
    QNetworkReply* reply = nullptr;
    if (body) {
        reply = network_->sendCustomRequest(request, verbOf(method), payload);
    } else {
        reply = network_->sendCustomRequest(request, verbOf(method));
    }
    co_return co_await finish(reply);
}

QCoro::Task<Json> GoogleRestClient::uploadMultipart(QUrl url, Json metadata,
                                                    std::unique_ptr<QIODevice> media) {
    const auto token = co_await tokenSource_->accessToken();
    auto request = authorisedRequest(url, token);
    // The media device is streamed rather than read into memory first.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    auto* multipart = new QHttpMultiPart(QHttpMultiPart::RelatedType);
    QHttpPart metadataPart;
    metadataPart.setHeader(QNetworkRequest::ContentTypeHeader,
                           QByteArrayLiteral("application/json; charset=UTF-8"));
    metadataPart.setBody(dumpCompact(metadata).toUtf8());
    multipart->append(metadataPart);

    QHttpPart mediaPart;
    mediaPart.setHeader(QNetworkRequest::ContentTypeHeader,
                        QByteArrayLiteral("application/octet-stream"));
    // Ownership passes by parenting: the media device goes to the multipart and the multipart to
    // the reply, so the device and parts live as long as the reply.
    media->setParent(multipart);
    mediaPart.setBodyDevice(media.release());
    multipart->append(mediaPart);

    auto* reply = network_->post(request, multipart);
    multipart->setParent(reply);
    co_return co_await finish(reply);
}

QCoro::Task<Json> GoogleRestClient::finish(QNetworkReply* reply) {
    const ReplyOwner owned(reply);
    co_await awaitReply(reply, connectionClosed);
    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The body is read before the checks so that error replies still have their text for
    // apiErrorOf.
    const auto body = reply->readAll();
    // No HTTP status means no response arrived at all, for example a refused connection or a
    // timeout.
    if (!status.isValid()) {
        throw GoogleConnectionError(reply->errorString());
    }
    const auto code = status.toInt();
    // Redirect statuses 300–399 pass as success; only codes outside 200–399 become GoogleApiError.
    if (code < 200 || code > 399) {
        throw apiErrorOf(
            code, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), body);
    }
    if (reply->error() != QNetworkReply::NoError) {
        // A reply that began well and then broke off.
        throw GoogleConnectionError(reply->errorString());
    }
    // An empty or whitespace-only body, such as that of a 204 reply, yields an empty JSON object.
    if (body.trimmed().isEmpty()) {
        co_return Json::object();
    }
    const auto parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr,
                                    /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        throw FormatError(QStringLiteral("Google replied with text that is not JSON"));
    }
    co_return parsed;
}
