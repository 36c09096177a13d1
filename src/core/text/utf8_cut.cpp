#include "core/text/utf8_cut.h"

namespace {

// A UTF-8 character is at most four bytes: its first byte and up to three continuation bytes.
constexpr int kMostContinuationBytes = 3;

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

QByteArray utf8Head(const QByteArray& text, qsizetype maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    qsizetype end = std::max<qsizetype>(0, maxBytes);
    // Bytes that are not UTF-8 are cut where they are.
    for (int step = 0; step < kMostContinuationBytes && end > 0 && isContinuationByte(text[end]);
         ++step) {
        --end;
    }
    if (end > 0 && isContinuationByte(text[end])) {
        end = std::max<qsizetype>(0, maxBytes);
    }
    return text.left(end);
}

QByteArray utf8Tail(const QByteArray& text, qsizetype maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    const qsizetype cut = text.size() - std::max<qsizetype>(0, maxBytes);
    qsizetype start = cut;
    for (int step = 0;
         step < kMostContinuationBytes && start < text.size() && isContinuationByte(text[start]);
         ++step) {
        ++start;
    }
    if (start < text.size() && isContinuationByte(text[start])) {
        start = cut;
    }
    return text.mid(start);
}
