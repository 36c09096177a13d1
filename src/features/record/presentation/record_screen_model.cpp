/*
 * Turns the states of the recording, camera session, scale, settings and sign-in controllers into
 * the record screen's properties, and turns the screen's keys, scans and buttons into calls on
 * those controllers. Every source's stateChanged leads to the single changed signal, and changed
 * in turn moves the clock texts and rebuilds the sidebar list, so no getter keeps a cached value
 * except the sidebar items, dialogOpen_ and refreshing_. Scanner keys that arrive while a start or
 * stop is under way are parked by holdScanKey and judged later by scan at Enter, together with the
 * Thai-layout flag that keepTyped and holdScanKey collect. A refresh resets the recording, then
 * closes the camera session and discovers the cameras again.
 */
#include "features/record/presentation/record_screen_model.h"

#include "app/notices/app_notices.h"
#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/permissions/media_permission_service.h"
#include "core/providers/app_container.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/navigation/presentation/camera_guard.h"
#include "features/record/domain/barcode_recording_action.h"
#include "features/record/domain/macos_camera_preview.h"
#include "features/record/domain/weight_timeline.h"
#include "features/record/presentation/camera_session_controller.h"
#include "features/record/presentation/record_screen_texts.h"
#include "features/record/presentation/recording_controller.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"

#include <QLocale>

#include <utility>

namespace {

// Long enough to be read when the packer looks up from the parcel, and to outlast most saves.
constexpr std::chrono::milliseconds kIgnoredScanNoticeDuration{10'000};

// The two statuses during which the processing dialog stays open; bind and onRecordingChanged
// derive dialogOpen_ from this test alone.
bool isStoppingOrSaving(RecordingStatus status) {
    return status == RecordingStatus::stopping || status == RecordingStatus::saving;
}

// QML reads each sidebar entry by the keys label, value and icon; updateSidebarItems compares
// whole lists of these maps by value.
QVariantMap sidebarItem(const QString& label, const QString& value, const QString& icon) {
    return {{QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("icon"), icon}};
}

} // namespace

// Chaining both slots to changed means every state change also refreshes the clock texts and the
// sidebar list, without separate connections to each source.
RecordScreenModel::RecordScreenModel(QObject* parent)
    : ContainerBoundModel(parent) {
    connect(this, &RecordScreenModel::changed, this, &RecordScreenModel::clockChanged);
    connect(this, &RecordScreenModel::changed, this, &RecordScreenModel::updateSidebarItems);
}

// Emits sidebarItemsChanged only when the rebuilt list differs, so QML does not recreate its items
// on every unrelated change. tick emits clockChanged alone, so the list is not rebuilt each second
// and its DATE and TIME values stay at the last change.
void RecordScreenModel::updateSidebarItems() {
    QVariantList items = buildSidebarItems();
    if (items != sidebarItems_) {
        sidebarItems_ = std::move(items);
        emit sidebarItemsChanged();
    }
}

QString RecordScreenModel::clockDate() const {
    return QLocale::c().toString(now_, QStringLiteral("dd/MM/yyyy"));
}

QString RecordScreenModel::clockTime() const {
    return QLocale::c().toString(now_, QStringLiteral("HH:mm:ss"));
}

RecordScreenModel::~RecordScreenModel() = default;

// The clock is taken only while no container is bound yet; a second attach keeps the first clock.
// An empty clock is replaced with the system time in bind.
void RecordScreenModel::attach(std::shared_ptr<AppContainer> container, Clock clock) {
    // The clock goes with the container: a bound model keeps its own.
    if (!container_) {
        clock_ = std::move(clock);
    }
    ContainerBoundModel::attach(std::move(container));
}

// Reading dialogOpen_ from the current status lets a screen built during a stop or save show the
// dialog at once. The final changed makes QML read every property from the freshly connected
// states.
void RecordScreenModel::bind(AppContainer& container) {
    if (!clock_) {
        clock_ = [] { return QDateTime::currentDateTime(); };
    }
    now_ = clock_();
    // The screen's first build makes the station: the recording controller with the scale and
    // the camera session.
    auto& recordingController = container.recordingController();
    dialogOpen_ = isStoppingOrSaving(recordingController.state().status);
    connect(&recordingController, &StateNotifierBase::stateChanged, this,
            &RecordScreenModel::onRecordingChanged);
    connect(&recordingController, &RecordingController::heldVideosChanged, this,
            &RecordScreenModel::changed);
    // These sources need only the general refresh; the recording controller gets
    // onRecordingChanged instead, because the dialog and field signals hang on its status edges.
    for (StateNotifierBase* source : std::initializer_list<StateNotifierBase*>{
             &container.cameraSessionController(), &container.scaleController(),
             &container.settingsController(), &container.authController()}) {
        connect(source, &StateNotifierBase::stateChanged, this, &RecordScreenModel::changed);
    }
    emit changed();
}

// Reacts to edges only: entering stopping or saving opens the dialog, and leaving them closes it.
// Only a move from stopping or saving to completed clears both fields and asks for the order
// focus, and changed is sent first so the properties are current when the screen handles those
// signals. Any other exit, such as a failure, keeps the fields as typed.
void RecordScreenModel::onRecordingChanged() {
    const RecordingStatus status = container_->recordingController().state().status;
    if (isStoppingOrSaving(status) && !dialogOpen_) {
        dialogOpen_ = true;
    } else if (!isStoppingOrSaving(status) && dialogOpen_) {
        dialogOpen_ = false;
        if (status == RecordingStatus::completed) {
            emit changed();
            emit fieldsCleared();
            emit orderFocusRequested();
            return;
        }
    }
    emit changed();
}

// False without a container, which is what lets later conditions that call has() dereference
// container_ without their own check.
bool RecordScreenModel::has(AppPermission permission) const {
    return container_ && container_->authController().state().has(permission);
}

QString RecordScreenModel::statusName() const {
    return container_ ? recordingStatusName(container_->recordingController().state().status)
                      : QString();
}

bool RecordScreenModel::recording() const {
    return container_ &&
           container_->recordingController().state().status == RecordingStatus::recording;
}

bool RecordScreenModel::busy() const {
    return container_ && isBusy(container_->recordingController().state().status);
}

bool RecordScreenModel::returnedProduct() const {
    return container_ && container_->recordingController().state().isReturnedProduct;
}

QString RecordScreenModel::failureMessage() const {
    if (!container_) {
        return {};
    }
    const RecordingState& state = container_->recordingController().state();
    return state.failure ? recordingFailureMessage(*state.failure, state.failureDetail) : QString();
}

// Pairs each held video's tracking number with its problem; with no held videos the list handed to
// heldVideosMessage is empty.
QString RecordScreenModel::heldMessage() const {
    if (!container_) {
        return {};
    }
    std::vector<HeldParcel> parcels;
    for (const HeldVideo& held : container_->recordingController().heldVideos()) {
        parcels.push_back({held.record.snapshot.trackingNumber, held.problem});
    }
    return heldVideosMessage(parcels);
}

QString RecordScreenModel::outputPath() const {
    return container_ ? container_->recordingController().state().outputPath.value_or(QString())
                      : QString();
}

// The order field depends on the returned-product right, not on the start and stop right.
bool RecordScreenModel::orderEnabled() const {
    return has(AppPermission::recordReturnedProduct) && !recording() && !busy();
}

bool RecordScreenModel::returnedEnabled() const {
    return container_ && !recording() && !busy();
}

// While recording, the button stays usable to stop. Otherwise it needs discovered session data,
// even when the camera is not open yet. has() already returns false without a container.
bool RecordScreenModel::mainButtonEnabled() const {
    if (!has(AppPermission::recordStartStop) || busy()) {
        return false;
    }
    return recording() || container_->cameraSessionController().state().data.has_value();
}

QString RecordScreenModel::mainButtonLabel() const {
    return recording() ? QStringLiteral("หยุดบันทึก") : QStringLiteral("เริ่มบันทึก");
}

// Falls back to the searching text when there is no session data, no selection, or the selected id
// is not among the listed devices.
QString RecordScreenModel::cameraName() const {
    if (container_) {
        const auto& data = container_->cameraSessionController().state().data;
        if (data && data->selectedDeviceId) {
            for (const CameraDevice& device : data->devices) {
                if (device.id == *data->selectedDeviceId) {
                    return device.name;
                }
            }
        }
    }
    return QString::fromUtf8(kSearchingCameraText);
}

bool RecordScreenModel::cameraActive() const {
    return container_ && container_->cameraSessionController().state().isActive();
}

// The order decides ties: loading outweighs an error, an error outweighs a closed camera, and an
// open camera counts as Live only once the preview has a texture, so active with texture 0 gives
// Opening.
RecordScreenModel::CameraView RecordScreenModel::cameraView() const {
    if (!container_) {
        return CameraView::Loading;
    }
    const CameraSessionValue& session = container_->cameraSessionController().state();
    if (session.isLoading()) {
        return CameraView::Loading;
    }
    if (session.hasError()) {
        return CameraView::Failure;
    }
    if (!session.isActive()) {
        return CameraView::Idle;
    }
    return previewTextureId() != 0 ? CameraView::Live : CameraView::Opening;
}

QString RecordScreenModel::cameraErrorMessage() const {
    if (!container_ || !container_->cameraSessionController().state().hasError()) {
        return {};
    }
    return ::cameraErrorMessage(container_->cameraSessionController().state().error);
}

// Zero both while the camera is closed and while no preview exists; cameraView relies on this to
// tell Opening from Live.
qint64 RecordScreenModel::previewTextureId() const {
    if (!container_ || !container_->cameraSessionController().state().isActive()) {
        return 0;
    }
    const auto preview = container_->macOSCameraPreview();
    return preview ? preview->textureId : 0;
}

// The ratio chosen in the settings wins; without one the preview's own ratio is used, and 16:9
// (about 1.778) when there is no container or preview.
double RecordScreenModel::previewAspectRatio() const {
    if (!container_) {
        return 16.0 / 9.0;
    }
    if (const auto ratio =
            previewAspectRatioValue(container_->settingsController().state().previewAspectRatio)) {
        return *ratio;
    }
    const auto preview = container_->macOSCameraPreview();
    return preview ? preview->aspectRatio() : 16.0 / 9.0;
}

// The reading is formatted with the number of decimal places set in the scale settings.
QString RecordScreenModel::weightText() const {
    if (!container_) {
        return kNoWeightText;
    }
    const auto& reading = container_->scaleController().state().reading;
    return reading ? reading->format(
                         container_->settingsController().state().scaleSettings.decimalPlaces)
                   : kNoWeightText;
}

// A disabled scale is reported before its connection is looked at, so an unplugged but disabled
// scale never reads as waiting.
QString RecordScreenModel::weightStatusText() const {
    if (!container_ || !container_->settingsController().state().scaleSettings.enabled) {
        return QStringLiteral("ไม่ได้เปิดใช้งานเครื่องชั่ง");
    }
    return container_->scaleController().state().connected ? QStringLiteral("เรียลไทม์")
                                                           : QStringLiteral("รอการเชื่อมต่อ");
}

QString RecordScreenModel::recordingWeightText() const {
    if (!container_ || !container_->settingsController().state().scaleSettings.enabled) {
        return QStringLiteral("ปิดเครื่องชั่ง");
    }
    return container_->scaleController().state().connected ? weightText()
                                                           : QStringLiteral("รอเชื่อมต่อ");
}

// recording() is false without a container, so the dereference that follows only runs with one.
bool RecordScreenModel::sidebarShown() const {
    return recording() && container_->recordingController().state().trackingNumber.has_value();
}

bool RecordScreenModel::evidenceBar() const {
    return container_ && container_->settingsController().state().overlaySwitches().evidenceBar;
}

// Items come in the order SHOP, STATION, TRACKING, ORDER, DATE, TIME. Shop and station are dropped
// when blank after trimming, the tracking item stays even with an empty number, and a blank order
// shows "-".
QVariantList RecordScreenModel::buildSidebarItems() const {
    QVariantList items;
    if (!container_) {
        return items;
    }
    const AppSettings& settings = container_->settingsController().state();
    const RecordingState& state = container_->recordingController().state();
    const OverlaySwitches overlays = settings.overlaySwitches();
    const QString shop = settings.shopName.trimmed();
    if (overlays.shopName && !shop.isEmpty()) {
        items.append(sidebarItem(QStringLiteral("SHOP"), shop, QStringLiteral("shop")));
    }
    const QString station = settings.stationName.trimmed();
    if (overlays.station && !station.isEmpty()) {
        items.append(sidebarItem(QStringLiteral("STATION"), station, QStringLiteral("station")));
    }
    if (overlays.tracking) {
        items.append(sidebarItem(QStringLiteral("TRACKING"),
                                 state.trackingNumber.value_or(QString()),
                                 QStringLiteral("parcel")));
    }
    if (overlays.order) {
        const QString order = state.orderNumber.value_or(QString()).trimmed();
        items.append(sidebarItem(QStringLiteral("ORDER"),
                                 order.isEmpty() ? QStringLiteral("-") : order,
                                 QStringLiteral("tag")));
    }
    if (overlays.dateTime) {
        const QString stamp = QLocale::c().toString(now_, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        // The format has a single space, at index 10, so left(10) gives the date and mid(11) the
        // time.
        const qsizetype blank = stamp.indexOf(QLatin1Char(' '));
        items.append(
            sidebarItem(QStringLiteral("DATE"), stamp.left(blank), QStringLiteral("date")));
        items.append(
            sidebarItem(QStringLiteral("TIME"), stamp.mid(blank + 1), QStringLiteral("time")));
    }
    return items;
}

bool RecordScreenModel::weightTileShown() const {
    return container_ && container_->settingsController().state().overlaySwitches().weight;
}

// Recording outranks the camera state, so a recording always shows REC.
QString RecordScreenModel::badgeText() const {
    if (recording()) {
        return QStringLiteral("REC");
    }
    return cameraActive() ? QStringLiteral("LIVE PREVIEW") : QStringLiteral("CAMERA OFF");
}

// A fixed English locale keeps the month abbreviation in English whatever the system language; the
// two spaces between date and time come from the format.
QString RecordScreenModel::clockText() const {
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(now_, QStringLiteral("dd MMM yyyy  HH:mm:ss"));
}

// The dialog is only open while stopping or saving, so the second text stands for saving.
QString RecordScreenModel::dialogTitle() const {
    if (container_ &&
        container_->recordingController().state().status == RecordingStatus::stopping) {
        return QStringLiteral("กำลังหยุดการบันทึกวิดีโอ");
    }
    return QStringLiteral("กำลังบันทึกและเข้ารหัสวิดีโอ");
}

QString RecordScreenModel::dialogText() const {
    if (container_ &&
        container_->recordingController().state().status == RecordingStatus::stopping) {
        return QStringLiteral("กำลังปิดไฟล์จากกล้องและเตรียมข้อมูลสำหรับประมวลผล");
    }
    return QStringLiteral("กำลังประมวลผล FFmpeg ฝังข้อมูล และบันทึกไฟล์สุดท้าย");
}

bool RecordScreenModel::refreshEnabled() const {
    return container_ && !refreshing_ &&
           !recordingOwnsCamera(container_->recordingController().state().status);
}

// The checks run in a fixed order: permission, Thai layout, empty text, held scan, and only then
// the recording action. A refused scan also drops the held keys and the Thai flag, so they cannot
// leak into the next scan.
RecordScreenModel::ScanOutcome RecordScreenModel::scan(const QString& trackingText,
                                                       const QString& orderText) {
    // The right is read again at the scan, not only when the field was enabled.
    if (!has(AppPermission::recordStartStop)) {
        heldScan_.reset();
        thaiTyped_ = false;
        return ScanOutcome::Refused;
    }
    // Taking the held scan out here means every later return leaves none behind for the next
    // Enter.
    const std::optional<HeldScan> held = std::exchange(heldScan_, std::nullopt);
    // What the filter left of such a scan is not the parcel's number.
    if (std::exchange(thaiTyped_, false)) {
        container_->appNotices().show(QString::fromUtf8(kThaiKeyboardScanMessage),
                                      kIgnoredScanNoticeDuration, AppNotices::Kind::Answer);
        return ScanOutcome::ThaiKeyboardLayout;
    }
    // The field holds the keys typed before the status turned busy, and the held text holds the
    // rest. For example, a field holding "TH12" and held text "345" give "TH12345".
    const QString scanned = (held ? trackingText + held->text : trackingText).trimmed();
    if (scanned.isEmpty()) {
        return ScanOutcome::Empty;
    }
    // Judged by the status it met, even when the start or stop ended before its Enter: its tail
    // alone would start a recording with a wrong number, or stop the one just started.
    if (held) {
        tellIgnoredScan(held->status, held->activeTrackingNumber, scanned);
        return ScanOutcome::Ignored;
    }
    RecordingController& controller = container_->recordingController();
    const RecordingState state = controller.state();
    switch (resolveBarcodeRecordingAction(state.trackingNumber, scanned, state.status)) {
    case BarcodeRecordingAction::start:
        // The order text goes on untrimmed, and the returned-product flag is taken from the
        // current state.
        launch(controller.startRecording({scanned, orderText, state.isReturnedProduct}));
        return ScanOutcome::Started;
    case BarcodeRecordingAction::stop:
        launch(controller.stopRecording());
        return ScanOutcome::Stopped;
    case BarcodeRecordingAction::rejectMismatch:
        controller.reportTrackingMismatch();
        return ScanOutcome::Rejected;
    case BarcodeRecordingAction::ignore:
        // An ignored scan while idle or recording says nothing; only a busy status explains itself
        // to the packer.
        if (isBusy(state.status)) {
            tellIgnoredScan(state.status, state.trackingNumber, scanned);
        }
        break;
    }
    return ScanOutcome::Ignored;
}

// A starting status gets the starting text; stopping and saving share the saving text.
void RecordScreenModel::tellIgnoredScan(RecordingStatus status,
                                        const std::optional<QString>& activeTrackingNumber,
                                        const QString& scanned) {
    // A second read of the scan that started or stopped this recording: asking for it again
    // would stop the new recording, or record the parcel just stored once more.
    if (activeTrackingNumber && scanned == *activeTrackingNumber) {
        return;
    }
    const QString message = QString::fromUtf8(
        status == RecordingStatus::starting ? kScanWhileStartingMessage : kScanWhileSavingMessage);
    AppNotices& notices = container_->appNotices();
    // More scans during the same save: one notice, not a queue of them.
    if (notices.shown() && notices.text() == message) {
        return;
    }
    notices.show(message, kIgnoredScanNoticeDuration, AppNotices::Kind::Answer);
}

// The Thai flag sticks until the next scan or refresh. A hold starts only while busy and only with
// a key that keeps something after filtering. Once started, every later key is held, even after
// the status leaves busy, until scan takes the held text at Enter.
bool RecordScreenModel::holdScanKey(const QString& keyText) {
    if (!container_) {
        return false;
    }
    const QString kept = filterTrackingInput(keyText);
    thaiTyped_ = thaiTyped_ || hasThaiCharacters(keyText);
    if (!heldScan_) {
        const RecordingState& state = container_->recordingController().state();
        if (!isBusy(state.status) || kept.isEmpty()) {
            return false;
        }
        heldScan_ = HeldScan{state.status, state.trackingNumber, QString()};
    }
    heldScan_->text += kept;
    return true;
}

// Stopping here skips the permission check that scan makes.
RecordScreenModel::ScanOutcome RecordScreenModel::pressMainButton(const QString& trackingText,
                                                                  const QString& orderText) {
    if (recording()) {
        launch(container_->recordingController().stopRecording());
        return ScanOutcome::StopPressed;
    }
    return scan(trackingText, orderText);
}

void RecordScreenModel::setReturnedProduct(bool value) {
    if (container_) {
        container_->recordingController().setReturnedProduct(value);
    }
}

void RecordScreenModel::refresh() {
    launch(runRefresh());
}

// The QPointer and the container copy let the coroutine outlive the model across its awaits.
// refreshing_ keeps a second refresh from starting while one runs.
QCoro::Task<> RecordScreenModel::runRefresh() {
    QPointer<RecordScreenModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container || refreshing_) {
        co_return;
    }
    if (recordingOwnsCamera(container->recordingController().state().status)) {
        container->appNotices().show(QString::fromUtf8(kRefreshDuringRecordingMessage),
                                     AppNotices::kDefaultDuration, AppNotices::Kind::Answer);
        co_return;
    }
    refreshing_ = true;
    heldScan_.reset();
    thaiTyped_ = false;
    emit changed();
    emit fieldsCleared();
    QString failure;
    try {
        // The recording is reset first. The session is then suspended so the camera is closed
        // before build discovers the cameras again.
        container->recordingController().reset();
        CameraSessionController& session = container->cameraSessionController();
        co_await session.suspend();
        co_await session.build();
    } catch (...) {
        // Any failure from the three steps becomes text, so refreshing_ is still cleared below.
        failure = errorText(std::current_exception());
    }
    // After the awaits the model may be gone; then no member is touched.
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        container->appNotices().show(QString::fromUtf8(kRefreshFailedPrefix) + failure,
                                     AppNotices::kDefaultDuration, AppNotices::Kind::Answer);
    } else {
        emit orderFocusRequested();
    }
    refreshing_ = false;
    emit changed();
}

void RecordScreenModel::openCameraPrivacySettings() {
    if (container_) {
        launch(
            container_->mediaPermissionService().openSystemSettings(MediaPermissionTarget::camera));
    }
}

void RecordScreenModel::retryCamera() {
    if (container_) {
        launch(container_->cameraSessionController().retry());
    }
}

// Works before bind too, falling back to the system time. Only clockChanged is sent, so the other
// properties are not re-read each second.
void RecordScreenModel::tick() {
    now_ = clock_ ? clock_() : QDateTime::currentDateTime();
    emit clockChanged();
}

QString RecordScreenModel::filterTracking(const QString& text) {
    return filterTrackingInput(text);
}

// The Thai flag set here is read and cleared by the next scan.
QString RecordScreenModel::keepTyped(const QString& text) {
    thaiTyped_ = thaiTyped_ || hasThaiCharacters(text);
    return filterTrackingInput(text);
}
