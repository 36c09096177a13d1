#pragma once

#include <QByteArray>

// Bounded pieces of UTF-8 text (a process's output, a reply's body) that keep every character
// whole: a cut never falls inside a character's bytes, so the piece never shows a replacement mark.

// The first bytes of `text`, at most `maxBytes`, ending after a whole character.
QByteArray utf8Head(const QByteArray& text, qsizetype maxBytes);

// The last bytes of `text`, at most `maxBytes`, starting with a whole character.
QByteArray utf8Tail(const QByteArray& text, qsizetype maxBytes);
