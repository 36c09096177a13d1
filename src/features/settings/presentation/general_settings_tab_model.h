#pragma once

#include "app/container_bound_model.h"
#include "features/update/domain/update_check_result.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppContainer;

inline constexpr auto kReadingVersionText = "กำลังอ่าน...";
inline constexpr auto kDownloadVerifiedText = "ดาวน์โหลดและตรวจสอบ SHA-256 สำเร็จ";
inline constexpr auto kInstallerMissingText = "ไม่พบไฟล์ติดตั้ง กรุณาดาวน์โหลดใหม่";
inline constexpr auto kGeneralSavedText = "บันทึกข้อมูลแล้ว";
inline constexpr auto kUpdateNotSetUpText = "โปรแกรมที่ติดตั้งนี้ยังไม่ได้ตั้งค่าการตรวจสอบอัปเดต";

// The text under the download's progress bar.
QString downloadProgressLabel(bool downloading, qint64 downloadedBytes, qint64 totalBytes,
                              const std::optional<QString>& downloadStatus);
// Release notes, one comma-separated item per line, empty items left out.
QString formattedReleaseNotes(const QString& releaseNotes);

// The general settings tab's state, made afresh with each view of the tab: the shop and station
// names as they were when it was made, and the update check, download and opening of the
// installer. A check starts as soon as the state is made. What ends after the view has gone is
// not shown, and a download that ends then is not opened.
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
    bool hasResult() const { return result_.has_value(); }
    QString latestVersion() const { return result_ ? result_->latestVersion : QString(); }
    bool hasReleaseNotes() const { return result_ && !result_->releaseNotes.isEmpty(); }
    QString releaseNotesText() const;
    bool upToDate() const;
    QString statusText() const;
    QString updateError() const { return updateError_.value_or(QString()); }
    // A plain fact about updates, not a failure: none are set up for this build, or the user
    // stopped the download.
    QString updateNote() const { return updateNote_.value_or(QString()); }
    bool checkingUpdate() const { return checking_; }
    bool downloadingUpdate() const { return downloading_; }
    bool canDownload() const;
    // While the installer is still on its way; its opening is not stopped.
    bool canCancelDownload() const { return downloading_ && !installerPath_; }
    bool showProgress() const { return downloading_ || downloadStatus_.has_value(); }
    double progressValue() const;
    bool progressIndeterminate() const { return downloading_ && totalBytes_ <= 0; }
    QString progressLabel() const;
    bool canInstall() const { return installerPath_.has_value(); }
    std::optional<QString> installerPath() const { return installerPath_; }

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
    // Takes the names from the current settings and starts the update check.
    void bind(AppContainer& container) override;

    QString initialShopName_;
    QString initialStationName_;
    QString currentVersion_;
    std::optional<UpdateCheckResult> result_;
    std::optional<QString> updateError_;
    std::optional<QString> updateNote_;
    bool checking_ = false;
    bool downloading_ = false;
    qint64 downloadedBytes_ = 0;
    qint64 totalBytes_ = 0;
    std::optional<QString> installerPath_;
    // What the installer at installerPath_ was downloaded for (its digest is checked again).
    UpdateCheckResult installerOffer_;
    std::optional<QString> downloadStatus_;
};
