// Feeds arbitrary bytes to the reader of the stored user list: UTF-8 text, a JSON array of
// accounts. A refusal must be a FormatError; every account read holds known permissions once
// each, in declaration order, and writes out and reads back to itself.

#include "core/errors/app_error.h"
#include "core/json/json.h"
#include "features/auth/domain/user_account.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzzInputText(data, size);
    QList<UserAccount> users;
    try {
        users = userAccountsFromStoredText(text);
    } catch (const FormatError&) {
        return 0;
    }
    Json list = Json::array();
    for (const UserAccount& user : users) {
        require(user.permissions.size() <= kAppPermissionCount);
        int previous = -1;
        for (const AppPermission permission : user.permissions) {
            require(static_cast<int>(permission) > previous);
            previous = static_cast<int>(permission);
        }
        list.push_back(user.toJson());
    }
    require(userAccountsFromStoredText(dumpCompact(list)) == users);
    return 0;
}
