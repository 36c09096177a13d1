/*
 * Turns a byte stream of binary PPM pictures into QImages in one pass, whatever the chunk borders.
 * feed() switches between two stages: in Header it gathers at most kLongestHeader bytes into
 * header_ and asks parseHeader() whether they already hold a whole header; in Pixels it copies
 * bytes into image_ until every row is full, then hands the picture on and starts over at Header.
 * Once any check fails the parser stays Broken and reads nothing more.
 */
#include "camera/ppm_stream_parser.h"

#include <cstring>

namespace vantoro {

namespace {

// A header that is still incomplete after this many bytes is refused, so a stream without one
// cannot grow header_ without bound.
constexpr qsizetype kLongestHeader = 128;

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

} // namespace

qsizetype PpmStreamParser::parseHeader(int& width, int& height) const {
    const qsizetype size = header_.size();
    // Only bytes already present are checked, so a lone "P" or an empty buffer still counts as a
    // possible header.
    if (size >= 1 && header_[0] != 'P') {
        return -1;
    }
    if (size >= 2 && header_[1] != '6') {
        return -1;
    }
    qsizetype at = 2;
    qint64 numbers[3] = {0, 0, 0};
    for (qint64& number : numbers) {
        // At least one blank, then comments and blanks.
        if (at >= size) {
            return 0;
        }
        if (!isSpace(header_[at]) && header_[at] != '#') {
            return -1;
        }
        while (at < size && (isSpace(header_[at]) || header_[at] == '#')) {
            if (header_[at] == '#') {
                while (at < size && header_[at] != '\n') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
        const qsizetype digitsStart = at;
        while (at < size && header_[at] >= '0' && header_[at] <= '9') {
            // The check after each digit stops the value at 65535, so it cannot overflow however
            // many digits follow.
            number = number * 10 + (header_[at] - '0');
            if (number > 65535) {
                return -1;
            }
            ++at;
        }
        if (at >= size) {
            return 0; // the number may go on
        }
        if (at == digitsStart) {
            return -1;
        }
    }
    // Exactly one blank separates the header from the pixels.
    if (!isSpace(header_[at])) {
        return -1;
    }
    // A maximum of 255 means one byte per sample, which is what the pixel stage copies.
    if (numbers[0] < 1 || numbers[1] < 1 || numbers[0] > kMaximumSide ||
        numbers[1] > kMaximumSide || numbers[2] != 255) {
        return -1;
    }
    width = int(numbers[0]);
    height = int(numbers[1]);
    // For "P6\n640 480\n255\n" the last blank sits at 14, so 15 bytes are header.
    return at + 1;
}

bool PpmStreamParser::feed(const char* data, qsizetype size, const FrameHandler& onFrame) {
    qsizetype at = 0;
    while (at < size) {
        if (stage_ == Stage::Broken) {
            return false;
        }
        if (stage_ == Stage::Header) {
            // The header is short; what follows it in the chunk is the start of the pixels.
            const qsizetype before = header_.size();
            // `before` bytes are already held from earlier chunks; only what still fits under the
            // limit is taken.
            const qsizetype take = std::min(size - at, kLongestHeader - before);
            header_.append(data + at, take);
            int width = 0;
            int height = 0;
            const qsizetype length = parseHeader(width, height);
            if (length < 0 || (length == 0 && header_.size() >= kLongestHeader)) {
                stage_ = Stage::Broken;
                return false;
            }
            if (length == 0) {
                at += take;
                continue;
            }
            // Only the header's share of this chunk is consumed. For example, with 10 bytes held
            // and a 15-byte header, 5 bytes are taken and the rest of the chunk is pixels.
            at += length - before;
            header_.clear();
            image_ = QImage(width, height, QImage::Format_RGB888);
            if (image_.isNull()) {
                stage_ = Stage::Broken;
                return false;
            }
            filled_ = 0;
            stage_ = Stage::Pixels;
            continue;
        }
        const qsizetype rowBytes = qsizetype(image_.width()) * 3;
        const qsizetype total = rowBytes * image_.height();
        while (at < size && filled_ < total) {
            const int row = int(filled_ / rowBytes);
            const qsizetype column = filled_ % rowBytes;
            const qsizetype count = std::min(size - at, rowBytes - column);
            // Copies row by row because QImage scan lines may be padded; a 5-pixel row is 15 bytes
            // of data on a 16-byte line.
            std::memcpy(image_.scanLine(row) + column, data + at, size_t(count));
            filled_ += count;
            at += count;
        }
        if (filled_ == total) {
            stage_ = Stage::Header;
            // image_ is emptied after the move so that the next header starts from a fresh
            // picture.
            onFrame(std::move(image_));
            image_ = QImage();
        }
    }
    return stage_ != Stage::Broken;
}

} // namespace vantoro
