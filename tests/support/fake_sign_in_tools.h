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
//
// security keeps each generic-password item in "<folder>/keychain/<service>@<account>", logs every
// argument list to "<folder>/security.argv", ends with 44 for an item it does not have, and fails
// like a locked keychain while "<folder>/keychain-locked" exists. "-i" runs the commands read from
// its standard input, one a line.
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

inline void writeSecurity(const QString& folder) {
    const QString dir = QStringLiteral("dir=\"") + folder + QStringLiteral("\"\n");
    writeScript(
        QDir(folder).filePath(QStringLiteral("security")),
        QStringLiteral("#!/bin/sh\n") + dir +
            QStringLiteral(
                "printf '%s\\n' \"$*\" >> \"$dir/security.argv\"\n"
                "if [ -e \"$dir/keychain-locked\" ]; then\n"
                "  echo '  security: SecKeychainItemCopyContent: User interaction is not allowed.  "
                "' "
                ">&2; exit 36\n"
                "fi\n"
                "mkdir -p \"$dir/keychain\"\n"
                "run() {\n"
                "  command=$1; shift; service=; account=; password=; update=\n"
                "  while [ $# -gt 0 ]; do\n"
                "    case \"$1\" in\n"
                "      -s) service=$2; shift 2 ;;\n"
                "      -a) account=$2; shift 2 ;;\n"
                "      -w) if [ \"$command\" = add-generic-password ]; then\n"
                "            [ $# -ge 2 ] || { echo 'security: no password given' >&2; return 2; "
                "}\n"
                "            password=$2; shift 2; else shift; fi ;;\n"
                "      -U) update=1; shift ;;\n"
                "      *) echo \"security: unknown option $1\" >&2; return 2 ;;\n"
                "    esac\n"
                "  done\n"
                "  item=\"$dir/keychain/$service@$account\"\n"
                "  case \"$command\" in\n"
                "    find-generic-password)\n"
                "      [ -e \"$item\" ] || { echo 'security: The specified item could not be "
                "found in the keychain.' >&2; return 44; }\n"
                "      cat \"$item\"; echo ;;\n"
                "    delete-generic-password)\n"
                "      [ -e \"$item\" ] || { echo 'security: The specified item could not be "
                "found in the keychain.' >&2; return 44; }\n"
                "      rm -f \"$item\"; echo 'password has been deleted.' ;;\n"
                "    add-generic-password)\n"
                "      if [ -e \"$item\" ] && [ -z \"$update\" ]; then\n"
                "        echo 'security: The specified item already exists in the keychain.' >&2; "
                "return 45\n"
                "      fi\n"
                "      printf '%s' \"$password\" > \"$item.new\" && mv \"$item.new\" \"$item\" ;;\n"
                "    *) echo \"security: unknown command $command\" >&2; return 2 ;;\n"
                "  esac\n"
                "}\n"
                "if [ \"$1\" = -i ]; then\n"
                "  status=0\n"
                "  while read -r line; do\n"
                "    set -f; set -- $line; set +f\n"
                "    [ $# -gt 0 ] || continue\n"
                "    run \"$@\" || status=$?\n"
                "  done\n"
                "  exit $status\n"
                "fi\n"
                "run \"$@\"\n"));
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
