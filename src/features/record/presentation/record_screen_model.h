#pragma once

#include "app/container_bound_model.h"
#include "features/record/domain/recording_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
enum class AppPermission;

// The record screen's logic: what a scan means, which controls are enabled, the texts of the
// cards, the evidence preview and the processing dialog, and the refresh. It reads the recording,
// camera session, scale, settings and sign-in states and publishes one change signal for all.
class RecordScreenModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString statusName READ statusName NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool returnedProduct READ returnedProduct NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(QString outputPath READ outputPath NOTIFY changed)
    // Said for as long as any video waits to be filed, whatever the recording under way does.
    Q_PROPERTY(QString heldMessage READ heldMessage NOTIFY changed)

    Q_PROPERTY(bool orderEnabled READ orderEnabled NOTIFY changed)
    Q_PROPERTY(bool trackingReadOnly READ busy NOTIFY changed)
    Q_PROPERTY(bool returnedEnabled READ returnedEnabled NOTIFY changed)
    Q_PROPERTY(bool mainButtonEnabled READ mainButtonEnabled NOTIFY changed)
    Q_PROPERTY(QString mainButtonLabel READ mainButtonLabel NOTIFY changed)

    Q_PROPERTY(QString cameraName READ cameraName NOTIFY changed)
    Q_PROPERTY(bool cameraActive READ cameraActive NOTIFY changed)
    Q_PROPERTY(CameraView cameraView READ cameraView NOTIFY changed)
    Q_PROPERTY(QString cameraErrorMessage READ cameraErrorMessage NOTIFY changed)
    Q_PROPERTY(qint64 previewTextureId READ previewTextureId NOTIFY changed)
    Q_PROPERTY(double previewAspectRatio READ previewAspectRatio NOTIFY changed)

    Q_PROPERTY(QString weightText READ weightText NOTIFY changed)
    Q_PROPERTY(QString weightStatusText READ weightStatusText NOTIFY changed)
    Q_PROPERTY(QString recordingWeightText READ recordingWeightText NOTIFY changed)

    Q_PROPERTY(bool sidebarShown READ sidebarShown NOTIFY changed)
    Q_PROPERTY(bool evidenceBar READ evidenceBar NOTIFY changed)
    Q_PROPERTY(bool pictureShifted READ pictureShifted NOTIFY changed)
    // The items of the evidence preview; DATE and TIME show clockDate and clockTime, so the list
    // changes only when an item comes, goes or changes its value.
    Q_PROPERTY(QVariantList sidebarItems READ sidebarItems NOTIFY sidebarItemsChanged)
    Q_PROPERTY(QString clockDate READ clockDate NOTIFY clockChanged)
    Q_PROPERTY(QString clockTime READ clockTime NOTIFY clockChanged)
    Q_PROPERTY(bool weightTileShown READ weightTileShown NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(int badgeLeft READ badgeLeft NOTIFY changed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)

    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY changed)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY changed)
    Q_PROPERTY(QString dialogText READ dialogText NOTIFY changed)

    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)

public:
    // What the camera card shows.
    enum class CameraView { Loading = 1, Failure, Idle, Opening, Live };
    Q_ENUM(CameraView)

    // What a scan (Enter in the tracking field, or the start button) did. The screen clears and
    // focuses its fields by it.
    enum class ScanOutcome {
        // Without the right to start and stop: nothing at all, the text stays.
        Refused = 1,
        // Empty: the focus goes back into the tracking field.
        Empty,
        Started,
        // The stop scan: its text leaves the tracking field; the order field stays until the
        // recording is stored, and after a failed stop.
        Stopped,
        Rejected,
        // While a start or a stop is under way; the packer is told when it was another parcel.
        Ignored,
        // The main button stopped the recording: no field changes.
        StopPressed,
        // Typed with the Thai keyboard layout (Thai letters were dropped from it): nothing starts
        // or stops, the packer is told to switch the keyboard; its text leaves the field.
        ThaiKeyboardLayout,
    };
    Q_ENUM(ScanOutcome)

    using Clock = std::function<QDateTime()>;

    explicit RecordScreenModel(QObject* parent = nullptr);
    ~RecordScreenModel() override;

    // For tests: the container to work with (instead of the engine's) and the clock.
    void attach(std::shared_ptr<AppContainer> container, Clock clock = {});

    QString statusName() const;
    bool recording() const;
    bool busy() const;
    bool returnedProduct() const;
    QString failureMessage() const;
    QString outputPath() const;
    QString heldMessage() const;

    bool orderEnabled() const;
    bool returnedEnabled() const;
    bool mainButtonEnabled() const;
    QString mainButtonLabel() const;

    QString cameraName() const;
    bool cameraActive() const;
    CameraView cameraView() const;
    QString cameraErrorMessage() const;
    qint64 previewTextureId() const;
    double previewAspectRatio() const;

    QString weightText() const;
    QString weightStatusText() const;
    QString recordingWeightText() const;

    bool sidebarShown() const;
    bool evidenceBar() const;
    bool pictureShifted() const { return sidebarShown() && evidenceBar(); }
    QVariantList sidebarItems() const { return sidebarItems_; }
    QString clockDate() const;
    QString clockTime() const;
    bool weightTileShown() const;
    QString badgeText() const;
    int badgeLeft() const { return pictureShifted() ? 272 : 20; }
    QString clockText() const;

    bool dialogOpen() const { return dialogOpen_; }
    QString dialogTitle() const;
    QString dialogText() const;

    bool refreshing() const { return refreshing_; }
    bool refreshEnabled() const;

    // Enter in the tracking field: the tracking text as typed and the order text untrimmed.
    Q_INVOKABLE ScanOutcome scan(const QString& trackingText, const QString& orderText);
    // The main button: stops while recording (no permission asked), else scans.
    Q_INVOKABLE ScanOutcome pressMainButton(const QString& trackingText, const QString& orderText);
    // A key typed into the tracking field (not Enter). A scan that meets a start or a stop under
    // way is held back whole, also the keys that come after that ended, up to its Enter; true
    // when this key is held back and must not reach the field.
    Q_INVOKABLE bool holdScanKey(const QString& keyText);
    Q_INVOKABLE void setReturnedProduct(bool value);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openCameraPrivacySettings();
    Q_INVOKABLE void retryCamera();
    // Moves the clocks on (the screen's one-second timer).
    Q_INVOKABLE void tick();
    Q_INVOKABLE static QString filterTracking(const QString& text);
    // What the tracking field keeps of its text as typed (filterTracking). A scanner typing while
    // the Thai layout is active types Thai letters, which are dropped: the scan they belong to is
    // refused at its Enter, whatever is left of it.
    Q_INVOKABLE QString keepTyped(const QString& text);

    QCoro::Task<> runRefresh();

signals:
    void changed();
    // The clocks moved (and with every change).
    void clockChanged();
    void sidebarItemsChanged();
    // A refresh or a stored recording emptied the state: the screen clears both fields.
    void fieldsCleared();
    // After a stored recording or a refresh: the focus goes to the order field (when enabled).
    void orderFocusRequested();

private:
    void bind(AppContainer& container) override;
    void onRecordingChanged();
    QVariantList buildSidebarItems() const;
    void updateSidebarItems();
    bool has(AppPermission permission) const;
    void tellIgnoredScan(RecordingStatus status, const std::optional<QString>& activeTrackingNumber,
                         const QString& scanned);

    // A scan that met a busy status: that status, the recording's number then, the text so far.
    struct HeldScan {
        RecordingStatus status;
        std::optional<QString> activeTrackingNumber;
        QString text;
    };

    Clock clock_;
    QDateTime now_;
    bool dialogOpen_ = false;
    bool refreshing_ = false;
    QVariantList sidebarItems_;
    std::optional<HeldScan> heldScan_;
    // Thai letters were typed into the tracking field since the last scan.
    bool thaiTyped_ = false;
};
