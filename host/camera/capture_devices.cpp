/*
 * Finds the machine's cameras and turns a choice of camera, resolution name and audio into ffmpeg
 * input options. On Linux each video node is opened and queried through V4L2 ioctls; only
 * picture-capture nodes with at least one of four known pixel formats are kept, their formats
 * ranked best first. A node's id is its stable by-id link when one exists, else its path. The test
 * pattern is appended when enabled. chooseFrameSize picks a size from the union of a device's
 * sizes, and captureInput builds arguments for that size, preferring the best-ranked format that
 * offers it.
 */
#include "camera/capture_devices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace vantoro {

namespace {

// One rate for every capture, passed as -framerate to V4L2 and as rate= to the test pattern.
constexpr int kFramesPerSecond = 30;

// The sizes the test pattern offers; 4K is left out so that it always keeps real time.
const QList<QSize> kSyntheticSizes{{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};

// An empty size stands for "max": the largest the camera offers.
struct NamedResolution {
    const char* name;
    std::optional<QSize> size;
};

// Smallest to largest: frameSizes offers the named sizes inside a range in this order.
const std::array<NamedResolution, 6> kResolutions{{
    {"low", QSize(320, 240)},
    {"medium", QSize(640, 480)},
    {"high", QSize(1280, 720)},
    {"veryHigh", QSize(1920, 1080)},
    {"ultraHigh", QSize(3840, 2160)},
    {"max", std::nullopt},
}};

// The product is taken in 64 bits so that width times height cannot overflow int.
qint64 area(const QSize& size) {
    return qint64(size.width()) * size.height();
}

QString sizeText(const QSize& size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The audio input is always the backend's "default" source.
QStringList audioInputArguments() {
    // PulseAudio (or PipeWire's Pulse server) when one runs for this user, else ALSA's default.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Pulse is chosen when PULSE_SERVER is set or the per-user socket runtime/pulse/native exists;
    // otherwise ALSA.
    const bool pulse = !qgetenv("PULSE_SERVER").isEmpty() ||
                       (!runtime.isEmpty() && QFileInfo::exists(QFile::decodeName(runtime) +
                                                                QStringLiteral("/pulse/native")));
    return {QStringLiteral("-f"),
            pulse ? QStringLiteral("pulse") : QStringLiteral("alsa"),
            QStringLiteral("-thread_queue_size"),
            QStringLiteral("1024"),
            QStringLiteral("-i"),
            QStringLiteral("default")};
}

#ifdef Q_OS_LINUX

// Repeats an ioctl only while a signal interrupts it; any other failure returns -1 with errno set.
int retryIoctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Pixel formats outside these four are skipped by probeNode, so a camera offering none of them is
// not listed.
std::optional<QString> ffmpegFormatName(quint32 pixelFormat) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_MJPEG:
        return QStringLiteral("mjpeg");
    case V4L2_PIX_FMT_YUYV:
        return QStringLiteral("yuyv422");
    case V4L2_PIX_FMT_NV12:
        return QStringLiteral("nv12");
    case V4L2_PIX_FMT_YUV420:
        return QStringLiteral("yuv420p");
    default:
        return std::nullopt;
    }
}

// The index in this list is the rank: a lower rank sorts first, so mjpeg leads.
int formatRank(const QString& name) {
    static const QStringList order{QStringLiteral("mjpeg"), QStringLiteral("yuyv422"),
                                   QStringLiteral("nv12"), QStringLiteral("yuv420p")};
    return int(order.indexOf(name));
}

QList<QSize> frameSizes(int fd, quint32 pixelFormat) {
    QList<QSize> sizes;
    // Sizes are asked for by index until the driver refuses one, which ends the list.
    for (quint32 index = 0;; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = pixelFormat;
        if (retryIoctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) {
            break;
        }
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.append(QSize(int(size.discrete.width), int(size.discrete.height)));
            continue;
        }
        // A range: offer the named sizes inside it, and its largest.
        const auto& range = size.stepwise;
        for (const auto& named : kResolutions) {
            if (named.size && quint32(named.size->width()) >= range.min_width &&
                quint32(named.size->width()) <= range.max_width &&
                quint32(named.size->height()) >= range.min_height &&
                quint32(named.size->height()) <= range.max_height) {
                sizes.append(*named.size);
            }
        }
        // E.g. a range 160x120 to 1920x1080 gives 320x240, 640x480, 1280x720, 1920x1080, then
        // 1920x1080 again; captureInput drops such repeats.
        sizes.append(QSize(int(range.max_width), int(range.max_height)));
        break;
    }
    return sizes;
}

std::optional<CaptureDevice> probeNode(const QString& node) {
    // Non-blocking, so that probing a busy node returns at once instead of waiting.
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<CaptureDevice> device;
    v4l2_capability capability{};
    if (retryIoctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // device_caps describes this node alone; capabilities covers the whole device and is used
        // only when the driver gives no per-node set.
        const quint32 caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                 ? capability.device_caps
                                 : capability.capabilities;
        // Cameras also expose metadata nodes; only picture nodes are cameras.
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) != 0) {
            CaptureDevice found;
            found.backend = CaptureBackend::V4l2;
            found.node = node;
            // The card field need not end in a NUL; qstrnlen keeps the read inside it.
            found.name =
                QString::fromUtf8(reinterpret_cast<const char*>(capability.card),
                                  int(qstrnlen(reinterpret_cast<const char*>(capability.card),
                                               sizeof capability.card)))
                    .trimmed();
            for (quint32 index = 0;; ++index) {
                v4l2_fmtdesc format{};
                format.index = index;
                format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                if (retryIoctl(fd, VIDIOC_ENUM_FMT, &format) < 0) {
                    break;
                }
                if (const auto name = ffmpegFormatName(format.pixelformat)) {
                    found.formats.append({*name, frameSizes(fd, format.pixelformat)});
                }
            }
            // Stable, so formats of equal rank keep the driver's order.
            std::stable_sort(found.formats.begin(), found.formats.end(),
                             [](const CaptureFormat& a, const CaptureFormat& b) {
                                 return formatRank(a.ffmpegName) < formatRank(b.ffmpegName);
                             });
            // A capture node with no usable format is not listed.
            if (!found.formats.isEmpty()) {
                device = std::move(found);
            }
        }
    }
    ::close(fd);
    return device;
}

// The stable names of the cameras (they survive re-plugging and reordering), by device file.
QHash<QString, QString> stableNames(const QString& deviceDirectory) {
    QHash<QString, QString> names;
    // Device nodes are not regular files, so QDir::System is needed to see them and their links.
    const QDir byId(deviceDirectory + QStringLiteral("/v4l/by-id"));
    const auto links =
        byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath();
        // With several links to one node, the first by name wins.
        if (!target.isEmpty() && !names.contains(target)) {
            names.insert(target, link.absoluteFilePath());
        }
    }
    return names;
}

#endif

} // namespace

bool syntheticCameraEnabled() {
    return qgetenv("VANTORO_SYNTHETIC_CAMERA") == "1";
}

QList<CaptureDevice> listCaptureDevices(const QString& deviceDirectory) {
    QList<CaptureDevice> devices;
#ifdef Q_OS_LINUX
    const QDir dir(deviceDirectory);
    QStringList nodes = dir.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    // video2 before video10.
    std::sort(nodes.begin(), nodes.end(), [](const QString& a, const QString& b) {
        // Shorter names first, then by text: video2, video10.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    const auto stable = stableNames(deviceDirectory);
    for (const QString& name : nodes) {
        const QString node = dir.filePath(name);
        if (auto device = probeNode(node)) {
            const QString canonical = QFileInfo(node).canonicalFilePath();
            // Without a by-id link the node path is the id, which can change on re-plugging.
            device->id = stable.value(canonical, node);
            devices.append(std::move(*device));
        }
    }
#else
    Q_UNUSED(deviceDirectory);
#endif
    if (syntheticCameraEnabled()) {
        CaptureDevice synthetic;
        synthetic.id = QString::fromLatin1(kSyntheticCameraId);
        synthetic.name = QStringLiteral("Synthetic test pattern");
        synthetic.backend = CaptureBackend::Synthetic;
        synthetic.formats.append({QStringLiteral("lavfi"), kSyntheticSizes});
        devices.append(std::move(synthetic));
    }
    return devices;
}

ResolutionRequest resolutionRequest(const QString& name) {
    for (const auto& named : kResolutions) {
        if (name == QLatin1String(named.name)) {
            return {true, named.size};
        }
    }
    return {};
}

QSize chooseFrameSize(const QList<QSize>& supported, std::optional<QSize> wanted) {
    if (supported.isEmpty()) {
        // Without a list the wanted size is used as is; "max" then falls back to 1280x720.
        return wanted.value_or(QSize(1280, 720));
    }
    const auto byArea = [](const QSize& a, const QSize& b) { return area(a) < area(b); };
    if (!wanted) {
        return *std::max_element(supported.begin(), supported.end(), byArea);
    }
    if (supported.contains(*wanted)) {
        return *wanted;
    }
    std::optional<QSize> best;
    // E.g. supported 640x480 and 1920x1080, wanted 1280x720: only 640x480 fits inside, so it wins.
    // Wanted 320x240 with supported 640x480 and 1280x720: none fits, so the smallest, 640x480, is
    // taken.
    for (const QSize& size : supported) {
        if (size.width() <= wanted->width() && size.height() <= wanted->height() &&
            (!best || area(size) > area(*best))) {
            best = size;
        }
    }
    return best ? *best : *std::min_element(supported.begin(), supported.end(), byArea);
}

CaptureInput captureInput(const CaptureDevice& device, std::optional<QSize> wanted,
                          AudioCapture audio) {
    // The union of all formats' sizes in first-seen order, without repeats.
    QList<QSize> sizes;
    for (const auto& format : device.formats) {
        for (const QSize& size : format.sizes) {
            if (!sizes.contains(size)) {
                sizes.append(size);
            }
        }
    }
    CaptureInput input;
    input.size = chooseFrameSize(sizes, wanted);
    const QString rate = QString::number(kFramesPerSecond);
    if (device.backend == CaptureBackend::Synthetic) {
        // Only numbers of our own reach the generator's description; -re keeps it in real time.
        input.videoArguments = {
            QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1:rate=%2").arg(sizeText(input.size), rate)};
        if (audio == AudioCapture::On) {
            input.audioArguments = {QStringLiteral("-re"), QStringLiteral("-f"),
                                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("sine=frequency=1000:sample_rate=48000")};
        }
        return input;
    }
    // The best-ranked format is the fallback when no format lists the chosen size, as when the
    // lists are empty and the wanted size was taken.
    QString pixelFormat = device.formats.isEmpty() ? QString() : device.formats.first().ffmpegName;
    // Formats are best first, so the first one offering the size is the best that can deliver it.
    for (const auto& format : device.formats) {
        if (format.sizes.contains(input.size)) {
            pixelFormat = format.ffmpegName;
            break;
        }
    }
    input.videoArguments = {QStringLiteral("-f"), QStringLiteral("v4l2"),
                            QStringLiteral("-thread_queue_size"), QStringLiteral("512")};
    // Empty only for a device without formats; ffmpeg then chooses the pixel format itself.
    if (!pixelFormat.isEmpty()) {
        input.videoArguments << QStringLiteral("-input_format") << pixelFormat;
    }
    input.videoArguments << QStringLiteral("-video_size") << sizeText(input.size)
                         << QStringLiteral("-framerate") << rate << QStringLiteral("-i")
                         << device.node;
    if (audio == AudioCapture::On) {
        input.audioArguments = audioInputArguments();
    }
    return input;
}

} // namespace vantoro
