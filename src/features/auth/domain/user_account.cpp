/*
 * Converts accounts to and from JSON objects and reads the whole stored list. Reading is strict
 * about the three texts and the shape of the list, but lenient inside the permissions list. A name
 * no longer in the enumeration makes an account lose that permission instead of failing to load.
 */
#include "features/auth/domain/user_account.h"

#include "core/errors/app_error.h"

namespace {

QString requiredText(const Json& json, const char* key) {
    const auto it = json.find(key);
    // An empty text passes. Only a missing member, or one of another JSON type, fails, and the
    // message names the key.
    if (it == json.end() || !it->is_string()) {
        throw FormatError(
            QStringLiteral("A stored user account has no text \"%1\"").arg(QString::fromUtf8(key)));
    }
    return fromStd(it->get_ref<const std::string&>());
}

AppPermissionSet readPermissions(const Json& json) {
    const auto it = json.find("permissions");
    if (it == json.end() || it->is_null()) {
        return {};
    }
    if (!it->is_array()) {
        throw FormatError(
            QStringLiteral("The permissions of a stored user account are not a list"));
    }
    // Marks are set by enumerator value, so duplicate names collapse and the rebuilt set follows
    // declaration order. For example, stored ["syncView", "recordView"] loads as recordView, then
    // syncView.
    std::array<bool, kAppPermissionCount> selected{};
    for (const Json& element : *it) {
        if (!element.is_string()) {
            continue;
        }
        if (const auto permission = appPermissionFromName(element.get_ref<const std::string&>())) {
            selected[static_cast<std::size_t>(*permission)] = true;
        }
    }
    AppPermissionSet permissions;
    for (std::size_t i = 0; i < kAppPermissionCount; ++i) {
        if (selected[i]) {
            permissions.insert(static_cast<AppPermission>(i));
        }
    }
    return permissions;
}

} // namespace

UserAccount UserAccount::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("A stored user account is not an object"));
    }
    UserAccount account;
    // Permissions are read first, so an account whose permissions are not a list reports that,
    // even when its texts are also missing.
    account.permissions = readPermissions(json);
    account.username = requiredText(json, "username");
    account.passwordHash = requiredText(json, "passwordHash");
    account.passwordSalt = requiredText(json, "passwordSalt");
    return account;
}

Json UserAccount::toJson() const {
    Json names = Json::array();
    for (const AppPermission permission : permissions) {
        names.push_back(toStd(appPermissionName(permission)));
    }
    Json json = Json::object();
    json["username"] = toStd(username);
    json["passwordHash"] = toStd(passwordHash);
    json["passwordSalt"] = toStd(passwordSalt);
    json["permissions"] = std::move(names);
    return json;
}

QList<UserAccount> userAccountsFromStoredText(const QString& text) {
    const Json list = parseJson(text);
    if (!list.is_array()) {
        throw FormatError(QStringLiteral("The stored user list is not a list"));
    }
    QList<UserAccount> users;
    for (const Json& element : list) {
        // Any one broken object throws out of the loop, so the caller gets no list at all rather
        // than the accounts read before it.
        if (element.is_object()) {
            users.append(UserAccount::fromJson(element));
        }
    }
    return users;
}
