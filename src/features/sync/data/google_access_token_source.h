#pragma once

#include <QCoroTask>
#include <QString>

// An authorised client as the Drive service sees it: something that hands out a valid bearer
// access token, renewing it when needed. The sign-in makes one and gives it to the service.
class GoogleAccessTokenSource {
public:
    virtual ~GoogleAccessTokenSource() = default;
    // Fails when no token can be had (revoked, offline, ...); the text must not hold any token.
    virtual QCoro::Task<QString> accessToken() = 0;
};
