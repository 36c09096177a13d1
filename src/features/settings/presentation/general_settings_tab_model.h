#pragma once

#include "app/container_bound_model.h"
#include "features/update/presentation/update_controller.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppContainer;

inline constexpr auto kReadingVersionText = "กำลังอ่าน...";
inline constexpr auto kGeneralSavedText = "บันทึกข้อมูลแล้ว";

// The text under the download's progress bar.
QString downloadProgressLabel(bool downloading, qint64 downloadedBytes, qint64 totalBytes,
                              const std::optional<QString>& downloadStatus);
// Release notes, one comma-separated item per line, empty items left out.
QString formattedReleaseNotes(const QString& releaseNotes);

// The general settings tab's state, made afresh with each view of the tab: the shop and station
// names as they were when it was made, and a view of the run's update state (the check, the
// download and the opening of the installer), which outlives the tab. A check starts as soon as
// the view is made; a download started from an earlier view is shown with its progress.
class GeneralSettingsTabModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY settingsChanged)
    Q_PROPERTY(QString applicationName READ applicationName NOTIFY settingsChanged)
    Q_PROPERTY(QString initialShopName READ initialShopName NOTIFY namesRestored)
    Q_PROPERTY(QString initialStationName READ initialStationName NOTIFY namesRestored)
    Q_PROPERTY(QString currentVersionText READ currentVersionText NOTIFY attached)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY updateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY updateChanged)
    Q_PROPERTY(bool hasReleaseNotes READ hasReleaseNotes NOTIFY updateChanged)
    Q_PROPERTY(QString releaseNotesText READ releaseNotesText NOTIFY updateChanged)
    Q_PROPERTY(bool upToDate READ upToDate NOTIFY updateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY updateChanged)
    Q_PROPERTY(QString updateError READ updateError NOTIFY updateChanged)
    Q_PROPERTY(QString updateNote READ updateNote NOTIFY updateChanged)
    Q_PROPERTY(bool checkingUpdate READ checkingUpdate NOTIFY updateChanged)
    Q_PROPERTY(bool downloadingUpdate READ downloadingUpdate NOTIFY updateChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY updateChanged)
    Q_PROPERTY(bool canCancelDownload READ canCancelDownload NOTIFY updateChanged)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY updateChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY updateChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY updateChanged)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY updateChanged)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY updateChanged)

public:
    explicit GeneralSettingsTabModel(QObject* parent = nullptr);
    ~GeneralSettingsTabModel() override;

    QString themeMode() const;
    QString applicationName() const;
    QString initialShopName() const { return initialShopName_; }
    QString initialStationName() const { return initialStationName_; }
    QString currentVersionText() const;
    bool hasResult() const { return update().result.has_value(); }
    QString latestVersion() const;
    bool hasReleaseNotes() const;
    QString releaseNotesText() const;
    bool upToDate() const;
    QString statusText() const;
    // The last check's failure and the last download's, one per line.
    QString updateError() const;
    // A plain fact about updates, not a failure: none are set up for this build, or the user
    // stopped the download.
    QString updateNote() const { return update().note.value_or(QString()); }
    bool checkingUpdate() const { return update().checking; }
    bool downloadingUpdate() const { return update().downloading; }
    bool canDownload() const;
    bool canCancelDownload() const;
    bool showProgress() const;
    double progressValue() const;
    bool progressIndeterminate() const;
    QString progressLabel() const;
    bool canInstall() const { return update().installerPath.has_value(); }
    std::optional<QString> installerPath() const { return update().installerPath; }

    Q_INVOKABLE void setThemeMode(const QString& mode);
    Q_INVOKABLE void setShopName(const QString& text);
    Q_INVOKABLE void setStationName(const QString& text);
    Q_INVOKABLE void save(const QString& shopName, const QString& stationName);
    Q_INVOKABLE void checkUpdate();
    Q_INVOKABLE void downloadUpdate();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void installDownloadedUpdate();

    // The same actions, awaitable.
    QCoro::Task<> saveBoth(QString shopName, QString stationName);
    QCoro::Task<> runCheck();
    QCoro::Task<> runDownload();
    QCoro::Task<> runInstall();

signals:
    void attached();
    // The names the fields start with, and take again when a save failed and the stored ones
    // came back.
    void namesRestored();
    void settingsChanged();
    void updateChanged();

private:
    // Takes the names from the current settings, follows the update state and starts a check.
    void bind(AppContainer& container) override;
    // The run's update state; the empty one while unbound.
    const UpdateState& update() const;

    QString initialShopName_;
    QString initialStationName_;
    QString currentVersion_;
};
