/*
 * Implements the serial port driver through libserialport: listing the system's ports and opening
 * one read-only.
 */
#pragma once

#include "features/scale/data/serial_port_driver.h"

// Serial ports through libserialport.
class LibSerialPortDriver : public SerialPortDriver {
public:
    QStringList listPorts() override;
    std::unique_ptr<SerialPortConnection> open(const SerialLineSettings& settings) override;
};
