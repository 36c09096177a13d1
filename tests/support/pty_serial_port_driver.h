/*
 * A test writes bytes to the master end of a PseudoTerminal, and PtySerialPortDriver serves the
 * slave end through the SerialPortDriver interface. open() opens whatever port name the settings
 * give, puts the line in raw mode with the requested speed, data bits and stop bits, and returns a
 * Connection. Every Connection shares one PortCounters with the driver that made it, counting
 * itself when it is built and destroyed and counting each poll and read it serves. A test keeps
 * the counters() pointer and reads them as the service runs.
 */
#pragma once

// A pseudo-terminal standing in for a scale's serial port. libserialport cannot open one, so tests
// give SerialScaleService this driver: the same reading loop, line cutting and state rules run on
// bytes the test writes to the master end.

#include "features/scale/data/serial_port_driver.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class PseudoTerminal {
public:
    // openpty opens both ends and writes the slave's device name into `name`; on failure errno's
    // text is thrown as std::runtime_error.
    PseudoTerminal() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            throw std::runtime_error(std::strerror(errno));
        }
        slavePath_ = QString::fromLocal8Bit(name);
    }
    // The master is closed through closeMaster, so one a test already closed is not closed a
    // second time.
    ~PseudoTerminal() {
        closeMaster();
        if (slave_ >= 0) {
            ::close(slave_);
        }
    }
    // The object owns two file descriptors; a copy would close them twice.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The port name to configure.
    const QString& slavePath() const { return slavePath_; }

    // What the scale sends.
    bool write(const QByteArray& bytes) {
        // True only when the whole array went out in one write; false once the master is closed or
        // on a short write.
        return master_ >= 0 && ::write(master_, bytes.constData(),
                                       static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // The scale goes away: every later poll of the port fails.
    void closeMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

private:
    // -1 marks a descriptor that is closed or was never opened.
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

// Counts the ports opened and closed, so tests can see that at most one is open at a time, and
// the polls of the open port, so that tests wait for polls instead of for time.
struct PortCounters {
    // opened and closed count every Connection built and destroyed; openNow is their difference
    // and mostOpenAtOnce its peak.
    int opened = 0;
    int closed = 0;
    int openNow = 0;
    int mostOpenAtOnce = 0;
    // polls counts each bytesWaiting call; failedPolls counts a failed ioctl, and a read error
    // other than EAGAIN or EWOULDBLOCK.
    int polls = 0;
    int failedPolls = 0;
    qsizetype bytesRead = 0;
};

class PtySerialPortDriver : public SerialPortDriver {
public:
    // `ports` is only what listPorts reports; open accepts any port name, listed or not.
    explicit PtySerialPortDriver(QStringList ports = {})
        : ports_(std::move(ports))
        , counters_(std::make_shared<PortCounters>()) {}

    // Shared, so the counters stay readable after the driver and its connections are gone.
    std::shared_ptr<PortCounters> counters() const { return counters_; }

    QStringList listPorts() override { return ports_; }

    std::unique_ptr<SerialPortConnection> open(const SerialLineSettings& settings) override {
        const QByteArray path = settings.portName.toLocal8Bit();
        // O_NONBLOCK makes read return EAGAIN instead of waiting when nothing has arrived;
        // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. A failed
        // open throws StateError, the later failures SerialPortError.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            throw StateError(QString::fromLocal8Bit(std::strerror(errno)));
        }
        // The Connection is made before the line is configured, so a throw below destroys it,
        // closing the descriptor and keeping opened and closed matched.
        auto connection = std::make_unique<Connection>(fd, counters_);
        termios line{};
        if (::tcgetattr(fd, &line) != 0) {
            throw SerialPortError(QString::fromLocal8Bit(std::strerror(errno)));
        }
        ::cfmakeraw(&line);
        line.c_cflag |= CREAD | CLOCAL;
        // Parity, the second stop bit and the size bits are cleared so that only the ones chosen
        // below are set.
        line.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
        const speed_t speed = speedOf(settings.baudRate);
        // The settings are checked only after the port is open: a rate speedOf does not know (B0),
        // data bits outside 5..8, or stop bits other than 1 or 2 throw.
        if (speed == B0 || settings.dataBits < 5 || settings.dataBits > 8 ||
            (settings.stopBits != 1 && settings.stopBits != 2)) {
            throw SerialPortError(QStringLiteral("Invalid argument"));
        }
        static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        // Indexed from 5: 8 data bits gives index 3, CS8.
        line.c_cflag |= kSizes[settings.dataBits - 5];
        if (settings.stopBits == 2) {
            line.c_cflag |= CSTOPB;
        }
        ::cfsetispeed(&line, speed);
        ::cfsetospeed(&line, speed);
        if (::tcsetattr(fd, TCSANOW, &line) != 0) {
            throw SerialPortError(QString::fromLocal8Bit(std::strerror(errno)));
        }
        return connection;
    }

private:
    class Connection : public SerialPortConnection {
    public:
        Connection(int fd, std::shared_ptr<PortCounters> counters)
            : fd_(fd)
            , counters_(std::move(counters)) {
            ++counters_->opened;
            ++counters_->openNow;
            counters_->mostOpenAtOnce = std::max(counters_->mostOpenAtOnce, counters_->openNow);
        }
        ~Connection() override {
            ::close(fd_);
            ++counters_->closed;
            --counters_->openNow;
        }

        // FIONREAD reports how many bytes can be read now; each call counts a poll, and a failure
        // counts a failed poll too.
        std::int64_t bytesWaiting() override {
            ++counters_->polls;
            int waiting = 0;
            if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
                ++counters_->failedPolls;
                throw SerialPortError(QString::fromLocal8Bit(std::strerror(errno)));
            }
            return waiting;
        }

        // Reads up to maxBytes into an uninitialized buffer and truncates it to what read
        // returned; EAGAIN means nothing waiting and gives an empty array without counting a
        // failure.
        QByteArray readNonBlocking(std::int64_t maxBytes) override {
            QByteArray bytes(static_cast<qsizetype>(maxBytes), Qt::Uninitialized);
            const ssize_t count = ::read(fd_, bytes.data(), static_cast<size_t>(maxBytes));
            if (count < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    return {};
                }
                ++counters_->failedPolls;
                throw SerialPortError(QString::fromLocal8Bit(std::strerror(errno)));
            }
            bytes.truncate(static_cast<qsizetype>(count));
            counters_->bytesRead += bytes.size();
            return bytes;
        }

    private:
        int fd_;
        std::shared_ptr<PortCounters> counters_;
    };

    // Only these eight rates map to a speed; any other gives B0, which open rejects.
    static speed_t speedOf(std::int64_t baudRate) {
        switch (baudRate) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
        }
    }

    QStringList ports_;
    std::shared_ptr<PortCounters> counters_;
};
