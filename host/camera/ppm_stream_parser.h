#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>

namespace vantoro {

// Cuts a stream of binary PPM pictures (ffmpeg's "ppm" encoder: "P6", width, height, 255, then
// the RGB bytes) into images, however the stream is split into chunks.
class PpmStreamParser {
public:
    using FrameHandler = std::function<void(QImage)>;

    // Takes the next bytes; false once the stream is malformed (everything after is ignored).
    bool feed(const char* data, qsizetype size, const FrameHandler& onFrame);

    static constexpr int kMaximumSide = 8192;

private:
    enum class Stage { Header, Pixels, Broken };
    // Length of a complete header at the start of header_, 0 when more bytes are needed, -1 when
    // it is not a header we accept.
    qsizetype parseHeader(int& width, int& height) const;

    Stage stage_ = Stage::Header;
    QByteArray header_;
    QImage image_;
    qsizetype filled_ = 0;
};

} // namespace vantoro
