/*
 * Walks the text once, copying each character, and inside a path adds invisible marks so that a
 * line can break only after a slash. startsPath decides where a path begins and blankInPath
 * whether a blank belongs to it; once a path ends, the next start is looked for again.
 */
#include "app/controls/path_breaks.h"

#include <algorithm>

namespace {

constexpr char16_t kNoBreakSpace = u'\u00A0';
constexpr char16_t kWordJoiner = u'\u2060';
constexpr char16_t kZeroWidthSpace = u'\u200B';

bool isThai(QChar c) {
    return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F;
}

bool startsPath(const QString& text, qsizetype at) {
    const bool opens = at == 0 || text[at - 1] == u' ' || text[at - 1] == u'\t' ||
                       text[at - 1] == u'\n' || text[at - 1] == u'(' || text[at - 1] == u'\'' ||
                       text[at - 1] == u'"' || text[at - 1] == u':';
    if (!opens) {
        return false;
    }
    qsizetype slash = at;
    // An optional "~" may come before the slash; either way the slash must be followed by
    // something other than a blank, so a lone "/" is no path.
    if (text[at] == u'~') {
        ++slash;
    }
    return slash + 1 < text.size() && text[slash] == u'/' && !text[slash + 1].isSpace();
}

// Whether the blank at `at` inside a path belongs to a folder's name.
bool blankInPath(const QString& text, qsizetype at) {
    qsizetype end = at + 1;
    while (end < text.size() && !text[end].isSpace()) {
        ++end;
    }
    // Only the next word, up to the next blank, is looked at.
    const QStringView word = QStringView(text).mid(at + 1, end - at - 1);
    if (word.isEmpty() || word.startsWith(u'/') || word.startsWith(u"~/") ||
        word.startsWith(u'(')) {
        return false;
    }
    if (word.contains(u'/')) {
        return true;
    }
    // A word without a slash joins the folder name unless it holds a Thai letter: "/home/my files"
    // keeps "files" in the path.
    return std::none_of(word.begin(), word.end(), isThai);
}

} // namespace

QString withPathsKeptWhole(const QString& text) {
    QString shown;
    // A quarter more room for the marks, each one character long.
    shown.reserve(text.size() + text.size() / 4);
    bool inPath = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Checked at each character, so a path may begin right after the blank that ended one.
        if (!inPath && startsPath(text, i)) {
            inPath = true;
        }
        if (!inPath) {
            shown += c;
            continue;
        }
        if (c == u'\n' || c == u'\t' || (c == u' ' && !blankInPath(text, i))) {
            inPath = false;
            shown += c;
        } else if (c == u' ') {
            // The folder name's blank stays a blank to read but offers no break.
            shown += QChar(kNoBreakSpace);
        } else if (c == u'-') {
            shown += c;
            // The word joiner takes away the break a hyphen would allow.
            shown += QChar(kWordJoiner);
        } else if (c == u'/') {
            shown += c;
            // The zero-width space after each slash is the only break a path offers.
            shown += QChar(kZeroWidthSpace);
        } else {
            shown += c;
        }
    }
    return shown;
}
