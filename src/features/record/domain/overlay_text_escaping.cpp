#include "features/record/domain/overlay_text_escaping.h"

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// An argument of a child process is a C string: a NUL would cut the whole filter graph short.
QString withoutNul(QString text) {
    text.replace(QChar(u'\0'), QChar(u' '));
    return text;
}

// drawtext's expansion: "\" escapes the next character and "%" starts an expansion.
QString escapeExpansion(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    return text;
}

// The option parser drops blanks at both ends of a value unless they are escaped.
QString escapeOptionValue(QString text, const QString& specials) {
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool atEnd = i == 0 || i == text.size() - 1;
        if (c == u'\\' || specials.contains(c) || (atEnd && isBlank(c))) {
            escaped += u'\\';
        }
        escaped += c;
    }
    return escaped;
}

// Inside '...' everything is literal up to the next apostrophe: an apostrophe closes the quote,
// is given escaped, and the quote opens again.
QString escapeInsideQuotes(QString text) {
    text.replace(u'\'', QStringLiteral("'\\''"));
    return text;
}

const QString kOptionSpecials = QStringLiteral("':");
const QString kSendcmdSpecials = QStringLiteral("':;");

} // namespace

QString escapeDrawText(const QString& text) {
    return escapeInsideQuotes(
        escapeOptionValue(escapeExpansion(withoutNul(text)), kOptionSpecials));
}

QString escapeFontPath(const QString& path) {
    return escapeInsideQuotes(escapeOptionValue(withoutNul(path), kOptionSpecials));
}

QString escapeSendcmdText(const QString& text) {
    return escapeInsideQuotes(
        escapeOptionValue(escapeExpansion(withoutNul(text)), kSendcmdSpecials));
}
