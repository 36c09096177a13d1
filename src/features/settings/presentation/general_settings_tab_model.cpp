/*
 * Backs the general tab: shop and station names, theme, version text, and the update check,
 * download and install flow. bind records the names and the version, connects the settings and
 * update controllers to the tab's notify signals, emits each signal once, and then starts a check.
 * Getters read live state through container_ and fall back to empty or default values when the tab
 * is unbound. Actions launch the controllers' coroutines without awaiting them, or launch a no-op
 * task when unbound. The free functions turn raw download and release-note data into display text.
 */
#include "features/settings/presentation/general_settings_tab_model.h"

#include "app/notices/app_notices.h"
#include "core/async/launch.h"
#include "core/providers/app_container.h"
#include "features/settings/presentation/settings_controller.h"

#include <vantoro/host_services.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// 1024 × 1024 bytes, so the sizes shown are binary megabytes.
constexpr double kBytesPerMb = 1048576.0;

// What an unbound tab does when asked to act.
QCoro::Task<> nothing() {
    co_return;
}

QString megabytes(qint64 bytes) {
    // One decimal place; for example, 1572864 bytes gives "1.5".
    return QString::number(double(bytes) / kBytesPerMb, 'f', 1);
}

} // namespace

QString downloadProgressLabel(bool downloading, qint64 downloadedBytes, qint64 totalBytes,
                              const std::optional<QString>& downloadStatus) {
    // With a known total, the label shows the percentage and both sizes; for example, 5242880 of
    // 10485760 bytes gives 50% with 5.0 / 10.0.
    if (downloading && totalBytes > 0) {
        // The clamp keeps the percentage within 0–100 even if the downloaded count passes the
        // reported total.
        const double percent =
            std::clamp(double(downloadedBytes) * 100.0 / double(totalBytes), 0.0, 100.0);
        return QStringLiteral("กำลังดาวน์โหลด %1% (%2 / %3 MB)")
            .arg(std::lround(percent))
            .arg(megabytes(downloadedBytes), megabytes(totalBytes));
    }
    // An unknown total (0 or less) shows only the amount downloaded so far.
    if (downloading) {
        return QStringLiteral("กำลังดาวน์โหลด %1 MB").arg(megabytes(downloadedBytes));
    }
    // When not downloading, the label is the last status, or empty when there is none.
    return downloadStatus.value_or(QString());
}

// Notes are comma-separated items shown one per line; for example, " a, ,b\r\n" becomes "a\nb".
// Blank pieces are dropped, and a comma inside an item cannot be kept.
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
    // These names are refreshed only here and on a restore of the stored settings, not on each
    // settings change.
    initialShopName_ = settings.shopName;
    initialStationName_ = settings.stationName;
    const vantoro::HostServices* host = container.hostServices();
    // A host version is used only when it is not empty; otherwise the application's own version is
    // used.
    currentVersion_ = host && !host->applicationVersion.isEmpty()
                          ? host->applicationVersion
                          : QCoreApplication::applicationVersion();
    connect(&container.settingsController(), &StateNotifierBase::stateChanged, this,
            &GeneralSettingsTabModel::settingsChanged);
    connect(&container.settingsController(), &SettingsController::storedSettingsRestored, this,
            [this] {
                // The lambda can fire after the tab has lost its container, so it checks
                // container_ before reading state.
                if (container_) {
                    const AppSettings& stored = container_->settingsController().state();
                    initialShopName_ = stored.shopName;
                    initialStationName_ = stored.stationName;
                    emit namesRestored();
                }
            });
    connect(&container.updateController(), &StateNotifierBase::stateChanged, this,
            &GeneralSettingsTabModel::updateChanged);
    // Each notify signal is emitted once, so the view reads the newly bound container's values
    // straight away.
    emit attached();
    emit namesRestored();
    emit settingsChanged();
    emit updateChanged();
    // Every opening of the tab asks the manifest again (unless a check still runs).
    checkUpdate();
}

const UpdateState& GeneralSettingsTabModel::update() const {
    // A default state kept for an unbound tab, so the returned reference stays valid.
    static const UpdateState unbound;
    return container_ ? container_->updateController().state() : unbound;
}

QString GeneralSettingsTabModel::themeMode() const {
    const auto mode = container_ ? container_->settingsController().state().themeMode
                                 : AppThemeModePreference::system;
    // The mode's enum value is used as the index into the names table; an unbound tab shows the
    // system mode.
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

QString GeneralSettingsTabModel::latestVersion() const {
    return update().result ? update().result->latestVersion : QString();
}

bool GeneralSettingsTabModel::hasReleaseNotes() const {
    return update().result && !update().result->releaseNotes.isEmpty();
}

QString GeneralSettingsTabModel::releaseNotesText() const {
    return update().result ? formattedReleaseNotes(update().result->releaseNotes) : QString();
}

bool GeneralSettingsTabModel::upToDate() const {
    // "Up to date" means the latest version compares not above the current one; with no result it
    // is false.
    const auto& result = update().result;
    return result &&
           UpdateCheckResult::compareVersions(result->latestVersion, result->currentVersion) <= 0;
}

QString GeneralSettingsTabModel::statusText() const {
    if (!update().result) {
        return {};
    }
    return upToDate() ? QStringLiteral("เป็นเวอร์ชันล่าสุด")
                      : QStringLiteral("มีเวอร์ชันใหม่ ") + update().result->latestVersion;
}

QString GeneralSettingsTabModel::updateError() const {
    QStringList lines;
    // Check and download errors are joined one per line, and null or empty ones are skipped.
    for (const auto* error : {&update().checkError, &update().downloadError}) {
        if (*error && !(*error)->isEmpty()) {
            lines.append(**error);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

bool GeneralSettingsTabModel::canDownload() const {
    const auto& result = update().result;
    // This follows the result's own hasUpdate flag and needs a download URL; it does not consult
    // upToDate.
    return result && result->hasUpdate && !result->downloadUrl.isEmpty();
}

bool GeneralSettingsTabModel::canCancelDownload() const {
    return container_ && container_->updateController().canCancelDownload();
}

bool GeneralSettingsTabModel::showProgress() const {
    return update().downloading || update().downloadStatus.has_value();
}

double GeneralSettingsTabModel::progressValue() const {
    const UpdateState& state = update();
    // While downloading with an unknown total, the bar sits at 0 and progressIndeterminate reports
    // true.
    if (state.downloading) {
        return state.totalBytes > 0
                   ? std::clamp(double(state.downloadedBytes) / double(state.totalBytes), 0.0, 1.0)
                   : 0.0;
    }
    // When not downloading, the bar is full, so a kept status line shows beside a completed bar.
    return 1.0;
}

bool GeneralSettingsTabModel::progressIndeterminate() const {
    return update().downloading && update().totalBytes <= 0;
}

QString GeneralSettingsTabModel::progressLabel() const {
    const UpdateState& state = update();
    return downloadProgressLabel(state.downloading, state.downloadedBytes, state.totalBytes,
                                 state.downloadStatus);
}

void GeneralSettingsTabModel::setThemeMode(const QString& mode) {
    if (!container_) {
        return;
    }
    // A name not in the table changes nothing; a matching name launches the store without waiting.
    for (std::size_t i = 0; i < kAppThemeModePreferenceNames.size(); ++i) {
        if (mode == QLatin1String(kAppThemeModePreferenceNames[i])) {
            launch(container_->settingsController().setThemeMode(AppThemeModePreference(i)));
        }
    }
}

void GeneralSettingsTabModel::setShopName(const QString& text) {
    if (container_) {
        // Each field edit sends a change holding only that one field.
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

// The strings are taken by value and the container is held as a shared pointer, so both outlive
// the caller across the await.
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
    // The tab may be destroyed while saving, so the notice is shown only if it still exists.
    if (self) {
        container->appNotices().show(QString::fromUtf8(kGeneralSavedText), std::chrono::seconds(4),
                                     AppNotices::Kind::Answer);
    }
}

void GeneralSettingsTabModel::checkUpdate() {
    launch(runCheck());
}

QCoro::Task<> GeneralSettingsTabModel::runCheck() {
    // The controller's task is returned as-is, so the launched work is the controller's own check.
    return container_ ? container_->updateController().check() : nothing();
}

void GeneralSettingsTabModel::downloadUpdate() {
    launch(runDownload());
}

QCoro::Task<> GeneralSettingsTabModel::runDownload() {
    return container_ ? container_->updateController().download() : nothing();
}

void GeneralSettingsTabModel::cancelDownload() {
    // Cancelling is a direct call rather than a launched task, and it does nothing when the tab is
    // unbound.
    if (container_) {
        container_->updateController().cancelDownload();
    }
}

void GeneralSettingsTabModel::installDownloadedUpdate() {
    launch(runInstall());
}

QCoro::Task<> GeneralSettingsTabModel::runInstall() {
    // An unbound tab launches the no-op task, so the install request is ignored.
    return container_ ? container_->updateController().install() : nothing();
}
