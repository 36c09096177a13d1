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

std::shared_ptr<GoogleTokenStore> createGoogleTokenStore(const QString& serviceName) {
    return std::make_shared<SecretToolTokenStore>(serviceName);
}
