#pragma once

#include <QString>

// ffmpeg reads a text of the filter graph several times: the graph parser (quotes and backslashes;
// ",", ";" and "[" end a filter), the filter's option parser (quotes and backslashes again; ":"
// ends an option) and drawtext's expansion ("\" and "%{...}"). Each function escapes for every
// level its text passes, innermost first, so that any text is drawn exactly as given and can never
// end its option or add one, nor add a filter. Texts without an apostrophe, "%", "\" or blanks at
// either end come out with only ":" escaped.

// For a drawtext text written as text='...' in the filter graph.
QString escapeDrawText(const QString& text);

// For a font file written as fontfile='...' in the filter graph (no expansion level).
QString escapeFontPath(const QString& path);

// For a drawtext text written as text='...' in a sendcmd command file, whose commands are read with
// the same quoting rules and then handed to the option parser and the expansion.
QString escapeSendcmdText(const QString& text);
