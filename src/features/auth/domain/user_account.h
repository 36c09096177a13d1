#pragma once

#include "core/json/json.h"
#include "features/auth/domain/app_permission.h"

#include <QList>
#include <QString>

// One local account. The password is kept only as the SHA-256 of the salt, ":" and the password.
struct UserAccount {
    QString username;
    QString passwordHash;
    QString passwordSalt;
    AppPermissionSet permissions;

    // The three texts are required; "permissions" may be an array, null or missing. Unknown
    // permission names and elements that are not texts are dropped, and the set is rebuilt in
    // declaration order. Fails with FormatError on anything else.
    static UserAccount fromJson(const Json& json);
    // Members in the stored order; permissions by name in the set's order.
    Json toJson() const;

    friend bool operator==(const UserAccount&, const UserAccount&) = default;
};

// The stored user list: a JSON array of accounts; elements that are not objects are passed over.
// Fails with FormatError when the text is not JSON, not an array, or an account is broken.
QList<UserAccount> userAccountsFromStoredText(const QString& text);
