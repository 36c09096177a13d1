#pragma once

#include "core/async/completion.h"
#include "core/state/state_notifier.h"
#include "features/record/domain/camera_service.h"
#include "features/record/domain/camera_session_state.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class AppLogger;
class CameraSessionController;
class SettingsController;

// A recording's claim on the camera. While it is held, nobody else closes, re-opens or rebuilds
// the session: suspend, selectDevice, applySettings, retry and build from others wait until it is
// released. Released when dropped.
class CameraSessionHold {
public:
    CameraSessionHold() = default;
    CameraSessionHold(CameraSessionHold&& other) noexcept;
    CameraSessionHold& operator=(CameraSessionHold&& other) noexcept;
    CameraSessionHold(const CameraSessionHold&) = delete;
    CameraSessionHold& operator=(const CameraSessionHold&) = delete;
    ~CameraSessionHold();

    bool isHeld() const;
    void release();

private:
    friend class CameraSessionController;
    CameraSessionHold(CameraSessionController* controller, quint64 id);

    QPointer<CameraSessionController> controller_;
    quint64 id_ = 0;
};

// Holds the camera session for the whole application: the cameras found, the chosen one and
// whether it is open. Chooses and remembers the camera in the settings, opens it with a fallback
// over the other cameras, closes it, and re-applies changed settings. Only closing is serialised:
// concurrent suspends share one pending close, which activate waits for.
class CameraSessionController : public StateNotifier<CameraSessionValue> {
    Q_OBJECT
public:
    // Starts the first build (discovery) at once.
    CameraSessionController(std::shared_ptr<CameraService> camera,
                            std::shared_ptr<SettingsController> settings,
                            std::shared_ptr<AppLogger> logger, QObject* parent = nullptr);

    const std::shared_ptr<CameraService>& cameraService() const { return camera_; }

    // Discovers the cameras again and gives the new session value (closed); fails with the
    // build's failure.
    QCoro::Task<CameraSessionState> build();
    // Opens the chosen camera unless it is open; completes normally when no camera opens (the
    // failure is in the session value).
    QCoro::Task<> activate();
    // Marks the session closed at once, then closes the camera.
    QCoro::Task<> suspend();
    // The holder's own close: does not wait for its hold.
    QCoro::Task<> suspend(const CameraSessionHold& hold);
    QCoro::Task<> retry();
    QCoro::Task<> selectDevice(QString id);
    QCoro::Task<> applySettings();

    // Takes the camera for a recording: waits while another recording holds it and until the
    // session's operations under way have ended, so that none of them closes the camera later.
    QCoro::Task<CameraSessionHold> holdForRecording();
    bool isHeld() const { return holdId_ != 0; }
    // How many tasks are parked in the session's own waits (for the hold's release, for the
    // operations under way, for a build or for the pending close).
    int parkedWaits() const {
        return holdReleased_.waiting() + operationsSettled_.waiting() + buildFinished_.waiting() +
               closeFinished_.waiting();
    }

private:
    friend class CameraSessionHold;
    class Operation;
    void releaseHold(quint64 id);

    QCoro::Task<> waitWhileHeld();
    QCoro::Task<> waitForPendingClose();
    QCoro::Task<CameraSessionState> currentValue();
    QCoro::Task<CameraSessionState> runBuild();
    QCoro::Task<> runSuspend();
    QCoro::Task<> runRetry();
    QCoro::Task<> openWithFallback(QList<CameraDevice> devices, QString deviceId);

    void publishData(CameraSessionState data);

    std::shared_ptr<CameraService> camera_;
    std::shared_ptr<SettingsController> settings_;
    std::shared_ptr<AppLogger> logger_;
    quint64 buildGeneration_ = 0;
    bool building_ = false;
    // The pending close, by number; 0 when none.
    quint64 pendingClose_ = 0;
    quint64 closeCount_ = 0;
    quint64 holdId_ = 0;
    quint64 holdCount_ = 0;
    int operations_ = 0;
    // What the session's own waits wait for; each fails its waiters when the session goes away.
    Pulse holdReleased_;
    Pulse operationsSettled_;
    Pulse buildFinished_;
    Pulse closeFinished_;
};
