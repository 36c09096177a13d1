/*
 * Drives ScaleState from a ScaleService. connect publishes a connecting state and subscribes to
 * the service's stream. onReading and onError then turn each signal into a new published state.
 * disconnect, dispose and the destructor drop both subscriptions first, so a stream that keeps
 * emitting no longer changes this state. The service hands back the same stream on every connect,
 * so stopFollowing must come before follow or each reading would be handled twice.
 */
#include "features/scale/presentation/scale_controller.h"

#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"

#include <QPointer>
#include <QTimer>

ScaleController::ScaleController(std::shared_ptr<ScaleService> service,
                                 SettingsSource currentSettings, PortLister listPorts,
                                 QObject* parent)
    : StateNotifier<ScaleState>(ScaleState{.availablePorts = listPorts()}, parent)
    , service_(std::move(service))
    , currentSettings_(std::move(currentSettings))
    , listPorts_(std::move(listPorts)) {
    if (currentSettings_().enabled) {
        // The zero timer defers the first connect until the event loop runs after construction;
        // with this as context, the call is dropped if the controller is destroyed first.
        QTimer::singleShot(0, this, [this] { launch(connect()); });
    }
}

ScaleController::~ScaleController() {
    stopFollowing();
}

QCoro::Task<> ScaleController::connect() {
    stopFollowing();
    // The old reading stays in the state, but with connected false liveReading gives none until a
    // new reading arrives.
    publish(state().copyWith({.connected = false, .connecting = true, .clearError = true}));
    follow(service_->connect(currentSettings_()));
    co_return;
}

QCoro::Task<> ScaleController::disconnect() {
    stopFollowing();
    // The controller may be destroyed during the await: the copied shared_ptr keeps the service
    // alive, and the QPointer check skips publishing on a destroyed object.
    QPointer<ScaleController> self(this);
    auto service = service_;
    co_await service->disconnect();
    if (!self) {
        co_return;
    }
    publish(state().copyWith({.connected = false, .connecting = false}));
}

void ScaleController::refreshPorts() {
    publish(state().copyWith({.availablePorts = listPorts_(), .clearError = true}));
}

void ScaleController::dispose() {
    stopFollowing();
    // launch starts the close without awaiting it, so dispose returns before the port is closed.
    launch(service_->disconnect());
}

void ScaleController::follow(ScaleReadingStream* stream) {
    readingSubscription_ = QObject::connect(stream, &ScaleReadingStream::readingReceived, this,
                                            &ScaleController::onReading);
    errorSubscription_ = QObject::connect(stream, &ScaleReadingStream::errorOccurred, this,
                                          &ScaleController::onError);
}

void ScaleController::stopFollowing() {
    QObject::disconnect(readingSubscription_);
    QObject::disconnect(errorSubscription_);
}

void ScaleController::onReading(const ScaleReading& reading) {
    publish(state().copyWith(
        {.connected = true, .connecting = false, .reading = reading, .clearError = true}));
}

// The screens show the state's error as it is: the port's system error (an unplugged scale reads
// "Input/output error") is named in Thai there.
void ScaleController::onError(const QString& errorText) {
    // The text first loses its bad-state prefix, then gains the system error name; the kept
    // reading is left in place.
    publish(state().copyWith({.connected = false,
                              .connecting = false,
                              .error = withSystemErrorName(withoutBadStatePrefix(errorText))}));
}
