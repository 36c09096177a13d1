#pragma once

#include "features/update/domain/installer_opener.h"
#include "features/update/domain/update_check_result.h"
#include "features/update/domain/update_platform.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Whether plain http to 127.0.0.1 is fetched: only local test servers need it.
enum class PlainHttpLoopback { Refused, Allowed };

struct UpdateServiceOptions {
    // The CSV export of the published manifest; empty when the build names none.
    QString manifestUrl;
    UpdatePlatform platform = currentUpdatePlatform();
    // The running program's version, as the host reports it.
    std::function<QString()> applicationVersion;
    // Where installers are downloaded; empty: "VantoroUpdates" in the application's temporary
    // folder.
    QString downloadDirectory;
    std::shared_ptr<InstallerOpener> opener;
    PlainHttpLoopback plainHttpLoopback = PlainHttpLoopback::Refused;
    // A check or download whose server sends nothing for this long is given up, so that a server
    // that accepts the connection and then goes silent cannot hold it (and the download's slot)
    // for ever.
    std::chrono::milliseconds stallLimit{std::chrono::seconds(30)};
};

// The manifest address this build was made with.
QString configuredUpdateManifestUrl();

// Finds out whether a newer version is published and fetches its installer, which is kept only
// when its SHA-256 digest matches the manifest's. Only https addresses are fetched. One download
// runs at a time, since every download of a version writes the same partial file.
class UpdateService {
public:
    using ProgressHandler = std::function<void(qint64 receivedBytes, qint64 totalBytes)>;

    explicit UpdateService(UpdateServiceOptions options);

    QCoro::Task<UpdateCheckResult> check() const;
    // Gives the full path of the verified installer.
    QCoro::Task<QString> downloadInstaller(UpdateCheckResult result,
                                           ProgressHandler onProgress) const;
    // Hashes the installer again and opens it only when it still matches `result`'s digest.
    // Fails with InstallerMissingError when it is gone.
    QCoro::Task<> openInstaller(QString installerPath, UpdateCheckResult result) const;
    // Stops the running download, whichever view started it: it fails with DownloadCancelledError
    // and leaves no partial file. Does nothing when none runs.
    void cancelDownload() const;

    QString downloadDirectory() const;
    QString installerFileName(const QString& version) const;

private:
    struct Shared;
    static QCoro::Task<UpdateCheckResult> runCheck(std::shared_ptr<const Shared> shared);
    static QCoro::Task<QString> runDownload(std::shared_ptr<Shared> shared, QString target,
                                            UpdateCheckResult result, ProgressHandler onProgress);
    static QCoro::Task<> runOpen(std::shared_ptr<const Shared> shared, QString installerPath,
                                 QString expectedSha256);

    std::shared_ptr<Shared> shared_;
};
