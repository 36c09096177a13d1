/*
 * Decides camera access on Linux by looking at the video device nodes, with no prompt; requests
 * are answered at once with that same status.
 */
#include "permissions/linux_media_authorizer.h"

#include "camera/capture_devices.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace vantoro {

namespace {

// These are the codes that authorizationStatusText() turns into "denied" and "authorized".
constexpr int kDenied = 2;
constexpr int kAuthorized = 3;

} // namespace

LinuxMediaAuthorizer::LinuxMediaAuthorizer(QString deviceDirectory)
    : deviceDirectory_(std::move(deviceDirectory)) {}

int LinuxMediaAuthorizer::authorizationStatus(MediaType type) {
    if (type != MediaType::Video || syntheticCameraEnabled()) {
        return kAuthorized;
    }
    // QDir::System is needed because device nodes are not regular files.
    const QStringList nodes =
        QDir(deviceDirectory_).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    if (nodes.isEmpty()) {
        // No camera is no refusal; the camera list says so later.
        return kAuthorized;
    }
    for (const QString& node : nodes) {
        const QByteArray path = QFile::encodeName(QDir(deviceDirectory_).filePath(node));
        // One node the process may both read and write is enough for access to count as
        // authorized.
        if (::access(path.constData(), R_OK | W_OK) == 0) {
            return kAuthorized;
        }
    }
    return kDenied;
}

void LinuxMediaAuthorizer::requestAccess(MediaType type,
                                         std::function<void(bool granted)> completion) {
    // The completion runs synchronously, before requestAccess returns.
    completion(authorizationStatus(type) == kAuthorized);
}

} // namespace vantoro
