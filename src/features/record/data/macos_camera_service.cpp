/*
 * Drives a camera that lives in the host through a method channel: permission checks, device
 * listing, opening, recording and closing each become a named call whose reply is unpacked from
 * variant maps. All mutable state sits in one Shared block held by a shared pointer, so each
 * coroutine copies the pointer and keeps the state alive while it waits for the host. initialize
 * first closes any camera already open, then checks consent and asks the host to open; a non-empty
 * handle is what lets recording start and stop. Each started recording launches an unawaited
 * watch, tagged with a fresh number, that reports an interruption only for the newest recording.
 * Stopping returns the host's file, or writes the bytes it sent back into a private temporary
 * file.
 */
#include "features/record/data/macos_camera_service.h"

#include "core/async/launch.h"
#include "core/platform/private_temp.h"
#include "features/record/domain/camera_service_error.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <chrono>

namespace {

// Only integer variant types count, so a texture id sent as a double or as text gives nothing, and
// initialize treats that as a failed opening.
std::optional<qint64> integerOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// A missing or unconvertible value gives 0.0, so a reply without previewWidth yields a preview of
// zero width rather than an error.
double numberOf(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0.0;
}

// A path counts only when it names a regular file holding at least one byte; an empty file is
// rejected like a missing one.
bool isUsableFile(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.size() > 0;
}

} // namespace

// The name carries the clock's microsecond count, so a count of 42 gives vantoro_camera_42.mp4 in
// the private temporary folder.
QString writeRecordedBytes(const QByteArray& bytes) {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const QString path = createExclusiveFile(
        privateTempDirectory(), QStringLiteral("vantoro_camera_%1.mp4").arg(now.count()));
    QFile file(path);
    // A short write or a failed flush throws just as a failed open does, with the path in the
    // error.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        throw FileSystemError(QStringLiteral("Cannot write the recorded video"), path);
    }
    file.close();
    return path;
}

MacOSCameraService::MacOSCameraService(std::shared_ptr<const MediaPermissionService> permissions,
                                       MethodChannel captureChannel)
    : shared_(std::make_shared<Shared>(Shared{std::move(permissions), std::move(captureChannel)})) {
}

std::optional<MacOSCameraPreview> MacOSCameraService::preview() const {
    return shared_->preview;
}

// The status is read first, and the user is asked only while it is notDetermined; any other answer
// that is not authorized throws at once, without asking again.
QCoro::Task<> MacOSCameraService::ensurePermission(std::shared_ptr<Shared> shared,
                                                   MediaPermissionTarget target) {
    MediaAuthorizationStatus status = co_await shared->permissions->status(target);
    if (status == MediaAuthorizationStatus::notDetermined) {
        status = co_await shared->permissions->request(target);
    }
    if (status != MediaAuthorizationStatus::authorized) {
        throw target == MediaPermissionTarget::camera ? CameraServiceError::cameraAccessDenied()
                                                      : CameraServiceError::audioAccessDenied();
    }
}

// Camera consent is required even to list devices. A blank or whitespace-only name falls back to
// the id, and an entry that is not a map yields an empty id and name.
QCoro::Task<QList<CameraDevice>> MacOSCameraService::discoverDevices() {
    // The copied pointer keeps the state alive across the awaits below, even if the service itself
    // is destroyed meanwhile.
    auto shared = shared_;
    co_await ensurePermission(shared, MediaPermissionTarget::camera);
    const QVariantMap arguments{{QStringLiteral("deviceType"), QStringLiteral("video")}};
    const QVariant reply =
        co_await shared->channel.invokeMethod(QStringLiteral("listDevices"), arguments);
    QList<CameraDevice> devices;
    for (const QVariant& entry : reply.toList()) {
        const QVariantMap device = entry.toMap();
        const QString id = device.value(QStringLiteral("id")).toString();
        const QString name = device.value(QStringLiteral("name")).toString().trimmed();
        devices.append({id, name.isEmpty() ? id : name});
    }
    co_return devices;
}

QCoro::Task<> MacOSCameraService::initialize(QString deviceId, CameraConfiguration configuration) {
    auto shared = shared_;
    // Handle and preview are cleared before the consent checks, so a refused permission leaves the
    // service uninitialised rather than pointing at the previous camera.
    co_await disposeShared(shared);
    co_await ensurePermission(shared, MediaPermissionTarget::camera);
    if (configuration.recordAudio) {
        co_await ensurePermission(shared, MediaPermissionTarget::microphone);
    }
    // Stored before the host is asked, so startVideoRecording repeats the same audio choice.
    shared->recordAudio = configuration.recordAudio;
    const QVariantMap arguments{
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("mode"), QStringLiteral("video")},
        {QStringLiteral("resolution"), cameraResolutionName(configuration.resolution)},
        {QStringLiteral("enableAudio"), configuration.recordAudio},
        {QStringLiteral("fileFormat"), QStringLiteral("mp4")},
        {QStringLiteral("audioCodec"), QStringLiteral("aac")},
        {QStringLiteral("audioQuality"), QStringLiteral("high")},
        {QStringLiteral("mirrored"), false},
    };
    const QVariant reply = co_await shared->channel.invokeMethod(QStringLiteral("open"), arguments);
    const QVariantMap opened = reply.toMap();
    const auto textureId = integerOf(opened.value(QStringLiteral("textureId")));
    // A reply without an integer textureId fails here; the handle is still empty from the disposal
    // above.
    if (!textureId) {
        throw CameraServiceError::cameraInitializationFailed();
    }
    // From here on a non-empty handle marks the camera as open for startVideoRecording and
    // stopVideoRecording.
    shared->handle = *textureId;
    shared->preview = MacOSCameraPreview{
        *textureId, QSizeF(numberOf(opened.value(QStringLiteral("previewWidth"))),
                           numberOf(opened.value(QStringLiteral("previewHeight"))))};
}

QCoro::Task<> MacOSCameraService::startVideoRecording() {
    auto shared = shared_;
    if (!shared->handle) {
        throw CameraServiceError::cameraNotInitialized();
    }
    const QVariantMap arguments{{QStringLiteral("enableAudio"), shared->recordAudio}};
    co_await shared->channel.invokeMethod(QStringLiteral("startRecording"), arguments);
    // The number is raised before the watch starts, so a watch still running for an earlier
    // recording sees a mismatch and stays silent.
    launch(watchRecording(shared, ++shared->recordingNumber));
}

void MacOSCameraService::setInterruptionListener(CameraInterruptionListener listener) {
    shared_->interruptionListener = std::move(listener);
}

QCoro::Task<> MacOSCameraService::watchRecording(std::shared_ptr<Shared> shared,
                                                 quint64 recordingNumber) {
    QVariantMap end;
    try {
        end = (co_await shared->channel.invokeMethod(QStringLiteral("watchRecording"))).toMap();
    } catch (...) {
        // A host without the watch, or one shut down: nothing to tell.
        co_return;
    }
    // Silent when the recording ended normally, when a newer recording has started since, or when
    // no listener is set.
    if (!end.value(QStringLiteral("interrupted")).toBool() ||
        recordingNumber != shared->recordingNumber || !shared->interruptionListener) {
        co_return;
    }
    CameraInterruption interruption;
    const QString cause = end.value(QStringLiteral("cause")).toString();
    // Any other cause text leaves the interruption's default cause.
    if (cause == QLatin1String("captureStalled")) {
        interruption.cause = CameraInterruptionCause::captureStalled;
    } else if (cause == QLatin1String("diskFull")) {
        interruption.cause = CameraInterruptionCause::diskFull;
    }
    // The host gives milliseconds since the epoch; a missing or non-integer value leaves
    // lastWrittenAt unset.
    if (const auto writtenAt = integerOf(end.value(QStringLiteral("lastWrittenAt")))) {
        interruption.lastWrittenAt = QDateTime::fromMSecsSinceEpoch(*writtenAt);
    }
    const QString folder = end.value(QStringLiteral("folder")).toString();
    if (!folder.isEmpty()) {
        interruption.folder = folder;
    }
    interruption.detail = end.value(QStringLiteral("detail")).toString();
    // A copy: the listener may replace itself.
    const CameraInterruptionListener listener = shared->interruptionListener;
    listener(interruption);
}

// The host's own file wins when it holds data; otherwise the returned bytes go to a new temporary
// file, and a file-system failure there becomes fileWriteError.
QCoro::Task<QString> MacOSCameraService::stopVideoRecording() {
    auto shared = shared_;
    if (!shared->handle) {
        throw CameraServiceError::cameraNotInitialized();
    }
    const QVariant reply = co_await shared->channel.invokeMethod(QStringLiteral("stopRecording"));
    const QVariantMap stopped = reply.toMap();
    const QString path = stopped.value(QStringLiteral("path")).toString();
    if (isUsableFile(path)) {
        co_return path;
    }
    const QByteArray bytes = stopped.value(QStringLiteral("bytes")).toByteArray();
    if (!bytes.isEmpty()) {
        QString written;
        try {
            written = writeRecordedBytes(bytes);
        } catch (const FileSystemError&) {
            throw CameraServiceError::fileWriteError();
        }
        if (isUsableFile(written)) {
            co_return written;
        }
    }
    // Also reached when the reply has neither a usable path nor any bytes.
    throw CameraServiceError::fileWriteError();
}

QCoro::Task<> MacOSCameraService::dispose() {
    return disposeShared(shared_);
}

QCoro::Task<> MacOSCameraService::disposeShared(std::shared_ptr<Shared> shared) {
    // Forgotten first: from here on the camera counts as closed, whatever the host says.
    const bool hadHandle = shared->handle.has_value();
    shared->handle.reset();
    shared->preview.reset();
    // A camera that was never opened needs no call to the host.
    if (!hadHandle) {
        co_return;
    }
    try {
        const QVariant closed = co_await shared->channel.invokeMethod(QStringLiteral("isClosed"));
        // Only an explicit boolean true skips the close; any other reply, a missing one included,
        // leads to a close request.
        if (closed.typeId() == QMetaType::Bool && closed.toBool()) {
            co_return;
        }
        co_await shared->channel.invokeMethod(QStringLiteral("close"));
    } catch (...) {
        // Closing never fails.
    }
}
