#pragma once

#include <QException>
#include <QString>
#include <QVariant>

#include <exception>

// Every failure of the application is one of these. They derive from QException so that a failure
// raised on a worker thread crosses a QFuture unchanged instead of becoming QUnhandledException.
class AppError : public QException {
public:
    explicit AppError(QString message);

    const QString& message() const { return message_; }
    // The text shown to the user and written to the console.
    virtual QString displayText() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

    void raise() const override { throw *this; }
    AppError* clone() const override { return new AppError(*this); }

private:
    QString message_;
    QByteArray utf8_;
};

#define VANTORO_ERROR_CLONE(Type)                                                                  \
    void raise() const override {                                                                  \
        throw *this;                                                                               \
    }                                                                                              \
    Type* clone() const override {                                                                 \
        return new Type(*this);                                                                    \
    }

// Misuse and unavailable states.
class StateError : public AppError {
public:
    using AppError::AppError;
    QString displayText() const override;
    VANTORO_ERROR_CLONE(StateError)
};

// What a file-system failure was, where a caller decides by it (never by the message's text).
enum class FileSystemProblem {
    other,
    // The recordings folder cannot be created or does not pass its write test.
    recordingFolderUnusable,
    // The disk (or the user's share of it) has no space left.
    noSpace,
};

// A file operation failed; path is empty when none applies. An operating-system error as the
// message is shown with its Thai name in front.
class FileSystemError : public AppError {
public:
    FileSystemError(QString message, QString path = {},
                    FileSystemProblem problem = FileSystemProblem::other);
    const QString& path() const { return path_; }
    FileSystemProblem problem() const { return problem_; }
    QString displayText() const override;
    // The same failure, keeping its message, shown to the shop with a Thai text in its place.
    FileSystemError shownAs(QString thaiMessage) const;
    VANTORO_ERROR_CLONE(FileSystemError)

private:
    QString path_;
    FileSystemProblem problem_;
    QString shownMessage_;
};

// A step took longer than its limit; shown as its message only.
class TimeoutError : public AppError {
public:
    using AppError::AppError;
    VANTORO_ERROR_CLONE(TimeoutError)
};

// A folder gave no answer within its limit (a share that stalls, a drive that hangs): whatever was
// asked of it may still be under way.
class FolderNotAnsweringError : public TimeoutError {
public:
    FolderNotAnsweringError(QString message, QString folder)
        : TimeoutError(std::move(message))
        , folder_(std::move(folder)) {}
    const QString& folder() const { return folder_; }
    VANTORO_ERROR_CLONE(FolderNotAnsweringError)

private:
    QString folder_;
};

class NotImplementedError : public AppError {
public:
    using AppError::AppError;
    VANTORO_ERROR_CLONE(NotImplementedError)
};

// Stored or received data that does not have the expected shape.
class FormatError : public AppError {
public:
    using AppError::AppError;
    QString displayText() const override;
    VANTORO_ERROR_CLONE(FormatError)
};

// An error reply of a host channel.
class ChannelError : public AppError {
public:
    ChannelError(QString code, QString message, QVariant details = {});
    const QString& code() const { return code_; }
    const QVariant& details() const { return details_; }
    QString displayText() const override;
    VANTORO_ERROR_CLONE(ChannelError)

private:
    QString code_;
    QVariant details_;
};

// The text of any failure, as the error view and the logs show it.
QString errorText(const std::exception_ptr& error);
QString errorText(const std::exception& error);

// Removes the first "Bad state: " from an error text (scale and Drive-sync states).
QString withoutBadStatePrefix(QString text);
