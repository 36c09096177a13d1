#pragma once

#include "core/json/json.h"
#include "features/sync/data/google_access_token_source.h"

#include <QCoroTask>
#include <QUrl>

#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

enum class HttpMethod { Get = 1, Post, Put, Delete };

// JSON requests to Google with the bearer token of the authorised client. An error reply (status
// outside 200 to 399) fails with GoogleApiError, a request without any reply with
// GoogleConnectionError; neither text holds the token or a request header.
class GoogleRestClient {
public:
    GoogleRestClient(QNetworkAccessManager* network,
                     std::shared_ptr<GoogleAccessTokenSource> tokenSource);

    // An empty reply body gives an empty object.
    QCoro::Task<Json> send(HttpMethod method, QUrl url, std::optional<Json> body);
    // Drive's multipart upload: the JSON metadata, then the media read from `media` as the request
    // is sent (the device is owned by the request from here on).
    QCoro::Task<Json> uploadMultipart(QUrl url, Json metadata, std::unique_ptr<QIODevice> media);

private:
    QCoro::Task<Json> finish(class QNetworkReply* reply);

    QNetworkAccessManager* network_;
    std::shared_ptr<GoogleAccessTokenSource> tokenSource_;
};
