/*
 * Holds the camera session's value and keeps its coroutines from stepping on each other. Building,
 * activating, suspending, retrying, selecting a device and applying settings all go through it. A
 * single recording hold, held in holdId_, makes most operations wait until it is released.
 * holdForRecording waits until the count of operations under way is zero. pendingClose_ makes
 * activate wait for a dispose already running. Each wait awaits a notifier's next() future and
 * checks its condition again on waking. After every await, a QPointer to this is checked, and the
 * code throws StateError when the controller is gone. Screens follow the session through publish,
 * as loading, data or failure values.
 */
#include "features/record/presentation/camera_session_controller.h"

#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "features/record/domain/camera_service_error.h"
#include "features/settings/presentation/settings_controller.h"

#include <QCoroTimer>

namespace {

// Used both as a thrown error and, through sessionGoneError, as the error factory given to the
// four notifiers.
StateError sessionGone() {
    return StateError(QStringLiteral("The camera session was closed"));
}

std::exception_ptr sessionGoneError() {
    return std::make_exception_ptr(sessionGone());
}

} // namespace

// Counts a session operation under way for as long as it lives.
class CameraSessionController::Operation {
public:
    explicit Operation(CameraSessionController* controller)
        : controller_(controller) {
        // The count goes up in the constructor and down in the destructor, so an operation leaving
        // by co_return or by an exception still settles. Copying is deleted so that no count is
        // taken back twice.
        ++controller->operations_;
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation() {
        // Through a QPointer, an Operation outliving its controller changes nothing.
        if (controller_ && --controller_->operations_ == 0) {
            // Reaching zero wakes holdForRecording waiting on operations.
            controller_->operationsSettled_.notify();
        }
    }

private:
    QPointer<CameraSessionController> controller_;
};

CameraSessionHold::CameraSessionHold(CameraSessionController* controller, quint64 id)
    : controller_(controller)
    , id_(id) {}

CameraSessionHold::CameraSessionHold(CameraSessionHold&& other) noexcept
    : controller_(std::move(other.controller_))
    , id_(std::exchange(other.id_, 0)) {
    other.controller_.clear();
}

CameraSessionHold& CameraSessionHold::operator=(CameraSessionHold&& other) noexcept {
    if (this != &other) {
        // The hold this object already had is given back before the other's is taken over.
        release();
        controller_ = std::move(other.controller_);
        other.controller_.clear();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CameraSessionHold::~CameraSessionHold() {
    release();
}

bool CameraSessionHold::isHeld() const {
    // Ids are never reused, so a stale hold never matches a newer one.
    return controller_ && id_ != 0 && controller_->holdId_ == id_;
}

void CameraSessionHold::release() {
    if (controller_ && id_ != 0) {
        // releaseHold ignores ids that are no longer current.
        controller_->releaseHold(id_);
    }
    controller_.clear();
    id_ = 0;
}

CameraSessionController::CameraSessionController(std::shared_ptr<CameraService> camera,
                                                 std::shared_ptr<SettingsController> settings,
                                                 std::shared_ptr<AppLogger> logger, QObject* parent)
    : StateNotifier<CameraSessionValue>(CameraSessionValue{}, parent)
    , camera_(std::move(camera))
    , settings_(std::move(settings))
    , logger_(std::move(logger))
    , holdReleased_(sessionGoneError)
    , operationsSettled_(sessionGoneError)
    , buildFinished_(sessionGoneError)
    , closeFinished_(sessionGoneError) {
    // The failure of the first build is in the session value; nobody awaits it here.
    launch([](QCoro::Task<CameraSessionState> first) -> QCoro::Task<> {
        try {
            // runBuild() is called as the lambda's argument, so the first build begins in the
            // constructor. The lambda only swallows its failure.
            co_await std::move(first);
        } catch (...) {
        }
    }(runBuild()));
}

void CameraSessionController::publishData(CameraSessionState data) {
    publish({CameraSessionValue::Kind::data, std::move(data), nullptr});
}

void CameraSessionController::releaseHold(quint64 id) {
    if (holdId_ == id) {
        holdId_ = 0;
        // Wakes holdForRecording and waitWhileHeld callers, which check the hold again.
        holdReleased_.notify();
    }
}

QCoro::Task<CameraSessionHold> CameraSessionController::holdForRecording() {
    QPointer<CameraSessionController> self(this);
    // Loops because a waiter that wakes can find the hold taken again. Of two callers woken by one
    // release, the first to resume sets holdId_ with no await in between, and the second waits
    // again.
    while (self && (holdId_ != 0 || operations_ != 0)) {
        if (holdId_ != 0) {
            const QFuture<void> woken = holdReleased_.next();
            co_await woken;
        } else {
            const QFuture<void> woken = operationsSettled_.next();
            co_await woken;
        }
    }
    if (!self) {
        throw sessionGone();
    }
    // Ids count up from 1, so 0 always means that nobody holds the session.
    holdId_ = ++holdCount_;
    co_return CameraSessionHold(this, holdId_);
}

QCoro::Task<> CameraSessionController::waitWhileHeld() {
    QPointer<CameraSessionController> self(this);
    while (self && holdId_ != 0) {
        const QFuture<void> woken = holdReleased_.next();
        co_await woken;
    }
    if (!self) {
        throw sessionGone();
    }
}

QCoro::Task<> CameraSessionController::waitForPendingClose() {
    QPointer<CameraSessionController> self(this);
    // Remembers which close to wait for. The loop ends once that close clears pendingClose_, even
    // if a later close has set it by then.
    const quint64 pending = pendingClose_;
    while (self && pending != 0 && pendingClose_ == pending) {
        const QFuture<void> woken = closeFinished_.next();
        co_await woken;
    }
    if (!self) {
        throw sessionGone();
    }
}

QCoro::Task<CameraSessionState> CameraSessionController::currentValue() {
    QPointer<CameraSessionController> self(this);
    // Waits only while there is no data and a build runs. Older data is returned at once, even
    // during a rebuild.
    while (self && !state().data && building_) {
        const QFuture<void> woken = buildFinished_.next();
        co_await woken;
    }
    if (!self) {
        throw sessionGone();
    }
    if (state().data) {
        co_return *state().data;
    }
    if (state().error) {
        std::rethrow_exception(state().error);
    }
    // Reached when nothing is building and there is neither data nor an error.
    throw StateError(QStringLiteral("The camera session has no value"));
}

QCoro::Task<CameraSessionState> CameraSessionController::runBuild() {
    QPointer<CameraSessionController> self(this);
    // Each call takes a new generation. Only the latest build publishes its outcome.
    const quint64 generation = ++buildGeneration_;
    building_ = true;
    // Loading keeps the old data, so screens keep their device list.
    publish({CameraSessionValue::Kind::loading, state().data, nullptr});
    // Local copies of the services keep them alive across the awaits, even if the controller is
    // destroyed meanwhile.
    auto camera = camera_;
    auto settings = settings_;
    auto logger = logger_;
    std::exception_ptr failure;
    CameraSessionState built;
    try {
        const QList<CameraDevice> devices = co_await camera->discoverDevices();
        if (devices.isEmpty()) {
            throw CameraServiceError::cameraNotFound();
        }
        // The settings are read once here, not followed.
        const QString saved = settings->state().cameraDeviceId;
        // The first found device is used unless the saved id is among those found.
        QString chosen = devices.constFirst().id;
        for (const CameraDevice& device : devices) {
            if (device.id == saved) {
                chosen = saved;
                break;
            }
        }
        // The settings are written only when the choice differs from what is saved.
        if (chosen != saved) {
            // The camera is usable all the same when its choice cannot be stored (the settings
            // controller tells the packer why).
            std::exception_ptr notRemembered;
            try {
                const CameraSettingsChange change{.cameraDeviceId = chosen};
                co_await settings->setCameraSettings(change, SettingsChangeOrigin::automatic);
            } catch (...) {
                notRemembered = std::current_exception();
            }
            if (notRemembered) {
                logger->error(QStringLiteral("The found camera could not be saved"), notRemembered);
            }
        }
        // Built as not active. Opening the camera is left to activate.
        built = CameraSessionState{devices, chosen, false};
    } catch (...) {
        failure = std::current_exception();
        logger->error(QStringLiteral("The camera session could not be built"), failure);
    }
    // A destroyed controller throws here, before any member is touched.
    if (!self) {
        throw sessionGone();
    }
    // A later build has taken over: its outcome is the session's.
    if (generation == buildGeneration_) {
        building_ = false;
        if (failure) {
            publish({CameraSessionValue::Kind::failure, std::nullopt, failure});
        } else {
            publishData(built);
        }
        buildFinished_.notify();
    }
    // The caller gets its own failure, even when a newer build published instead.
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return built;
}

QCoro::Task<CameraSessionState> CameraSessionController::build() {
    QPointer<CameraSessionController> self(this);
    co_await waitWhileHeld();
    // Counted only after the hold is gone, so a build that is still waiting does not keep
    // holdForRecording waiting.
    const Operation operation(this);
    co_return co_await runBuild();
}

QCoro::Task<> CameraSessionController::activate() {
    QPointer<CameraSessionController> self(this);
    // Counted from the start, but activate waits for no hold.
    const Operation operation(this);
    // A dispose under way must end before the camera is opened again.
    co_await waitForPendingClose();
    const CameraSessionState current = co_await currentValue();
    if (!self) {
        throw sessionGone();
    }
    // A session already open is left as it is.
    if (!current.isActive) {
        co_await openWithFallback(current.devices, current.selectedDeviceId.value_or(QString()));
    }
}

QCoro::Task<> CameraSessionController::openWithFallback(QList<CameraDevice> devices,
                                                        QString deviceId) {
    QPointer<CameraSessionController> self(this);
    auto camera = camera_;
    auto settings = settings_;
    auto logger = logger_;
    publish({CameraSessionValue::Kind::loading, state().data, nullptr});

    const AppSettings current = settings->state();
    const CameraConfiguration configuration = current.cameraConfiguration();
    // The wanted id is tried first, then the rest in the order found. With devices A, B and C and
    // id B, the order is B, A, C.
    QStringList candidates{deviceId};
    for (const CameraDevice& device : devices) {
        if (device.id != deviceId) {
            candidates.append(device.id);
        }
    }
    std::exception_ptr lastFailure;
    for (const QString& candidate : candidates) {
        try {
            // A failure moves on to the next candidate and keeps the error for the end.
            co_await camera->initialize(candidate, configuration);
        } catch (...) {
            lastFailure = std::current_exception();
            logger->warning(QStringLiteral("Camera ") + candidate +
                            QStringLiteral(" failed to initialize; trying the next device."));
            if (!self) {
                throw sessionGone();
            }
            continue;
        }
        // Compared with the settings read at the start of this call.
        if (candidate != current.cameraDeviceId) {
            try {
                const CameraSettingsChange change{.cameraDeviceId = candidate};
                co_await settings->setCameraSettings(change, SettingsChangeOrigin::automatic);
            } catch (...) {
                // The camera is open all the same; the choice is just not remembered.
                logger->error(QStringLiteral("The chosen camera could not be saved"),
                              std::current_exception());
            }
        }
        if (!self) {
            throw sessionGone();
        }
        // Published as active with the device that actually opened.
        publishData({devices, candidate, true});
        co_return;
    }
    if (!self) {
        throw sessionGone();
    }
    if (!lastFailure) {
        lastFailure = std::make_exception_ptr(CameraServiceError::cameraNotFound());
    }
    // A failed opening has closed whatever camera was open before: the last data says closed.
    std::optional<CameraSessionState> last = state().data;
    if (last) {
        last->isActive = false;
    }
    // The failure value keeps the device list, so screens can still offer a choice.
    publish({CameraSessionValue::Kind::failure, last, lastFailure});
}

QCoro::Task<> CameraSessionController::runSuspend() {
    QPointer<CameraSessionController> self(this);
    // A second suspend during a close waits for that close instead of disposing again.
    if (pendingClose_ != 0) {
        co_await waitForPendingClose();
        co_return;
    }
    if (!state().data || !state().data->isActive) {
        co_return;
    }
    CameraSessionState closed = *state().data;
    closed.isActive = false;
    // Published as closed before disposing, so screens let go of the preview first.
    publishData(closed);
    const quint64 close = ++closeCount_;
    // Set before the first await, so an activate that starts meanwhile waits for this close.
    pendingClose_ = close;
    auto camera = camera_;
    // After the current frame, so that no screen draws a preview that is going away.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await camera->dispose();
    if (!self) {
        co_return;
    }
    // Cleared only if no newer close has replaced it.
    if (pendingClose_ == close) {
        pendingClose_ = 0;
    }
    // Waiters in waitForPendingClose wake and check pendingClose_ again.
    closeFinished_.notify();
}

QCoro::Task<> CameraSessionController::suspend() {
    co_await waitWhileHeld();
    const Operation operation(this);
    co_await runSuspend();
}

QCoro::Task<> CameraSessionController::suspend(const CameraSessionHold& hold) {
    // The hold's owner suspends without waiting for the hold, which would wait on itself, and
    // without counting an operation.
    if (hold.controller_ != this) {
        throw StateError(QStringLiteral("This hold belongs to another camera session"));
    }
    // Returns runSuspend's task directly.
    return runSuspend();
}

QCoro::Task<> CameraSessionController::runRetry() {
    QPointer<CameraSessionController> self(this);
    // runBuild rethrows its failure, so a failed build skips activate.
    co_await runBuild();
    if (!self) {
        throw sessionGone();
    }
    co_await activate();
}

QCoro::Task<> CameraSessionController::retry() {
    co_await waitWhileHeld();
    const Operation operation(this);
    co_await runRetry();
}

QCoro::Task<> CameraSessionController::selectDevice(QString id) {
    QPointer<CameraSessionController> self(this);
    co_await waitWhileHeld();
    const Operation operation(this);
    // Nothing is done without data, or when the id is already chosen.
    if (!state().data || state().data->selectedDeviceId == id) {
        co_return;
    }
    auto settings = settings_;
    const CameraSettingsChange change{.cameraDeviceId = id};
    co_await settings->setCameraSettings(change);
    if (!self) {
        throw sessionGone();
    }
    if (!state().data) {
        co_return;
    }
    CameraSessionState current = *state().data;
    // A closed session only records the choice, and the next activate opens that device.
    if (!current.isActive) {
        current.selectedDeviceId = id;
        publishData(current);
        co_return;
    }
    co_await openWithFallback(current.devices, id);
}

QCoro::Task<> CameraSessionController::applySettings() {
    co_await waitWhileHeld();
    const Operation operation(this);
    if (!state().data) {
        // With no data, for example after a failed first build, the session is rebuilt and opened.
        co_await runRetry();
        co_return;
    }
    const CameraSessionState current = *state().data;
    if (!current.isActive) {
        // The next activate reads the settings anyway.
        co_return;
    }
    // The saved id is used only when it is among the known devices; otherwise the current choice
    // stays.
    const QString saved = settings_->state().cameraDeviceId;
    QString id = current.selectedDeviceId.value_or(QString());
    for (const CameraDevice& device : current.devices) {
        if (device.id == saved) {
            id = saved;
            break;
        }
    }
    co_await openWithFallback(current.devices, id);
}
