#pragma once

#include "app/container_bound_model.h"
#include "features/settings/domain/camera_configuration.h"

#include <QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

class AppContainer;

// The camera settings tab's logic: what the preview shows, what each control shows and whether it
// takes input, and what each control does. It keeps nothing of its own but the view held during a
// retry; everything comes from the settings and the camera session and is published again
// whenever either changes.
class CameraSettingsTabModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(PreviewView previewView READ previewView NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString previewLabel READ previewLabel NOTIFY changed)
    Q_PROPERTY(qint64 previewTextureId READ previewTextureId NOTIFY changed)
    Q_PROPERTY(QSizeF previewSize READ previewSize NOTIFY changed)
    // Width over height of the chosen aspect ratio; 0 keeps the camera's own.
    Q_PROPERTY(double targetRatio READ targetRatio NOTIFY changed)

    // The device, resolution, frame-rate and sound controls take no input while the session loads.
    Q_PROPERTY(bool cameraControlsEnabled READ cameraControlsEnabled NOTIFY changed)
    Q_PROPERTY(QStringList deviceNames READ deviceNames NOTIFY changed)
    Q_PROPERTY(int deviceIndex READ deviceIndex NOTIFY changed)
    Q_PROPERTY(QStringList resolutionItems READ resolutionItems CONSTANT)
    Q_PROPERTY(int resolutionIndex READ resolutionIndex NOTIFY changed)
    Q_PROPERTY(QStringList aspectRatioItems READ aspectRatioItems CONSTANT)
    Q_PROPERTY(int aspectRatioIndex READ aspectRatioIndex NOTIFY changed)
    Q_PROPERTY(int fps READ fps NOTIFY changed)
    Q_PROPERTY(bool recordAudio READ recordAudio NOTIFY changed)
    Q_PROPERTY(QString audioSubtitle READ audioSubtitle NOTIFY changed)
    // One entry per overlay switch, in the order shown: key, title, subtitle, checked.
    Q_PROPERTY(QVariantList overlays READ overlays NOTIFY changed)

    Q_PROPERTY(QString folderText READ folderText NOTIFY changed)
    Q_PROPERTY(bool hasCustomFolder READ hasCustomFolder NOTIFY changed)
    // Why the last chosen folder was not taken; empty when it was.
    Q_PROPERTY(QString folderMessage READ folderMessage NOTIFY changed)

    Q_PROPERTY(QStringList minuteItems READ minuteItems CONSTANT)
    Q_PROPERTY(QStringList secondItems READ secondItems CONSTANT)
    Q_PROPERTY(int minutesIndex READ minutesIndex NOTIFY changed)
    Q_PROPERTY(int secondsIndex READ secondsIndex NOTIFY changed)
    Q_PROPERTY(QString lengthNote READ lengthNote NOTIFY changed)

public:
    enum class PreviewView { Spinner = 1, Failure, Picture };
    Q_ENUM(PreviewView)

    explicit CameraSettingsTabModel(QObject* parent = nullptr);
    ~CameraSettingsTabModel() override;

    PreviewView previewView() const;
    QString errorMessage() const;
    QString previewLabel() const;
    qint64 previewTextureId() const;
    QSizeF previewSize() const;
    double targetRatio() const;

    bool cameraControlsEnabled() const;
    QStringList deviceNames() const;
    int deviceIndex() const;
    QStringList resolutionItems() const;
    int resolutionIndex() const;
    QStringList aspectRatioItems() const;
    int aspectRatioIndex() const;
    int fps() const;
    bool recordAudio() const;
    QString audioSubtitle() const;
    QVariantList overlays() const;

    QString folderText() const;
    bool hasCustomFolder() const;
    QString folderMessage() const { return folderMessage_; }

    QStringList minuteItems() const;
    QStringList secondItems() const;
    int minutesIndex() const;
    int secondsIndex() const;
    QString lengthNote() const;

    // The box and the picture in an area of this size: {box: rect, picture: rect relative to it}.
    Q_INVOKABLE QVariantMap cropPreview(qreal areaWidth, qreal areaHeight, QSizeF previewSize,
                                        double targetRatio) const;

    // The tab's first frame was drawn: opens the camera when the tab is still on screen. Only the
    // first call of a tab counts.
    Q_INVOKABLE void firstFrameShown(bool onScreen);
    Q_INVOKABLE void selectDevice(int index);
    Q_INVOKABLE void chooseResolution(int index);
    Q_INVOKABLE void chooseAspectRatio(int index);
    Q_INVOKABLE void chooseFps(int fps);
    Q_INVOKABLE void setRecordAudio(bool on);
    Q_INVOKABLE void setOverlay(const QString& key, bool on);
    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void resetFolder();
    Q_INVOKABLE void chooseMinutes(int minutes);
    Q_INVOKABLE void chooseSeconds(int seconds);
    Q_INVOKABLE void openCameraPermission();
    Q_INVOKABLE void openMicrophonePermission();
    Q_INVOKABLE void retryWithoutSound();
    Q_INVOKABLE void retry();

    // Saves the settings the open camera follows, then has the session apply them (which waits
    // while a recording holds the camera).
    QCoro::Task<> applyCameraSettings(std::optional<CameraResolution> resolution,
                                      std::optional<std::int64_t> fps, std::optional<bool> audio);
    QCoro::Task<> runChooseFolder();
    QCoro::Task<> runRetryWithoutSound();

signals:
    void changed();

private:
    void bind(AppContainer& container) override;
    void onSourcesChanged();
    void holdViewForRetry();
    PreviewView liveView() const;
    std::int64_t storedSeconds() const;

    bool firstFrameSeen_ = false;
    // While the tab's retry rebuilds the session, the preview keeps what it showed before.
    struct HeldView {
        PreviewView view;
        QString errorMessage;
    };
    std::optional<HeldView> heldView_;
    QString folderMessage_;
};
