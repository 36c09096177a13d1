#include "features/scale/data/libserialport_driver.h"

#include <libserialport.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// libserialport reports the system's error through errno; a failure that set none (a name that is
// not a serial port, a bad argument) would otherwise read as a stale or "Success" message.
QString systemMessage() {
    if (errno == 0) {
        return {};
    }
    char* message = sp_last_error_message();
    QString text = message ? QString::fromLocal8Bit(message) : QString();
    sp_free_error_message(message);
    return text;
}

QString failureText(sp_return code) {
    if (code == SP_ERR_FAIL) {
        const QString message = systemMessage();
        if (!message.isEmpty()) {
            return message;
        }
    }
    switch (code) {
    case SP_ERR_ARG:
        return QString::fromLocal8Bit(strerrordesc_np(EINVAL));
    case SP_ERR_MEM:
        return QString::fromLocal8Bit(strerrordesc_np(ENOMEM));
    case SP_ERR_SUPP:
        return QString::fromLocal8Bit(strerrordesc_np(EOPNOTSUPP));
    default:
        return QStringLiteral("ใช้งานพอร์ตเครื่องชั่งไม่สำเร็จ");
    }
}

QString openFailureText() {
    const QString message = systemMessage();
    return message.isEmpty() ? QString::fromUtf8(kOpenPortFailedMessage) : message;
}

// A setting that does not fit libserialport's int is refused (a cut value could turn into -1,
// which libserialport takes as "keep the port's setting").
std::optional<int> lineValue(std::int64_t value) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

class LibSerialPortConnection : public SerialPortConnection {
public:
    explicit LibSerialPortConnection(sp_port* port)
        : port_(port) {}
    ~LibSerialPortConnection() override {
        sp_close(port_);
        sp_free_port(port_);
    }
    LibSerialPortConnection(const LibSerialPortConnection&) = delete;
    LibSerialPortConnection& operator=(const LibSerialPortConnection&) = delete;

    std::int64_t bytesWaiting() override {
        errno = 0;
        const int waiting = sp_input_waiting(port_);
        if (waiting < 0) {
            throw SerialPortError(failureText(static_cast<sp_return>(waiting)));
        }
        return waiting;
    }

    QByteArray readNonBlocking(std::int64_t maxBytes) override {
        if (maxBytes <= 0) {
            return {};
        }
        QByteArray bytes(static_cast<qsizetype>(maxBytes), Qt::Uninitialized);
        errno = 0;
        const int count = sp_nonblocking_read(port_, bytes.data(), static_cast<size_t>(maxBytes));
        if (count < 0) {
            throw SerialPortError(failureText(static_cast<sp_return>(count)));
        }
        bytes.truncate(count);
        return bytes;
    }

private:
    sp_port* port_;
};

} // namespace

QStringList LibSerialPortDriver::listPorts() {
    QStringList names;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) {
        return names;
    }
    for (sp_port** port = ports; *port; ++port) {
        names.append(QString::fromLocal8Bit(sp_get_port_name(*port)));
    }
    sp_free_port_list(ports);
    return names;
}

std::unique_ptr<SerialPortConnection>
LibSerialPortDriver::open(const SerialLineSettings& settings) {
    const QByteArray name = settings.portName.toLocal8Bit();
    sp_port* port = nullptr;
    errno = 0;
    // A port that cannot be looked up (unplugged since it was chosen, not a serial port) fails like
    // one that cannot be opened, so the connect ends instead of waiting for ever.
    if (sp_get_port_by_name(name.constData(), &port) != SP_OK) {
        throw StateError(openFailureText());
    }
    errno = 0;
    if (sp_open(port, SP_MODE_READ) != SP_OK) {
        const QString text = openFailureText();
        sp_free_port(port);
        throw StateError(text);
    }
    // From here the connection closes and frees the port, also when the settings fail.
    auto connection = std::make_unique<LibSerialPortConnection>(port);

    const auto baudRate = lineValue(settings.baudRate);
    const auto dataBits = lineValue(settings.dataBits);
    const auto stopBits = lineValue(settings.stopBits);
    if (!baudRate || !dataBits || !stopBits) {
        throw SerialPortError(failureText(SP_ERR_ARG));
    }
    sp_port_config* config = nullptr;
    sp_return result = SP_OK;
    const auto step = [&result](auto call) {
        if (result == SP_OK) {
            errno = 0;
            result = call();
        }
    };
    step([&] { return sp_new_config(&config); });
    step([&] { return sp_set_config_baudrate(config, *baudRate); });
    step([&] { return sp_set_config_bits(config, *dataBits); });
    step([&] { return sp_set_config_stopbits(config, *stopBits); });
    step([&] { return sp_set_config_parity(config, SP_PARITY_NONE); });
    step([&] { return sp_set_config(port, config); });
    const QString failure = result == SP_OK ? QString() : failureText(result);
    sp_free_config(config);
    if (result != SP_OK) {
        throw SerialPortError(failure);
    }
    return connection;
}
