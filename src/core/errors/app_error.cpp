/*
 * Gives each error type its display text, with prefixes such as "FormatException: " and "Bad
 * state: ". errorText uses an AppError's displayText and falls back to what() for any other
 * std::exception.
 */
#include "core/errors/app_error.h"

#include "core/errors/system_error_text.h"

namespace {
const QString kBadStatePrefix = QStringLiteral("Bad state: ");
}

AppError::AppError(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8()) {}

QString StateError::displayText() const {
    return kBadStatePrefix + message();
}

FileSystemError::FileSystemError(QString message, QString path, FileSystemProblem problem)
    : AppError(std::move(message))
    , path_(std::move(path))
    , problem_(problem) {}

QString FileSystemError::displayText() const {
    // A message set by shownAs replaces the stored one. Otherwise the stored message goes through
    // withSystemErrorName.
    const QString shown = shownMessage_.isEmpty() ? withSystemErrorName(message()) : shownMessage_;
    if (path_.isEmpty()) {
        return QStringLiteral("FileSystemException: ") + shown;
    }
    return QStringLiteral("FileSystemException: %1, path = '%2'").arg(shown, path_);
}

// Returns a changed copy; the original keeps its own text.
FileSystemError FileSystemError::shownAs(QString thaiMessage) const {
    FileSystemError shown(*this);
    shown.shownMessage_ = std::move(thaiMessage);
    return shown;
}

QString FormatError::displayText() const {
    return QStringLiteral("FormatException: ") + message();
}

ChannelError::ChannelError(QString code, QString message, QVariant details)
    : AppError(std::move(message))
    , code_(std::move(code))
    , details_(std::move(details)) {}

QString ChannelError::displayText() const {
    return QStringLiteral("PlatformException(%1, %2)").arg(code_, message());
}

QString errorText(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->displayText();
    }
    return QString::fromUtf8(error.what());
}

// A null pointer gives an empty string, and anything not derived from std::exception gives
// "Unknown error".
QString errorText(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Removes only the first occurrence, wherever it stands: "Error: Bad state: x" becomes "Error: x".
QString withoutBadStatePrefix(QString text) {
    const auto at = text.indexOf(kBadStatePrefix);
    if (at >= 0) {
        text.remove(at, kBadStatePrefix.size());
    }
    return text;
}
