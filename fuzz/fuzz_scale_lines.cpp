// Feeds arbitrary bytes through what a scale's serial line goes through: ASCII decoding, line
// cutting in chunks of varying size, the line parser and the weight text. Stops at the first
// broken rule; crashes, hangs and memory errors are the sanitizers' to find.
//
// Input layout: byte 0 picks the configured unit, byte 1 the decimal places (as a signed number,
// so values outside 0..20 are tried too), byte 2 the chunk size; the rest is the line data.

#include "features/scale/data/scale_line_buffer.h"
#include "features/scale/domain/scale_protocol_parser.h"

#include "fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkReading(const ScaleReading& reading, std::int64_t decimals) {
    require(std::isfinite(reading.value));
    const QString text = reading.format(decimals);
    const QString unit =
        QLatin1String(kScaleWeightUnitNames[static_cast<std::size_t>(reading.unit)]);
    require(text.endsWith(QLatin1Char(' ') + unit));
    const QString number = text.chopped(unit.size() + 1);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const std::int64_t expectedDecimals = std::clamp<std::int64_t>(decimals, 0, 20);
    if (expectedDecimals == 0) {
        require(point < 0);
    } else {
        require(point > 0 && number.size() - point - 1 == expectedDecimals);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const auto unit = static_cast<ScaleWeightUnit>(data[0] % 3);
    const auto decimals = static_cast<std::int64_t>(static_cast<std::int8_t>(data[1]));
    const std::size_t chunkSize = 1 + data[2] % 64;
    const auto* bytes = reinterpret_cast<const char*>(data + 3);
    const std::size_t length = size - 3;

    const ScaleProtocolParser parser;
    ScaleLineBuffer buffer;
    for (std::size_t at = 0; at < length; at += chunkSize) {
        const auto count = static_cast<qsizetype>(std::min(chunkSize, length - at));
        const QString text = ScaleLineBuffer::decodeAscii(QByteArray(bytes + at, count));
        require(text.size() == count);
        for (const QString& line : buffer.consume(text)) {
            if (const auto reading = parser.parse(line, unit)) {
                checkReading(*reading, decimals);
            }
        }
        require(buffer.pending().size() <= ScaleLineBuffer::kMaxPendingChars);
    }

    // The parser never sees more than ASCII from a port, but it must hold for any text.
    const QString whole = QString::fromUtf8(bytes, static_cast<qsizetype>(length));
    if (const auto reading = parser.parse(whole, unit)) {
        checkReading(*reading, decimals);
    }
    return 0;
}
