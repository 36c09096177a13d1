#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// Stand-ins for the desktop tools the Google sign-in starts, written as small sh scripts into a
// test's own folder, which the test puts first on PATH.
//
// secret-tool keeps its one item in "<folder>/keychain-item", logs every argument list to
// "<folder>/secret-tool.argv", and fails like an unreachable keyring while
// "<folder>/keychain-locked" exists. xdg-open logs the address to "<folder>/opened-urls" and, as
// the browser, fetches it, follows the consent page's redirect into the program and keeps the page
// it got in
// "<folder>/browser-page.html".
namespace FakeSignInTools {

enum class Browser {
    Follows = 1, // a browser that goes through the consent page
    Stays,       // opened, but nobody ever signs in
    CannotOpen,  // the opener fails
};

inline void writeScript(const QString& path, const QString& body) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(body.toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

inline void writeSecretTool(const QString& folder) {
    const QString dir = QStringLiteral("dir=\"") + folder + QStringLiteral("\"\n");
    writeScript(QDir(folder).filePath(QStringLiteral("secret-tool")),
                QStringLiteral("#!/bin/sh\n") + dir +
                    QStringLiteral("printf '%s\\n' \"$*\" >> \"$dir/secret-tool.argv\"\n"
                                   "if [ -e \"$dir/keychain-locked\" ]; then\n"
                                   "  echo '  Cannot unlock the login keyring  ' >&2; exit 1\n"
                                   "fi\n"
                                   "case \"$1\" in\n"
                                   "  lookup) [ -e \"$dir/keychain-item\" ] || exit 1; "
                                   "cat \"$dir/keychain-item\" ;;\n"
                                   "  store) cat > \"$dir/keychain-item.new\" && "
                                   "mv \"$dir/keychain-item.new\" \"$dir/keychain-item\" ;;\n"
                                   "  clear) [ -e \"$dir/keychain-item\" ] || exit 1; "
                                   "rm -f \"$dir/keychain-item\" ;;\n"
                                   "  *) echo 'usage: secret-tool' >&2; exit 2 ;;\n"
                                   "esac\n"));
}

inline void writeXdgOpen(const QString& folder, Browser browser) {
    const QString dir = QStringLiteral("dir=\"") + folder + QStringLiteral("\"\n");
    QString action;
    switch (browser) {
    case Browser::Follows:
        action =
            QStringLiteral("exec curl -s -L --max-time 20 -o \"$dir/browser-page.html\" \"$1\"\n");
        break;
    case Browser::Stays:
        action = QStringLiteral("exit 0\n");
        break;
    case Browser::CannotOpen:
        action = QStringLiteral("echo 'no method available for opening' >&2; exit 3\n");
        break;
    }
    writeScript(QDir(folder).filePath(QStringLiteral("xdg-open")),
                QStringLiteral("#!/bin/sh\n") + dir +
                    QStringLiteral("printf '%s\\n' \"$1\" >> \"$dir/opened-urls\"\n") + action);
}

} // namespace FakeSignInTools
