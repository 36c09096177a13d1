import QtQuick
import QtQuick.Controls

// A stored path on at most a few lines: broken only after a "/" (a single name too long for a
// line is broken where it must), cut with an ellipsis when it does not fit, and shown whole while
// the pointer rests on it.
Label {
    id: label

    property string path
    // Shown before the path, on its first line.
    property string prefix

    // A break may come after each "/"; the hyphens and blanks of a name keep it whole.
    function breakable(text) {
        let shown = ""
        for (const character of text) {
            if (character === " ")
                shown += "\u00A0"
            else if (character === "-")
                shown += "-\u2060"
            else if (character === "/")
                shown += "/\u200B"
            else
                shown += character
        }
        return shown
    }

    text: prefix + breakable(path)
    textFormat: Text.PlainText
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    maximumLineCount: 2
    elide: Text.ElideRight
    ToolTip.visible: truncated && hover.hovered
    ToolTip.text: prefix + path
    ToolTip.delay: 300

    HoverHandler {
        id: hover
    }
}
