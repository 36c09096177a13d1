#pragma once

#include "features/sync/data/google_access_token_source.h"

// Hands Google's client the same access token every time, as a signed-in account would.
class FixedTokenSource : public GoogleAccessTokenSource {
public:
    explicit FixedTokenSource(QString token)
        : token_(std::move(token)) {}
    QCoro::Task<QString> accessToken() override {
        const auto token = token_;
        co_return token;
    }

private:
    QString token_;
};
