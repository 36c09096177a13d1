#pragma once

#include "core/errors/app_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Shown when a port cannot be opened and the system gave no reason.
inline constexpr const char* kOpenPortFailedMessage = "เปิดพอร์ตไม่สำเร็จ";

// A failure of the serial line itself (configuration, waiting bytes, reading); its text is the
// system's message.
class SerialPortError : public AppError {
public:
    using AppError::AppError;
    VANTORO_ERROR_CLONE(SerialPortError)
};

// What a scale's line is opened with; parity is always none and the port is only read.
struct SerialLineSettings {
    QString portName;
    std::int64_t baudRate = 9600;
    std::int64_t dataBits = 8;
    std::int64_t stopBits = 1;
};

// One open port. Closing and freeing happen when it is destroyed.
class SerialPortConnection {
public:
    virtual ~SerialPortConnection() = default;
    // The number of bytes that can be read now; fails with SerialPortError.
    virtual std::int64_t bytesWaiting() = 0;
    // Reads at most maxBytes without waiting; fails with SerialPortError.
    virtual QByteArray readNonBlocking(std::int64_t maxBytes) = 0;
};

// The way to the serial ports of the system. The program reads real ports through libserialport;
// tests put a pseudo-terminal here, which libserialport cannot open.
class SerialPortDriver {
public:
    virtual ~SerialPortDriver() = default;
    virtual QStringList listPorts() = 0;
    // Opens the port read-only and applies the line settings. A port that cannot be found or
    // opened fails with StateError (the system's message, else kOpenPortFailedMessage); settings
    // that cannot be applied fail with SerialPortError, and the port is closed again.
    virtual std::unique_ptr<SerialPortConnection> open(const SerialLineSettings& settings) = 0;
};
