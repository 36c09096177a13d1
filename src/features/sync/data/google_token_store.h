#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Where the Google refresh token is kept between starts: the system's keychain, one item per
// keychain service name with the account "refresh_token". The token never appears in a command's
// arguments, a log or an error text.
class GoogleTokenStore {
public:
    static inline const QString account = QStringLiteral("refresh_token");

    virtual ~GoogleTokenStore() = default;
    // None when no token is kept. Fails only when the keychain cannot be reached at all.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Creates the item or replaces its token; fails with the keychain's own error text.
    virtual QCoro::Task<> write(QString token) = 0;
    // Removing an item that is not there succeeds; any other failure is reported, so that a
    // sign-out never claims a token gone that would sign the next start in again.
    virtual QCoro::Task<> clear() = 0;
};

// The freedesktop Secret Service through `secret-tool` (found on the search path, started
// directly): the token goes to its standard input and comes back on its standard output.
class SecretToolTokenStore : public GoogleTokenStore {
public:
    explicit SecretToolTokenStore(QString serviceName,
                                  QString program = QStringLiteral("secret-tool"));

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString token) override;
    QCoro::Task<> clear() override;

private:
    QString serviceName_;
    QString program_;
};

// The macOS keychain through `security` (found on the search path, started directly): one
// generic-password item with the service name and the account "refresh_token". Reading and removing
// name only the item in the arguments; writing sends the whole command on the standard input of
// `security -i`, so the token never appears in a command's arguments.
class MacosKeychainTokenStore : public GoogleTokenStore {
public:
    // The tool's exit code for "no such item".
    static constexpr int kItemNotFoundExitCode = 44;

    explicit MacosKeychainTokenStore(QString serviceName,
                                     QString program = QStringLiteral("security"));

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString token) override;
    QCoro::Task<> clear() override;

private:
    QString serviceName_;
    QString program_;
};

// The store of this platform for the given keychain service name.
std::shared_ptr<GoogleTokenStore> createGoogleTokenStore(const QString& serviceName);
