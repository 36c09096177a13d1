#include "features/settings/presentation/general_settings_tab_model.h"

#include "app/notices/app_notices.h"
#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/providers/app_container.h"
#include "features/settings/presentation/settings_controller.h"
#include "features/update/data/update_service.h"
#include "features/update/domain/update_errors.h"

#include <vantoro/host_services.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kBytesPerMb = 1048576.0;

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / kBytesPerMb, 'f', 1);
}

} // namespace

QString downloadProgressLabel(bool downloading, qint64 downloadedBytes, qint64 totalBytes,
                              const std::optional<QString>& downloadStatus) {
    if (downloading && totalBytes > 0) {
        const double percent =
            std::clamp(double(downloadedBytes) * 100.0 / double(totalBytes), 0.0, 100.0);
        return QStringLiteral("กำลังดาวน์โหลด %1% (%2 / %3 MB)")
            .arg(std::lround(percent))
            .arg(megabytes(downloadedBytes), megabytes(totalBytes));
    }
    if (downloading) {
        return QStringLiteral("กำลังดาวน์โหลด %1 MB").arg(megabytes(downloadedBytes));
    }
    return downloadStatus.value_or(QString());
}

QString formattedReleaseNotes(const QString& releaseNotes) {
    QString text = releaseNotes;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList items;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString item = piece.trimmed();
        if (!item.isEmpty()) {
            items.append(item);
        }
    }
    return items.join(QLatin1Char('\n'));
}

GeneralSettingsTabModel::GeneralSettingsTabModel(QObject* parent)
    : ContainerBoundModel(parent) {}

GeneralSettingsTabModel::~GeneralSettingsTabModel() = default;

void GeneralSettingsTabModel::bind(AppContainer& container) {
    const AppSettings& settings = container.settingsController().state();
    initialShopName_ = settings.shopName;
    initialStationName_ = settings.stationName;
    const vantoro::HostServices* host = container.hostServices();
    currentVersion_ = host && !host->applicationVersion.isEmpty()
                          ? host->applicationVersion
                          : QCoreApplication::applicationVersion();
    connect(&container.settingsController(), &StateNotifierBase::stateChanged, this,
            &GeneralSettingsTabModel::settingsChanged);
    connect(&container.settingsController(), &SettingsController::storedSettingsRestored, this,
            [this] {
                if (container_) {
                    const AppSettings& stored = container_->settingsController().state();
                    initialShopName_ = stored.shopName;
                    initialStationName_ = stored.stationName;
                    emit namesRestored();
                }
            });
    emit attached();
    emit namesRestored();
    emit settingsChanged();
    checkUpdate();
}

QString GeneralSettingsTabModel::themeMode() const {
    const auto mode = container_ ? container_->settingsController().state().themeMode
                                 : AppThemeModePreference::system;
    return QString::fromLatin1(kAppThemeModePreferenceNames[std::size_t(mode)]);
}

QString GeneralSettingsTabModel::applicationName() const {
    return container_ ? container_->settingsController().state().applicationName : QString();
}

QString GeneralSettingsTabModel::currentVersionText() const {
    // A host that cannot tell its version leaves the line reading.
    return QStringLiteral("เวอร์ชันปัจจุบัน: ") +
           (currentVersion_.isEmpty() ? QString::fromUtf8(kReadingVersionText) : currentVersion_);
}

QString GeneralSettingsTabModel::releaseNotesText() const {
    return result_ ? formattedReleaseNotes(result_->releaseNotes) : QString();
}

bool GeneralSettingsTabModel::upToDate() const {
    return result_ &&
           UpdateCheckResult::compareVersions(result_->latestVersion, result_->currentVersion) <= 0;
}

QString GeneralSettingsTabModel::statusText() const {
    if (!result_) {
        return {};
    }
    return upToDate() ? QStringLiteral("เป็นเวอร์ชันล่าสุด")
                      : QStringLiteral("มีเวอร์ชันใหม่ ") + result_->latestVersion;
}

bool GeneralSettingsTabModel::canDownload() const {
    return result_ && result_->hasUpdate && !result_->downloadUrl.isEmpty();
}

double GeneralSettingsTabModel::progressValue() const {
    if (downloading_) {
        return totalBytes_ > 0
                   ? std::clamp(double(downloadedBytes_) / double(totalBytes_), 0.0, 1.0)
                   : 0.0;
    }
    return 1.0;
}

QString GeneralSettingsTabModel::progressLabel() const {
    return downloadProgressLabel(downloading_, downloadedBytes_, totalBytes_, downloadStatus_);
}

void GeneralSettingsTabModel::setThemeMode(const QString& mode) {
    if (!container_) {
        return;
    }
    for (std::size_t i = 0; i < kAppThemeModePreferenceNames.size(); ++i) {
        if (mode == QLatin1String(kAppThemeModePreferenceNames[i])) {
            launch(container_->settingsController().setThemeMode(AppThemeModePreference(i)));
        }
    }
}

void GeneralSettingsTabModel::setShopName(const QString& text) {
    if (container_) {
        launch(container_->settingsController().setGeneralSettings({.shopName = text}));
    }
}

void GeneralSettingsTabModel::setStationName(const QString& text) {
    if (container_) {
        launch(container_->settingsController().setGeneralSettings({.stationName = text}));
    }
}

void GeneralSettingsTabModel::save(const QString& shopName, const QString& stationName) {
    launch(saveBoth(shopName, stationName));
}

QCoro::Task<> GeneralSettingsTabModel::saveBoth(QString shopName, QString stationName) {
    QPointer<GeneralSettingsTabModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container) {
        co_return;
    }
    GeneralSettingsChange change{.shopName = std::move(shopName),
                                 .stationName = std::move(stationName)};
    QCoro::Task<> saving = container->settingsController().setGeneralSettings(std::move(change));
    co_await std::move(saving);
    if (self) {
        container->appNotices().show(QString::fromUtf8(kGeneralSavedText), std::chrono::seconds(4));
    }
}

void GeneralSettingsTabModel::checkUpdate() {
    if (!checking_) {
        launch(runCheck());
    }
}

QCoro::Task<> GeneralSettingsTabModel::runCheck() {
    QPointer<GeneralSettingsTabModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container || checking_) {
        co_return;
    }
    checking_ = true;
    updateError_.reset();
    updateNote_.reset();
    emit updateChanged();
    std::optional<UpdateCheckResult> result;
    bool notConfigured = false;
    QString failure;
    try {
        QCoro::Task<UpdateCheckResult> checking = container->updateService().check();
        result = co_await std::move(checking);
    } catch (const UpdateNotConfiguredError&) {
        notConfigured = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (result) {
        self->result_ = std::move(result);
    } else if (notConfigured) {
        self->updateNote_ = QString::fromUtf8(kUpdateNotSetUpText);
    } else {
        self->updateError_ = failure;
    }
    self->checking_ = false;
    emit self->updateChanged();
}

void GeneralSettingsTabModel::downloadUpdate() {
    if (!downloading_) {
        launch(runDownload());
    }
}

QCoro::Task<> GeneralSettingsTabModel::runDownload() {
    QPointer<GeneralSettingsTabModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container || !result_ || downloading_) {
        co_return;
    }
    downloading_ = true;
    downloadedBytes_ = 0;
    totalBytes_ = 0;
    installerPath_.reset();
    downloadStatus_.reset();
    updateError_.reset();
    updateNote_.reset();
    emit updateChanged();
    const UpdateCheckResult offer = *result_;
    UpdateService::ProgressHandler onProgress = [self](qint64 receivedBytes, qint64 totalBytes) {
        if (self) {
            self->downloadedBytes_ = receivedBytes;
            self->totalBytes_ = totalBytes;
            emit self->updateChanged();
        }
    };
    QString path;
    QString failure;
    bool cancelled = false;
    try {
        QCoro::Task<QString> downloading =
            container->updateService().downloadInstaller(offer, std::move(onProgress));
        path = co_await std::move(downloading);
    } catch (const DownloadCancelledError& error) {
        cancelled = true;
        failure = error.message();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A view that has gone opens nothing: the installer stays in the download folder.
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        (cancelled ? self->updateNote_ : self->updateError_) = failure;
        self->downloading_ = false;
        emit self->updateChanged();
        co_return;
    }
    self->installerPath_ = path;
    self->installerOffer_ = offer;
    self->downloadStatus_ = QString::fromUtf8(kDownloadVerifiedText);
    emit self->updateChanged();
    // The user asked to download and install: a verified installer opens at once.
    QCoro::Task<> installing = self->runInstall();
    co_await std::move(installing);
    if (self) {
        self->downloading_ = false;
        emit self->updateChanged();
    }
}

void GeneralSettingsTabModel::cancelDownload() {
    if (container_ && canCancelDownload()) {
        container_->updateService().cancelDownload();
    }
}

void GeneralSettingsTabModel::installDownloadedUpdate() {
    launch(runInstall());
}

QCoro::Task<> GeneralSettingsTabModel::runInstall() {
    QPointer<GeneralSettingsTabModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container) {
        co_return;
    }
    bool missing = !installerPath_ || !QFileInfo(*installerPath_).isFile();
    QString failure;
    if (!missing) {
        try {
            QCoro::Task<> opening =
                container->updateService().openInstaller(*installerPath_, installerOffer_);
            co_await std::move(opening);
        } catch (const InstallerMissingError&) {
            missing = true;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    }
    if (!self) {
        co_return;
    }
    if (missing) {
        self->installerPath_.reset();
        self->updateError_ = QString::fromUtf8(kInstallerMissingText);
        emit self->updateChanged();
    } else if (!failure.isEmpty()) {
        self->updateError_ = failure;
        emit self->updateChanged();
    }
}
