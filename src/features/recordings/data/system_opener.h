#pragma once

#include <QString>

// What the desktop does for the recordings library: open a file or folder with the user's default
// program, and put text on the clipboard.
class SystemOpener {
public:
    virtual ~SystemOpener() = default;

    // Starts the opener for one absolute path and does not wait for it; fails with ProcessError
    // when it cannot be started.
    virtual void open(const QString& path) = 0;
    virtual void copyToClipboard(const QString& text) = 0;
};

// The freedesktop form: "xdg-open" with the path as its only argument.
class DesktopSystemOpener : public SystemOpener {
public:
    explicit DesktopSystemOpener(QString program = QStringLiteral("xdg-open"));

    void open(const QString& path) override;
    void copyToClipboard(const QString& text) override;

private:
    QString program_;
};
