#include "features/sync/data/google_token_store.h"

#include "core/errors/app_error.h"
#include "core/process/process_error.h"
#include "core/process/process_runner.h"

#include <QStandardPaths>

namespace {

const QString kLabel = QStringLiteral("Vantoro Google sign-in");

// What the tool said on its standard error, without the token should it ever echo it.
QString errorOutputOf(const ProcessResult& result, const QString& token = {}) {
    auto text = QString::fromUtf8(result.standardError).trimmed();
    if (!token.isEmpty()) {
        text.replace(token, QStringLiteral("***"));
    }
    return text;
}

} // namespace

SecretToolTokenStore::SecretToolTokenStore(QString serviceName, QString program)
    : serviceName_(std::move(serviceName))
    , program_(std::move(program)) {}

namespace {

// The tool is looked up on the search path of this process at every run and started directly.
QCoro::Task<ProcessResult> runTool(QString program, QStringList arguments, ProcessOptions options) {
    const auto resolved = QStandardPaths::findExecutable(program);
    if (resolved.isEmpty()) {
        throw ProcessError(program, arguments, QStringLiteral("Program not found"));
    }
    auto result = co_await runProcess(resolved, arguments, std::move(options));
    if (!result.started) {
        throw ProcessError(program, arguments, result.startError);
    }
    co_return result;
}

} // namespace

QCoro::Task<std::optional<QString>> SecretToolTokenStore::read() {
    const QStringList arguments{QStringLiteral("lookup"), QStringLiteral("service"), serviceName_,
                                QStringLiteral("account"), account};
    const auto result = co_await runTool(program_, arguments, ProcessOptions());
    if (!result.succeeded()) {
        // No item: a plain non-zero exit. An unreachable Secret Service says why on standard
        // error, and must not pass for "signed out".
        const auto error = errorOutputOf(result);
        if (error.isEmpty()) {
            co_return std::nullopt;
        }
        throw AppError(error);
    }
    const auto token = QString::fromUtf8(result.standardOutput).trimmed();
    if (token.isEmpty()) {
        co_return std::nullopt;
    }
    co_return token;
}

QCoro::Task<> SecretToolTokenStore::write(QString token) {
    const QStringList arguments{QStringLiteral("store"),   QStringLiteral("--label=") + kLabel,
                                QStringLiteral("service"), serviceName_,
                                QStringLiteral("account"), account};
    ProcessOptions options;
    options.standardInput = token.toUtf8();
    const auto result = co_await runTool(program_, arguments, std::move(options));
    if (result.succeeded()) {
        co_return;
    }
    auto error = errorOutputOf(result, token);
    if (error.isEmpty()) {
        error = QStringLiteral("secret-tool ") +
                (result.crashed ? result.endText()
                                : QStringLiteral("exit code %1").arg(result.exitCode));
    }
    throw AppError(error);
}

QCoro::Task<> SecretToolTokenStore::clear() {
    const QStringList arguments{QStringLiteral("clear"), QStringLiteral("service"), serviceName_,
                                QStringLiteral("account"), account};
    const auto result = co_await runTool(program_, arguments, ProcessOptions());
    if (result.succeeded()) {
        co_return;
    }
    const auto error = errorOutputOf(result);
    if (error.isEmpty() && !result.crashed) {
        // Nothing matched: the item is gone either way.
        co_return;
    }
    throw AppError(error.isEmpty() ? QStringLiteral("secret-tool ") + result.endText() : error);
}

MacosKeychainTokenStore::MacosKeychainTokenStore(QString serviceName, QString program)
    : serviceName_(std::move(serviceName))
    , program_(std::move(program)) {}

namespace {

// Interactive `security` splits its command line at blanks and reads quotes and backslashes
// itself: only words that need none of that go into the line. Google's tokens and the service
// name are made of these characters.
bool isPlainWord(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           QStringView(u"-._~/+=").contains(c);
        if (!plain) {
            return false;
        }
    }
    return true;
}

QString failureText(const ProcessResult& result, const QString& token = {}) {
    const auto error = errorOutputOf(result, token);
    if (!error.isEmpty()) {
        return error;
    }
    return QStringLiteral("security ") +
           (result.crashed ? result.endText()
                           : QStringLiteral("exit code %1").arg(result.exitCode));
}

} // namespace

QCoro::Task<std::optional<QString>> MacosKeychainTokenStore::read() {
    const QStringList arguments{QStringLiteral("find-generic-password"),
                                QStringLiteral("-s"),
                                serviceName_,
                                QStringLiteral("-a"),
                                account,
                                QStringLiteral("-w")};
    const auto result = co_await runTool(program_, arguments, ProcessOptions());
    if (!result.succeeded()) {
        if (!result.crashed && result.exitCode == kItemNotFoundExitCode) {
            co_return std::nullopt;
        }
        // A locked or unreachable keychain must not pass for "signed out".
        throw AppError(failureText(result));
    }
    const auto token = QString::fromUtf8(result.standardOutput).trimmed();
    if (token.isEmpty()) {
        co_return std::nullopt;
    }
    co_return token;
}

QCoro::Task<> MacosKeychainTokenStore::write(QString token) {
    if (!isPlainWord(token) || !isPlainWord(serviceName_)) {
        throw AppError(QStringLiteral(
            "The Google sign-in could not be kept: the keychain tool cannot take its characters"));
    }
    ProcessOptions options;
    options.standardInput =
        (QStringLiteral("add-generic-password -U -s ") + serviceName_ + QStringLiteral(" -a ") +
         account + QStringLiteral(" -w ") + token + QLatin1Char('\n'))
            .toUtf8();
    const QStringList arguments{QStringLiteral("-i")};
    const auto result = co_await runTool(program_, arguments, std::move(options));
    // The interactive tool may end well after a command of it failed; it says so on standard
    // error, which stays empty when the item was stored.
    if (result.succeeded() && errorOutputOf(result).isEmpty()) {
        co_return;
    }
    throw AppError(failureText(result, token));
}

QCoro::Task<> MacosKeychainTokenStore::clear() {
    const QStringList arguments{QStringLiteral("delete-generic-password"), QStringLiteral("-s"),
                                serviceName_, QStringLiteral("-a"), account};
    const auto result = co_await runTool(program_, arguments, ProcessOptions());
    if (result.succeeded() || (!result.crashed && result.exitCode == kItemNotFoundExitCode)) {
        // Removed, or not there: the item is gone either way.
        co_return;
    }
    throw AppError(failureText(result));
}

std::shared_ptr<GoogleTokenStore> createGoogleTokenStore(const QString& serviceName) {
#if defined(Q_OS_MACOS)
    return std::make_shared<MacosKeychainTokenStore>(serviceName);
#else
    return std::make_shared<SecretToolTokenStore>(serviceName);
#endif
}
