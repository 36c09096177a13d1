/*
 * Cuts scale text into lines at runs of carriage returns and line feeds, keeping the unfinished
 * tail, and decodes raw bytes as ASCII.
 */
#include "features/scale/data/scale_line_buffer.h"

namespace {

bool isLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

QStringList ScaleLineBuffer::consume(const QString& text) {
    pending_ += text;
    QStringList lines;
    qsizetype start = 0;
    qsizetype at = 0;
    const qsizetype size = pending_.size();
    while (at < size) {
        if (!isLineEnd(pending_[at])) {
            ++at;
            continue;
        }
        lines.append(pending_.mid(start, at - start));
        // The whole run of line ends is skipped, so "12.5\r\n13" gives the line "12.5" and leaves
        // "13" pending.
        while (at < size && isLineEnd(pending_[at])) {
            ++at;
        }
        start = at;
    }
    // Drops everything up to the end of the last run; with no line end, start stays 0 and all the
    // text waits.
    pending_.remove(0, start);
    if (pending_.size() > kMaxPendingChars) {
        lines.append(pending_);
        pending_.clear();
    }
    return lines;
}

QString ScaleLineBuffer::decodeAscii(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ = code < 0x80 ? QChar(code) : QChar(QChar::ReplacementCharacter);
    }
    return text;
}
