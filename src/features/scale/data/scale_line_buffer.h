#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Cuts the characters that arrive from a scale into lines. Lines end at any run of carriage
// returns and line feeds; what follows the last line end waits for more. A scale that never ends
// a line cannot make the wait grow without limit: more than kMaxPendingChars waiting characters
// are handed out as one line.
class ScaleLineBuffer {
public:
    static constexpr qsizetype kMaxPendingChars = 128;

    // Appends text and gives the lines that are complete now, in order (possibly empty ones).
    QStringList consume(const QString& text);
    void clear() { pending_.clear(); }
    const QString& pending() const { return pending_; }

    // Scales send ASCII; any byte above 127 becomes U+FFFD instead of failing.
    static QString decodeAscii(const QByteArray& bytes);

private:
    QString pending_;
};
