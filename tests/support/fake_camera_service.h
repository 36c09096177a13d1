#pragma once

#include "features/record/domain/camera_service.h"
#include "features/record/domain/camera_service_error.h"

#include "support/gate.h"

#include <QSet>
#include <QStringList>

#include <memory>

// A scripted camera service: lists `devices`, fails to open the ids in `failingIds`, and writes
// every call to `calls` ("discover", "initialize <id> <resolution> audio|mute", "dispose",
// "start", "stop"). Discovery, opening and closing pass a gate each, open until the test closes it.
class FakeCameraService : public CameraService {
public:
    QList<CameraDevice> devices{{QStringLiteral("cam-a"), QStringLiteral("Camera A")},
                                {QStringLiteral("cam-b"), QStringLiteral("Camera B")},
                                {QStringLiteral("cam-c"), QStringLiteral("Camera C")}};
    std::exception_ptr discoverFailure;
    QSet<QString> failingIds;
    std::shared_ptr<Gate> discoverGate = std::make_shared<Gate>(Gate::Initially::open);
    std::shared_ptr<Gate> initializeGate = std::make_shared<Gate>(Gate::Initially::open);
    std::shared_ptr<Gate> disposeGate = std::make_shared<Gate>(Gate::Initially::open);
    QStringList calls;
    std::optional<QString> openId;
    QString stopPath = QStringLiteral("/tmp/fake.mp4");
    // The start and the stop fail with these, when set.
    std::exception_ptr startFailure;
    std::exception_ptr stopFailure;

    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& call : calls) {
            n += call.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }

    QCoro::Task<QList<CameraDevice>> discoverDevices() override {
        calls << QStringLiteral("discover");
        co_await discoverGate->wait();
        if (discoverFailure) {
            std::rethrow_exception(discoverFailure);
        }
        // g++ 12 moves from a member named in co_return: hand back a copy.
        QList<CameraDevice> listed = devices;
        co_return listed;
    }

    QCoro::Task<> initialize(QString deviceId, CameraConfiguration configuration) override {
        openId.reset();
        calls << QStringLiteral("initialize %1 %2 %3")
                     .arg(deviceId, cameraResolutionName(configuration.resolution),
                          configuration.recordAudio ? QStringLiteral("audio")
                                                    : QStringLiteral("mute"));
        co_await initializeGate->wait();
        if (failingIds.contains(deviceId)) {
            throw CameraServiceError::cameraInitializationFailed();
        }
        openId = deviceId;
    }

    QCoro::Task<> startVideoRecording() override {
        calls << QStringLiteral("start");
        if (!openId) {
            throw CameraServiceError::cameraNotInitialized();
        }
        if (startFailure) {
            std::rethrow_exception(startFailure);
        }
        co_return;
    }

    QCoro::Task<QString> stopVideoRecording() override {
        calls << QStringLiteral("stop");
        if (!openId) {
            throw CameraServiceError::cameraNotInitialized();
        }
        if (stopFailure) {
            std::rethrow_exception(stopFailure);
        }
        QString path = stopPath;
        co_return path;
    }

    QCoro::Task<> dispose() override {
        calls << QStringLiteral("dispose");
        openId.reset();
        co_await disposeGate->wait();
    }

    void setInterruptionListener(CameraInterruptionListener listener) override {
        interruptionListener_ = std::move(listener);
    }

    // The camera ends the recording under way on its own, as the host tells it.
    void interrupt(const CameraInterruption& interruption) const {
        if (interruptionListener_) {
            interruptionListener_(interruption);
        }
    }

    std::optional<MacOSCameraPreview> preview() const override {
        if (!openId) {
            return std::nullopt;
        }
        return MacOSCameraPreview{7, QSizeF(640, 480)};
    }

private:
    CameraInterruptionListener interruptionListener_;
};
