#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Where a line may break inside a path that stands in a sentence: only after a "/", never at a
// blank or a hyphen of a folder's name, as PathText breaks a path standing alone. The text keeps
// its look: only no-break blanks, word joiners and zero-width spaces are put in.
//
// A path starts with "/" or "~/" at the start of the text or after a blank, "(", a quote or ":".
// It runs to the end of its line, or to a blank after which comes a word that starts another
// path or a parenthesis, or that holds a Thai letter and no "/": the sentence goes on there.
QString withPathsKeptWhole(const QString& text);

// The same for QML.
class PathBreaks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString keptWhole(const QString& text) const { return withPathsKeptWhole(text); }
};
