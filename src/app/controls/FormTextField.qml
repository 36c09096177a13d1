import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A Material text field that looks disabled when it is. The style greys only the typed text: an
// empty disabled field keeps its hint and its line in the colours of an enabled one, so a user
// clicks it and types in vain. Disabled, the hint, the text and the line are faded together.
TextField {
    opacity: enabled ? 1 : 0.45
}
