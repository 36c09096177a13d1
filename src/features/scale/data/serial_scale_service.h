#pragma once

#include "features/scale/data/scale_line_buffer.h"
#include "features/scale/data/serial_port_driver.h"
#include "features/scale/domain/scale_protocol_parser.h"
#include "features/scale/domain/scale_service.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

// How often the port is polled and the simulator ticks; tests shorten them.
struct ScaleTimings {
    std::chrono::milliseconds pollInterval{50};
    std::chrono::milliseconds simulatorInterval{350};
};

// Shown when the serial scale has no port chosen.
inline constexpr const char* kChoosePortMessage = "กรุณาเลือกพอร์ตเครื่องชั่ง";
// Shown when the simulator is asked for a weight that is not a number.
inline constexpr const char* kInvalidSimulatedWeightMessage = "น้ำหนักจำลองไม่ถูกต้อง";

namespace detail {
class ScaleOperationSignal : public QObject {
    Q_OBJECT
signals:
    void finished();
};
} // namespace detail

// Reads the scale on a serial port, or simulates one. Connects and disconnects run one after
// another in the order called, each in a later turn of the event loop, and each first closes what
// the one before opened, so at most one port is open at any time.
class SerialScaleService : public QObject, public ScaleService {
    Q_OBJECT
public:
    // At most this many bytes are taken from the port per poll; the rest waits for the next one.
    static constexpr std::int64_t kMaxReadBytes = 4096;

    explicit SerialScaleService(std::shared_ptr<SerialPortDriver> driver, ScaleTimings timings = {},
                                QObject* parent = nullptr);
    ~SerialScaleService() override;

    ScaleReadingStream* connect(ScaleSettings settings) override;
    QCoro::Task<> disconnect() override;

private:
    struct Completion {
        bool done = false;
        std::unique_ptr<detail::ScaleOperationSignal> signal =
            std::make_unique<detail::ScaleOperationSignal>();
    };
    // One queued connect (close, then open with its settings) or disconnect (close).
    struct Operation {
        std::optional<ScaleSettings> openWith;
        std::shared_ptr<Completion> completion;
    };

    static QCoro::Task<> waitFor(std::shared_ptr<Completion> completion);
    static void postCompletion(std::shared_ptr<Completion> completion);

    void enqueue(Operation operation);
    void runQueue();
    void open(const ScaleSettings& settings);
    void openSerial(const ScaleSettings& settings);
    void close();
    void poll();
    void simulatorTick();
    void emitFailure(std::exception_ptr failure);

    std::shared_ptr<SerialPortDriver> driver_;
    ScaleReadingStream readings_;
    ScaleProtocolParser parser_;
    ScaleLineBuffer buffer_;
    QTimer pollTimer_;
    QTimer simulatorTimer_;
    std::unique_ptr<SerialPortConnection> port_;
    ScaleSettings active_;
    std::int64_t simulatorTicks_ = 0;
    std::deque<Operation> queue_;
    bool runScheduled_ = false;
};
