#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QString>

// The SHA-256 of a file's bytes in lower-case hex, as the program stores it; empty when the file
// cannot be read.
inline QString sha256HexOf(const QString& path) {
    QFile file(path);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file)) {
        return {};
    }
    return QString::fromLatin1(digest.result().toHex());
}
