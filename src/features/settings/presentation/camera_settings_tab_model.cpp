/*
 * Backs the camera settings tab. It reads AppSettings from the settings controller and the camera
 * session from the session controller, both reached through container_, and turns them into
 * preview state and the device, resolution, ratio, frame rate, audio, overlay, folder and length
 * choices for QML. Each choice launches a settings update. Resolution, frame rate and audio also
 * make the session apply the new settings afterwards. During a retry, a held copy of the preview
 * state stands in until the rebuilt session stops loading. A chosen folder passes through the
 * host's chooser and a writability test before it is stored.
 */
#include "features/settings/presentation/camera_settings_tab_model.h"

#include "app/theme/app_theme.h"
#include "core/async/launch.h"
#include "core/permissions/media_permission_service.h"
#include "core/providers/app_container.h"
#include "core/storage/recording_directory.h"
#include "features/record/domain/macos_camera_preview.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/settings/presentation/camera_settings_tab_rules.h"
#include "features/settings/presentation/settings_controller.h"

#include <vantoro/host_services.h>

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace {

// One row per overlay switch. The key names the switch to QML. One member pointer reads the switch
// from AppSettings and the other writes it into a CameraSettingsChange, so a single table drives
// both overlays() and setOverlay().
struct OverlaySwitch {
    const char* key;
    const char* title;
    const char* subtitle;
    bool AppSettings::*value;
    std::optional<bool> CameraSettingsChange::*change;
};

// Seven rows in the order the tab lists them, which differs from the field order in AppSettings.
// Each key is the name of its AppSettings member.
const std::array<OverlaySwitch, 7> kOverlaySwitches{{
    {"showEvidenceBarOverlay", "แสดงพื้นหลังแถบข้อมูล", "ปิดได้โดยข้อมูลที่เลือกยังแสดงเป็นแถวเดียว",
     &AppSettings::showEvidenceBarOverlay, &CameraSettingsChange::showEvidenceBarOverlay},
    {"showShopNameOverlay", "แสดง Shop Name ในวิดีโอ", "", &AppSettings::showShopNameOverlay,
     &CameraSettingsChange::showShopNameOverlay},
    {"showStationOverlay", "แสดง Packing Number ในวิดีโอ", "", &AppSettings::showStationOverlay,
     &CameraSettingsChange::showStationOverlay},
    {"showOrderOverlay", "แสดง Order Number ในวิดีโอ", "", &AppSettings::showOrderOverlay,
     &CameraSettingsChange::showOrderOverlay},
    {"showTrackingOverlay", "แสดง Tracking ในวิดีโอ", "ฝังหมายเลขพัสดุลงในไฟล์วิดีโอจริง",
     &AppSettings::showTrackingOverlay, &CameraSettingsChange::showTrackingOverlay},
    {"showWeightOverlay", "แสดงน้ำหนักในวิดีโอ", "ฝังค่าน้ำหนักล่าสุดจากเครื่องชั่งลงในไฟล์วิดีโอจริง",
     &AppSettings::showWeightOverlay, &CameraSettingsChange::showWeightOverlay},
    {"showDateTimeOverlay", "แสดง Date & Time ในวิดีโอ", "ฝังวันที่และเวลาที่เดินตามคลิปลงในไฟล์จริง",
     &AppSettings::showDateTimeOverlay, &CameraSettingsChange::showDateTimeOverlay},
}};

// The only frame rates chooseFps accepts; any other value is ignored.
constexpr std::array<int, 3> kFpsChoices{24, 30, 60};

// The session's failures are in its own value, which the preview shows.
void ignoreSessionFailure(std::exception_ptr) {}

// Splits a rectangle into x, y, width and height entries that QML can read from a map.
QVariantMap rectMap(const QRectF& rect) {
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

} // namespace

CameraSettingsTabModel::CameraSettingsTabModel(QObject* parent)
    : ContainerBoundModel(parent) {}

CameraSettingsTabModel::~CameraSettingsTabModel() = default;

// Session changes go through onSourcesChanged so a held view can be released. Settings changes
// re-emit directly. The first emit lets QML read the starting state.
void CameraSettingsTabModel::bind(AppContainer& container) {
    connect(&container.cameraSessionController(), &StateNotifierBase::stateChanged, this,
            &CameraSettingsTabModel::onSourcesChanged);
    connect(&container.settingsController(), &StateNotifierBase::stateChanged, this,
            &CameraSettingsTabModel::changed);
    emit changed();
}

void CameraSettingsTabModel::onSourcesChanged() {
    // The retry's rebuilt session has a value or an error: the held view gives way to it.
    if (heldView_ && !container_->cameraSessionController().state().isLoading()) {
        heldView_.reset();
    }
    // Emitted even while the view stays held, so the other properties still refresh.
    emit changed();
}

// Checked in order: no container or a loading session gives the spinner, an error gives the
// failure view, and a live texture gives the picture. An active session without a texture yet
// still shows the spinner.
CameraSettingsTabModel::PreviewView CameraSettingsTabModel::liveView() const {
    if (!container_) {
        return PreviewView::Spinner;
    }
    const CameraSessionValue& session = container_->cameraSessionController().state();
    if (session.isLoading()) {
        return PreviewView::Spinner;
    }
    if (session.hasError()) {
        return PreviewView::Failure;
    }
    return previewTextureId() != 0 ? PreviewView::Picture : PreviewView::Spinner;
}

CameraSettingsTabModel::PreviewView CameraSettingsTabModel::previewView() const {
    return heldView_ ? heldView_->view : liveView();
}

// Follows the same precedence as previewView, so the message always matches the view on screen.
QString CameraSettingsTabModel::errorMessage() const {
    if (heldView_) {
        return heldView_->errorMessage;
    }
    if (!container_ || !container_->cameraSessionController().state().hasError()) {
        return {};
    }
    return friendlyCameraError(container_->cameraSessionController().state().error);
}

QString CameraSettingsTabModel::previewLabel() const {
    // Without a container, falls back to 16:9, which is also the AppSettings default.
    const PreviewAspectRatio ratio =
        container_ ? container_->settingsController().state().previewAspectRatio
                   : PreviewAspectRatio::landscape16x9;
    return QString::fromUtf8(kCameraPreviewLabelPrefix) + previewAspectRatioLabel(ratio);
}

// Gives 0 unless the session is active and a preview exists. liveView reads 0 as "no picture yet".
qint64 CameraSettingsTabModel::previewTextureId() const {
    if (!container_ || !container_->cameraSessionController().state().isActive()) {
        return 0;
    }
    const auto preview = container_->macOSCameraPreview();
    return preview ? preview->textureId : 0;
}

QSizeF CameraSettingsTabModel::previewSize() const {
    if (!container_ || !container_->cameraSessionController().state().isActive()) {
        return {};
    }
    const auto preview = container_->macOSCameraPreview();
    return preview ? preview->previewSize : QSizeF();
}

// source has no ratio and comes out as 0. cropPreview below turns any ratio of 0 or less back into
// "no ratio".
double CameraSettingsTabModel::targetRatio() const {
    if (!container_) {
        return 0;
    }
    return previewAspectRatioValue(container_->settingsController().state().previewAspectRatio)
        .value_or(0.0);
}

QVariantMap CameraSettingsTabModel::cropPreview(qreal areaWidth, qreal areaHeight,
                                                QSizeF previewSize, double targetRatio) const {
    // The free function computes the crop. The result gives QML two rectangles: the box inside the
    // area, and where the camera picture sits inside it.
    const PreviewCrop crop = ::cropPreview(
        previewSize, targetRatio > 0 ? std::optional<double>(targetRatio) : std::nullopt,
        QSizeF(areaWidth, areaHeight));
    return {{QStringLiteral("box"), rectMap(crop.box)},
            {QStringLiteral("picture"), rectMap(crop.picture)}};
}

bool CameraSettingsTabModel::cameraControlsEnabled() const {
    // Controls stay disabled while the session is loading, so no second change starts during an
    // open.
    return container_ && !container_->cameraSessionController().state().isLoading();
}

// Names keep the session's device order, so a position here is the same position selectDevice
// looks up.
QStringList CameraSettingsTabModel::deviceNames() const {
    QStringList names;
    if (container_) {
        if (const auto& data = container_->cameraSessionController().state().data) {
            for (const CameraDevice& device : data->devices) {
                names.append(device.name);
            }
        }
    }
    return names;
}

// Matches the selected id against the list. No selection, or an id no longer in the list, gives
// -1.
int CameraSettingsTabModel::deviceIndex() const {
    if (!container_) {
        return -1;
    }
    const auto& data = container_->cameraSessionController().state().data;
    if (!data || !data->selectedDeviceId) {
        return -1;
    }
    for (qsizetype i = 0; i < data->devices.size(); ++i) {
        if (data->devices.at(i).id == *data->selectedDeviceId) {
            return int(i);
        }
    }
    return -1;
}

// One item per resolution in enumerator order, so a position equals the enumerator value used by
// resolutionIndex and chooseResolution.
QStringList CameraSettingsTabModel::resolutionItems() const {
    QStringList items;
    for (std::size_t i = 0; i < kCameraResolutionNames.size(); ++i) {
        items.append(resolutionItemText(static_cast<CameraResolution>(i)));
    }
    return items;
}

int CameraSettingsTabModel::resolutionIndex() const {
    return container_ ? int(container_->settingsController().state().cameraResolution) : -1;
}

QStringList CameraSettingsTabModel::aspectRatioItems() const {
    QStringList items;
    for (std::size_t i = 0; i < kPreviewAspectRatioNames.size(); ++i) {
        items.append(previewAspectRatioLabel(static_cast<PreviewAspectRatio>(i)));
    }
    return items;
}

int CameraSettingsTabModel::aspectRatioIndex() const {
    return container_ ? int(container_->settingsController().state().previewAspectRatio) : -1;
}

int CameraSettingsTabModel::fps() const {
    if (!container_) {
        return 0;
    }
    const std::int64_t stored = container_->settingsController().state().cameraFps;
    // A stored value outside 0–1000 reads as 0, which keeps the conversion to int in range. For
    // example, 30 gives 30 and 5000 gives 0.
    return stored >= 0 && stored <= 1000 ? int(stored) : 0;
}

bool CameraSettingsTabModel::recordAudio() const {
    return container_ && container_->settingsController().state().recordAudio;
}

QString CameraSettingsTabModel::audioSubtitle() const {
    return recordAudio() ? QStringLiteral("บันทึกเสียงจากไมโครโฟนพร้อมวิดีโอ")
                         : QStringLiteral("วิดีโอจะไม่มีเสียง");
}

// One map per kOverlaySwitches row, in table order. Each row's checked value is read through its
// member pointer.
QVariantList CameraSettingsTabModel::overlays() const {
    QVariantList list;
    if (!container_) {
        return list;
    }
    const AppSettings& settings = container_->settingsController().state();
    for (const OverlaySwitch& entry : kOverlaySwitches) {
        list.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(entry.key)},
                                {QStringLiteral("title"), QString::fromUtf8(entry.title)},
                                {QStringLiteral("subtitle"), QString::fromUtf8(entry.subtitle)},
                                {QStringLiteral("checked"), settings.*entry.value}});
    }
    return list;
}

QString CameraSettingsTabModel::folderText() const {
    const QString folder =
        container_ ? container_->settingsController().state().storageFolder : QString();
    // An empty stored folder means the default location, which is shown as fixed text.
    return folder.isEmpty() ? QString::fromUtf8(kDefaultFolderText) : folder;
}

bool CameraSettingsTabModel::hasCustomFolder() const {
    return container_ && !container_->settingsController().state().storageFolder.isEmpty();
}

QStringList CameraSettingsTabModel::minuteItems() const {
    QStringList items;
    // Runs from 0 to kMaximumLengthMinutes inclusive, so a position equals its minute count.
    for (int m = 0; m <= kMaximumLengthMinutes; ++m) {
        items.append(QString::number(m) + QStringLiteral(" นาที"));
    }
    return items;
}

QStringList CameraSettingsTabModel::secondItems() const {
    QStringList items;
    for (int s = 0; s < 60; ++s) {
        items.append(QString::number(s) + QStringLiteral(" วินาที"));
    }
    return items;
}

// Gives 0 without a container, which lengthNote shows as no limit.
std::int64_t CameraSettingsTabModel::storedSeconds() const {
    return container_ ? container_->settingsController().state().maximumRecordingSeconds : 0;
}

int CameraSettingsTabModel::minutesIndex() const {
    const std::int64_t minutes = splitRecordingSeconds(storedSeconds()).minutes;
    // A length beyond the list (only an edited settings file holds one) selects nothing.
    return minutes <= kMaximumLengthMinutes ? int(minutes) : -1;
}

int CameraSettingsTabModel::secondsIndex() const {
    return int(splitRecordingSeconds(storedSeconds()).seconds);
}

QString CameraSettingsTabModel::lengthNote() const {
    // Any stored value of zero or below gives the no-limit text.
    return storedSeconds() > 0 ? QStringLiteral("หยุดและบันทึกอัตโนมัติเมื่อครบเวลา")
                               : QStringLiteral("ไม่จำกัดเวลา");
}

void CameraSettingsTabModel::firstFrameShown(bool onScreen) {
    // Acts on the first call only. firstFrameSeen_ is set even when the tab is off screen, so a
    // later call never activates the camera.
    if (!container_ || firstFrameSeen_) {
        return;
    }
    firstFrameSeen_ = true;
    if (onScreen) {
        // What the user sees of a failure is the session's own state.
        launch(container_->cameraSessionController().activate(), ignoreSessionFailure);
    }
}

void CameraSettingsTabModel::selectDevice(int index) {
    if (!container_) {
        return;
    }
    const auto& data = container_->cameraSessionController().state().data;
    // The position is checked against the session's current device list, and the device's id is
    // what gets sent.
    if (!data || index < 0 || index >= data->devices.size()) {
        return;
    }
    launch(container_->cameraSessionController().selectDevice(data->devices.at(index).id),
           ignoreSessionFailure);
}

void CameraSettingsTabModel::chooseResolution(int index) {
    if (container_ && index >= 0 && index < int(kCameraResolutionNames.size())) {
        // Sends only the resolution; frame rate and audio stay unset in the change.
        launch(
            applyCameraSettings(static_cast<CameraResolution>(index), std::nullopt, std::nullopt));
    }
}

// The aspect ratio only reshapes the preview crop, so it is stored without asking the session to
// reapply settings.
void CameraSettingsTabModel::chooseAspectRatio(int index) {
    if (container_ && index >= 0 && index < int(kPreviewAspectRatioNames.size())) {
        CameraSettingsChange change;
        change.previewAspectRatio = static_cast<PreviewAspectRatio>(index);
        launch(container_->settingsController().setCameraSettings(change));
    }
}

void CameraSettingsTabModel::chooseFps(int fps) {
    // Takes the rate itself, not a list position, and accepts it only when it is in kFpsChoices.
    if (container_ && std::find(kFpsChoices.begin(), kFpsChoices.end(), fps) != kFpsChoices.end()) {
        launch(applyCameraSettings(std::nullopt, fps, std::nullopt));
    }
}

void CameraSettingsTabModel::setRecordAudio(bool on) {
    if (container_) {
        launch(applyCameraSettings(std::nullopt, std::nullopt, on));
    }
}

void CameraSettingsTabModel::setOverlay(const QString& key, bool on) {
    if (!container_) {
        return;
    }
    // Looks up the key in the table and writes through that row's member pointer into the change's
    // optional. An unknown key changes nothing.
    for (const OverlaySwitch& entry : kOverlaySwitches) {
        if (key == QLatin1String(entry.key)) {
            CameraSettingsChange change;
            change.*entry.change = on;
            launch(container_->settingsController().setCameraSettings(change));
            return;
        }
    }
}

QCoro::Task<>
CameraSettingsTabModel::applyCameraSettings(std::optional<CameraResolution> resolution,
                                            std::optional<std::int64_t> fps,
                                            std::optional<bool> audio) {
    // The shared pointer keeps the container alive across both awaits.
    std::shared_ptr<AppContainer> container = container_;
    if (!container) {
        co_return;
    }
    CameraSettingsChange change;
    change.cameraResolution = resolution;
    change.cameraFps = fps;
    change.recordAudio = audio;
    // Stored first, so that applySettings, which takes no arguments, runs after the new values are
    // in the controller.
    co_await container->settingsController().setCameraSettings(change);
    // The session re-opens an open camera only when no recording holds it: a recording's camera
    // is never re-opened under it.
    co_await container->cameraSessionController().applySettings();
}

void CameraSettingsTabModel::chooseFolder() {
    launch(runChooseFolder());
}

QCoro::Task<> CameraSettingsTabModel::runChooseFolder() {
    // The QPointer tells whether the model still exists after the awaits. The container copy keeps
    // the controllers alive meanwhile.
    QPointer<CameraSettingsTabModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container || !container->hostServices() || !container->hostServices()->chooseFolder) {
        co_return;
    }
    // The chooser is a window of its own: it is told the program's look.
    const AppThemeModePreference mode = container->settingsController().state().themeMode;
    // The dialog is dark for the dark preference, or for the system preference when the system
    // itself looks dark.
    const bool dark =
        mode == AppThemeModePreference::dark ||
        (mode == AppThemeModePreference::system && AppTheme::systemAppearanceIsDark());
    const QString chosen = container->hostServices()->chooseFolder(
        QString::fromUtf8(kChooseFolderConfirmTitle),
        dark ? vantoro::DialogTheme::dark : vantoro::DialogTheme::light);
    // An empty result means the chooser was closed without a choice, so nothing changes.
    if (chosen.isEmpty()) {
        co_return;
    }
    // Test the folder the recordings will really use, so that a bad choice is told now and not
    // at the next scan.
    const QString root = co_await resolveRecordingRoot(chosen);
    QString refusal;
    const QFileInfo info(root);
    // A path that exists but is a file is refused at once. Otherwise the writability test throws
    // on failure, and that throw becomes the refusal message.
    if (info.exists() && !info.isDir()) {
        refusal = QString::fromUtf8(kChosenFolderIsFileMessage);
    } else {
        bool writable = true;
        try {
            co_await verifyDirectoryWritable(root);
        } catch (...) {
            writable = false;
        }
        if (!writable) {
            refusal = kFolderNotWritableMessage;
        }
    }
    // The awaits may outlive the model; without this check its members would be touched after
    // destruction.
    if (!self) {
        co_return;
    }
    // A successful choice clears any earlier message. A refused choice shows its message and is
    // not stored.
    folderMessage_ = refusal;
    emit changed();
    if (!refusal.isEmpty()) {
        co_return;
    }
    // Stores the folder the user chose, not the resolved recording root.
    co_await container->settingsController().setStorageFolder(chosen);
}

void CameraSettingsTabModel::resetFolder() {
    if (container_) {
        folderMessage_.clear();
        emit changed();
        // An empty folder returns to the default location. The old message is cleared before the
        // store.
        launch(container_->settingsController().setStorageFolder(QString()));
    }
}

void CameraSettingsTabModel::chooseMinutes(int minutes) {
    if (container_ && minutes >= 0 && minutes <= kMaximumLengthMinutes) {
        CameraSettingsChange change;
        // Only the minutes part of the stored length is replaced and the seconds part is kept, so
        // picking minutes after seconds keeps both choices.
        change.maximumRecordingSeconds =
            joinRecordingSeconds(minutes, splitRecordingSeconds(storedSeconds()).seconds);
        launch(container_->settingsController().setCameraSettings(change));
    }
}

void CameraSettingsTabModel::chooseSeconds(int seconds) {
    if (container_ && seconds >= 0 && seconds < 60) {
        CameraSettingsChange change;
        // The mirror of chooseMinutes: the stored minutes are kept and only the seconds part is
        // replaced.
        change.maximumRecordingSeconds =
            joinRecordingSeconds(splitRecordingSeconds(storedSeconds()).minutes, seconds);
        launch(container_->settingsController().setCameraSettings(change));
    }
}

void CameraSettingsTabModel::openCameraPermission() {
    if (container_) {
        // Opens the system settings for the camera permission.
        launch(
            container_->mediaPermissionService().openSystemSettings(MediaPermissionTarget::camera));
    }
}

void CameraSettingsTabModel::openMicrophonePermission() {
    if (container_) {
        // Opens the system settings for the microphone permission.
        launch(container_->mediaPermissionService().openSystemSettings(
            MediaPermissionTarget::microphone));
    }
}

void CameraSettingsTabModel::holdViewForRetry() {
    // Freezes the current view and message, so the preview does not drop to a spinner while the
    // retried session loads. onSourcesChanged releases the hold once loading ends.
    heldView_ = HeldView{liveView(), errorMessage()};
}

void CameraSettingsTabModel::retry() {
    if (container_) {
        // The view is held before the retry starts, so the first state change from the retry
        // already finds it held.
        holdViewForRetry();
        launch(container_->cameraSessionController().retry(), ignoreSessionFailure);
    }
}

void CameraSettingsTabModel::retryWithoutSound() {
    launch(runRetryWithoutSound());
}

QCoro::Task<> CameraSettingsTabModel::runRetryWithoutSound() {
    QPointer<CameraSettingsTabModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container) {
        co_return;
    }
    CameraSettingsChange change;
    change.recordAudio = false;
    // Audio is turned off and stored before the retry, so the rebuilt session opens without the
    // microphone. The view is held only if the model still exists.
    co_await container->settingsController().setCameraSettings(change);
    if (self) {
        holdViewForRetry();
    }
    co_await container->cameraSessionController().retry();
}
