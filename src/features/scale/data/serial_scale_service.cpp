/*
 * Serves one scale connection at a time. Connect and disconnect requests are queued and worked off
 * in a later event-loop turn, each closing the current port or simulator before opening anything
 * new. A serial port is polled on a timer, and its bytes are decoded, cut into lines and parsed
 * into readings on the stream that connect returns. The simulator instead emits a weight that
 * settles over a few ticks. Failures become error entries on that same stream, and disconnect
 * waiters resume through queued signals.
 */
#include "features/scale/data/serial_scale_service.h"

#include "core/errors/system_error_text.h"

#include <QCoroSignal>

#include <algorithm>
#include <cmath>

namespace {

// With 8 ticks, tick 1 reads the weight plus 7 × 0.013 = 0.091 and is unstable; from tick 8 on,
// the exact weight is reported as stable.
constexpr std::int64_t kSimulatorSettleTicks = 8;
constexpr double kSimulatorStepWeight = 0.013;

// What failed on which port, in Thai, then the system's words (named in Thai as well) when it
// gave any: a packer with two ports, or a stored port that is gone, sees which one it was.
QString portFailureText(const char* what, const QString& portName, const QString& detail) {
    QString text = QString::fromUtf8(what).arg(portName);
    // The driver's generic no-reason text is left out, since the lead-in already says opening
    // failed.
    if (!detail.isEmpty() && detail != QString::fromUtf8(kOpenPortFailedMessage)) {
        text += QStringLiteral(": ") + withSystemErrorName(detail);
    }
    return text;
}

constexpr const char* kOpenFailed = "เปิดพอร์ตเครื่องชั่ง %1 ไม่สำเร็จ";
constexpr const char* kLineSettingsFailed = "ตั้งค่าพอร์ตเครื่องชั่ง %1 ไม่สำเร็จ";
constexpr const char* kReadFailed = "อ่านค่าจากพอร์ตเครื่องชั่ง %1 ไม่สำเร็จ";

} // namespace

SerialScaleService::SerialScaleService(std::shared_ptr<SerialPortDriver> driver,
                                       ScaleTimings timings, QObject* parent)
    : QObject(parent)
    , driver_(std::move(driver)) {
    pollTimer_.setInterval(timings.pollInterval);
    simulatorTimer_.setInterval(timings.simulatorInterval);
    QObject::connect(&pollTimer_, &QTimer::timeout, this, &SerialScaleService::poll);
    QObject::connect(&simulatorTimer_, &QTimer::timeout, this, &SerialScaleService::simulatorTick);
}

SerialScaleService::~SerialScaleService() {
    // Queued operations that never ran still release their waiters. The posted call holds the
    // Completion, so its signal object outlives the service.
    close();
    // Whoever still waits for a disconnect hears that the port is closed, after this is gone.
    for (auto& operation : queue_) {
        if (operation.completion) {
            postCompletion(operation.completion);
        }
    }
}

ScaleReadingStream* SerialScaleService::connect(ScaleSettings settings) {
    enqueue(Operation{.openWith = std::move(settings)});
    return &readings_;
}

QCoro::Task<> SerialScaleService::disconnect() {
    auto completion = std::make_shared<Completion>();
    enqueue(Operation{.completion = completion});
    return waitFor(std::move(completion));
}

QCoro::Task<> SerialScaleService::waitFor(std::shared_ptr<Completion> completion) {
    // If the completion has already run, this returns at once; otherwise it resumes on the posted
    // finished signal.
    if (!completion->done) {
        co_await qCoro(completion->signal.get(), &detail::ScaleOperationSignal::finished);
    }
}

// Waiters resume in a later turn, never inside the queue's run, so none of them can call back
// into (or destroy) the service while it is working.
void SerialScaleService::postCompletion(std::shared_ptr<Completion> completion) {
    auto* signal = completion->signal.get();
    QMetaObject::invokeMethod(
        signal,
        [completion = std::move(completion)] {
            completion->done = true;
            emit completion->signal->finished();
        },
        Qt::QueuedConnection);
}

void SerialScaleService::enqueue(Operation operation) {
    queue_.push_back(std::move(operation));
    // Several enqueues before the run share one scheduled runQueue call.
    if (!runScheduled_) {
        runScheduled_ = true;
        QMetaObject::invokeMethod(this, &SerialScaleService::runQueue, Qt::QueuedConnection);
    }
}

void SerialScaleService::runQueue() {
    // Cleared first, so an operation enqueued while this run works is taken by the loop below; the
    // extra run scheduled for it then finds an empty queue.
    runScheduled_ = false;
    while (!queue_.empty()) {
        Operation operation = std::move(queue_.front());
        queue_.pop_front();
        // Every operation closes first: a connect replaces the current port, and a disconnect is
        // only this close.
        close();
        if (operation.openWith) {
            open(*operation.openWith);
        }
        if (operation.completion) {
            postCompletion(std::move(operation.completion));
        }
    }
}

void SerialScaleService::open(const ScaleSettings& settings) {
    // Stored before any check, so a later read-failure text names this port and the simulator uses
    // this weight and unit.
    active_ = settings;
    if (settings.connectionType == ScaleConnectionType::simulator) {
        // A weight that is NaN or infinite is refused, and the timer stays stopped, so no readings
        // follow.
        if (!std::isfinite(settings.simulatedWeight)) {
            emitFailure(std::make_exception_ptr(
                StateError(QString::fromUtf8(kInvalidSimulatedWeightMessage))));
            return;
        }
        simulatorTicks_ = 0;
        simulatorTimer_.start();
        return;
    }
    try {
        // Open failures are reported on the reading stream instead of leaving the queued run.
        openSerial(settings);
    } catch (...) {
        emitFailure(std::current_exception());
    }
}

void SerialScaleService::openSerial(const ScaleSettings& settings) {
    // An empty port name is refused before the driver is asked.
    if (settings.portName.isEmpty()) {
        throw StateError(QString::fromUtf8(kChoosePortMessage));
    }
    try {
        port_ = driver_->open(SerialLineSettings{
            .portName = settings.portName,
            .baudRate = settings.baudRate,
            .dataBits = settings.dataBits,
            .stopBits = settings.stopBits,
        });
    } catch (const StateError& error) {
        // The driver's error is rewrapped with the port name, and its type is kept: a StateError
        // for finding or opening, a SerialPortError for settings.
        throw StateError(portFailureText(kOpenFailed, settings.portName, error.message()));
    } catch (const SerialPortError& error) {
        throw SerialPortError(
            portFailureText(kLineSettingsFailed, settings.portName, error.message()));
    }
    // Polling starts only after the port opened and took its settings.
    pollTimer_.start();
}

void SerialScaleService::close() {
    simulatorTimer_.stop();
    pollTimer_.stop();
    port_.reset();
    // Cleared so that a half line from the previous port is not joined to the next port's text.
    buffer_.clear();
}

void SerialScaleService::poll() {
    if (!port_) {
        return;
    }
    QStringList lines;
    try {
        const std::int64_t waiting = port_->bytesWaiting();
        if (waiting <= 0) {
            return;
        }
        // With 10000 bytes waiting, 4096 are read now and the rest on later polls.
        const QByteArray bytes = port_->readNonBlocking(std::min(waiting, kMaxReadBytes));
        if (bytes.isEmpty()) {
            return;
        }
        lines = buffer_.consume(ScaleLineBuffer::decodeAscii(bytes));
    } catch (const SerialPortError& error) {
        // The port stays open and the timer keeps running, so the next tick reads again.
        emitFailure(std::make_exception_ptr(
            SerialPortError(portFailureText(kReadFailed, active_.portName, error.message()))));
        return;
    } catch (...) {
        emitFailure(std::current_exception());
        return;
    }
    for (const QString& line : lines) {
        // Lines the parser rejects yield no reading and are dropped.
        if (auto reading = parser_.parse(line, active_.unit)) {
            readings_.addReading(*reading);
        }
    }
}

void SerialScaleService::simulatorTick() {
    const std::int64_t tick = ++simulatorTicks_;
    const bool settled = tick >= kSimulatorSettleTicks;
    ScaleReading reading;
    // Before settling, the offset shrinks by kSimulatorStepWeight each tick.
    reading.value =
        active_.simulatedWeight +
        (settled ? 0.0 : static_cast<double>(kSimulatorSettleTicks - tick) * kSimulatorStepWeight);
    reading.unit = active_.unit;
    reading.measuredAt = QDateTime::currentDateTime();
    reading.isStable = settled;
    readings_.addReading(reading);
}

void SerialScaleService::emitFailure(std::exception_ptr failure) {
    // The failure goes to the reading stream as an error text, not as an exception.
    readings_.addError(errorText(failure));
}
