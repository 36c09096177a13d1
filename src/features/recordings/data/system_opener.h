#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

// What the desktop does for the recordings library: open a file or folder with the user's default
// program, and put text on the clipboard.
class SystemOpener {
public:
    virtual ~SystemOpener() = default;

    // Starts the opener for one absolute path and does not wait for it; fails with ProcessError
    // when it cannot be started.
    virtual void open(const QString& path) = 0;
    // Opens one absolute path and waits for the opener's answer. Fails with ProcessError when the
    // opener cannot be started or says by its exit status that no program could open the path
    // (its message is then the opener's own last words); an opener still running after a short
    // while has a program showing the path.
    virtual QCoro::Task<> openChecked(QString path) = 0;
    virtual void copyToClipboard(const QString& text) = 0;
};

// The freedesktop form: "xdg-open" with the path as its only argument.
class DesktopSystemOpener : public SystemOpener {
public:
    // How long an opener that still runs is waited for: xdg-open without a desktop of its own
    // runs the program it found until that program ends.
    static constexpr std::chrono::milliseconds kAnswerTime{3000};

    explicit DesktopSystemOpener(QString program = QStringLiteral("xdg-open"),
                                 std::chrono::milliseconds answerTime = kAnswerTime);

    void open(const QString& path) override;
    QCoro::Task<> openChecked(QString path) override;
    void copyToClipboard(const QString& text) override;

private:
    void checkProgram(const QStringList& arguments) const;

    QString program_;
    std::chrono::milliseconds answerTime_;
};
