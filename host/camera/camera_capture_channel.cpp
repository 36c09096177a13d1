/*
 * Routes method calls on the camera channel to CameraCaptureService. Every method but
 * "watchRecording" goes through dispatch, a coroutine that checks the arguments and awaits the
 * service; it is wrapped in answer and launched, so its value or thrown error becomes one reply.
 * The argument helpers throw a ChannelError with code INVALID_ARGUMENTS for a wrong type, empty
 * text or unexpected value, and answer turns that into the reply. The service is reached through a
 * QPointer, so a call arriving after the service is destroyed is answered with "CameraClosed".
 */
#include "camera/camera_capture_channel.h"

#include "camera/camera_capture_service.h"
#include "core/async/launch.h"
#include "core/errors/app_error.h"

#include <QPointer>
#include <QVariantMap>

namespace vantoro {

namespace {

const auto kInvalidArguments = QStringLiteral("INVALID_ARGUMENTS");

ChannelError invalidArguments() {
    return ChannelError(kInvalidArguments, QStringLiteral("Invalid camera arguments"));
}

QVariantMap argumentMap(const QVariant& arguments) {
    if (arguments.typeId() != QMetaType::QVariantMap) {
        throw invalidArguments();
    }
    return arguments.toMap();
}

// A missing key gives an invalid QVariant, which is not a QString, so absence is refused just like
// a number or an empty string.
QString requiredText(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        throw invalidArguments();
    }
    return value.toString();
}

// Only a real Bool passes: the number 1 or the string "true" is refused.
bool requiredFlag(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::Bool) {
        throw invalidArguments();
    }
    return value.toBool();
}

void requireText(const QVariantMap& map, const char* key, const char* expected) {
    if (requiredText(map, key) != QLatin1String(expected)) {
        throw invalidArguments();
    }
}

AudioCapture audioOf(bool enabled) {
    return enabled ? AudioCapture::On : AudioCapture::Off;
}

// The device type must be exactly "video". Each device becomes one map, and "name" is left out
// when it is empty, e.g. {"id": "cam0"}.
QCoro::Task<MethodReply> listDevices(QPointer<CameraCaptureService> service, QVariant arguments) {
    requireText(argumentMap(arguments), "deviceType", "video");
    const QList<CaptureDevice> devices = co_await service->listVideoDevices();
    QVariantList list;
    for (const CaptureDevice& device : devices) {
        QVariantMap entry{{QStringLiteral("id"), device.id}};
        if (!device.name.isEmpty()) {
            entry.insert(QStringLiteral("name"), device.name);
        }
        list.append(entry);
    }
    co_return MethodReply::success(list);
}

QCoro::Task<MethodReply> openCamera(QPointer<CameraCaptureService> service, QVariant arguments) {
    const QVariantMap map = argumentMap(arguments);
    const QString deviceId = requiredText(map, "deviceId");
    const QString resolution = requiredText(map, "resolution");
    const bool audio = requiredFlag(map, "enableAudio");
    // Only what this service records is accepted: video, MP4 with AAC, not mirrored.
    requireText(map, "mode", "video");
    requireText(map, "fileFormat", "mp4");
    requireText(map, "audioCodec", "aac");
    requireText(map, "audioQuality", "high");
    // "mirrored" must be present and false: true is refused, and so is a missing flag, by
    // requiredFlag.
    if (requiredFlag(map, "mirrored")) {
        throw invalidArguments();
    }
    // The "enableAudio" flag is checked but has no effect when opening; the service captures sound
    // only once recording starts.
    const CaptureOpened opened = co_await service->open(deviceId, resolution, audioOf(audio));
    co_return MethodReply::success(QVariantMap{
        {QStringLiteral("textureId"), opened.textureId},
        {QStringLiteral("previewWidth"), opened.previewSize.width()},
        {QStringLiteral("previewHeight"), opened.previewSize.height()},
    });
}

QCoro::Task<MethodReply> startRecording(QPointer<CameraCaptureService> service,
                                        QVariant arguments) {
    const bool audio = requiredFlag(argumentMap(arguments), "enableAudio");
    co_await service->startRecording(audioOf(audio));
    co_return MethodReply::success();
}

QCoro::Task<MethodReply> stopRecording(QPointer<CameraCaptureService> service) {
    const QString path = co_await service->stopRecording();
    co_return MethodReply::success(QVariantMap{{QStringLiteral("path"), path}});
}

QCoro::Task<MethodReply> closeCamera(QPointer<CameraCaptureService> service) {
    co_await service->close();
    co_return MethodReply::success();
}

QString causeName(RecordingFaultCause cause) {
    switch (cause) {
    case RecordingFaultCause::captureEnded:
        return QStringLiteral("captureEnded");
    case RecordingFaultCause::captureStalled:
        return QStringLiteral("captureStalled");
    case RecordingFaultCause::diskFull:
        return QStringLiteral("diskFull");
    }
    // Reached only for a value outside the three enumerators; "cause" is then sent as an empty
    // string.
    return {};
}

// A recording that was stopped or closed gets only the flag. The other keys are sent only when it
// ended on its own, with lastWrittenAt in milliseconds since the epoch.
QVariantMap recordingEndMap(const RecordingEnd& end) {
    if (!end.interrupted) {
        return {{QStringLiteral("interrupted"), false}};
    }
    return {{QStringLiteral("interrupted"), true},
            {QStringLiteral("cause"), causeName(end.cause)},
            {QStringLiteral("lastWrittenAt"), end.lastWrittenAt.toMSecsSinceEpoch()},
            {QStringLiteral("folder"), end.folder},
            {QStringLiteral("detail"), end.detail}};
}

// Answered when the recording ends, not when asked: the library learns this way that the camera
// stopped on its own.
void watchRecording(QPointer<CameraCaptureService> service, ReplyCallback reply) {
    // Gives the same CameraClosed error that dispatch throws, but at once, because this path has
    // no coroutine to carry it.
    if (!service) {
        reply(MethodReply::error(QStringLiteral("CameraClosed"),
                                 QStringLiteral("The camera service was shut down.")));
        return;
    }
    // The service calls the listener immediately when nothing is recording or a fault is already
    // known. Otherwise it keeps the listener until the recording ends.
    service->watchRecording([reply = std::move(reply)](const RecordingEnd& end) {
        reply(MethodReply::success(recordingEndMap(end)));
    });
}

QCoro::Task<> answer(QCoro::Task<MethodReply> call, ReplyCallback reply) {
    MethodReply result;
    try {
        // ChannelError is caught first so that its own code, message and details reach the reply
        // instead of the generic CameraError.
        result = co_await std::move(call);
    } catch (const ChannelError& error) {
        result = MethodReply::error(error.code(), error.message(), error.details());
    } catch (const std::exception& error) {
        result = MethodReply::error(QStringLiteral("CameraError"), errorText(error));
    } catch (...) {
        // Every call gets an answer, whatever its failure was.
        result = MethodReply::error(QStringLiteral("CameraError"),
                                    QStringLiteral("The camera service failed"));
    }
    // Runs on every path, so each launched call sends exactly one reply.
    reply(std::move(result));
}

QCoro::Task<MethodReply> dispatch(QPointer<CameraCaptureService> service, QString method,
                                  QVariant arguments) {
    // Thrown inside the coroutine, so answer turns it into an error reply rather than letting it
    // escape to the handler.
    if (!service) {
        throw ChannelError(QStringLiteral("CameraClosed"),
                           QStringLiteral("The camera service was shut down."));
    }
    if (method == QLatin1String("listDevices")) {
        co_return co_await listDevices(service, arguments);
    }
    if (method == QLatin1String("open")) {
        co_return co_await openCamera(service, arguments);
    }
    if (method == QLatin1String("startRecording")) {
        co_return co_await startRecording(service, arguments);
    }
    if (method == QLatin1String("stopRecording")) {
        co_return co_await stopRecording(service);
    }
    // Answered directly, without awaiting the service's turn, so it does not wait behind a call in
    // progress.
    if (method == QLatin1String("isClosed")) {
        co_return MethodReply::success(service->isClosed());
    }
    if (method == QLatin1String("close")) {
        co_return co_await closeCamera(service);
    }
    // An unknown method name is answered as not implemented rather than as an error.
    co_return MethodReply::notImplemented();
}

} // namespace

void registerCameraChannel(MethodChannelRegistry& channels, CameraCaptureService& service) {
    // The guard turns null once the service is destroyed, and the handler copies it, so a handler
    // that outlives the service finds it gone.
    QPointer<CameraCaptureService> guard(&service);
    channels.setHandler(
        QString::fromLatin1(kCameraChannel),
        [guard](const QString& method, const QVariant& arguments, ReplyCallback reply) {
            if (method == QLatin1String("watchRecording")) {
                watchRecording(guard, std::move(reply));
                return;
            }
            // launch starts the task without waiting for it, so the handler returns before the
            // reply is sent.
            launch(answer(dispatch(guard, method, arguments), std::move(reply)));
        });
}

} // namespace vantoro
