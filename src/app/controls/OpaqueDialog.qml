import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

// A Material dialog that paints its own body. The style paints the body through a shadow layer,
// which Qt Quick's software renderer leaves out: only the title and the buttons would be drawn,
// with the dialog's text over whatever lies under it.
Dialog {
    id: control

    // Shown in the window's overlay, the dialog would take the style's own colours (a pink
    // accent); it takes those of the screen it belongs to.
    Material.theme: parent ? parent.Material.theme : Material.Light
    Material.accent: parent ? parent.Material.accent : Material.Blue
    Material.primary: parent ? parent.Material.primary : Material.Blue
    // The program's card colour (navy in the dark theme), not the style's neutral grey: the
    // style takes a dialog's own background for its body, header and button row alike.
    Material.background: AppTheme.colors(AppContext.darkTheme).card

    // The page behind a modal dialog is dimmed in both themes: the style's own overlay is a pale
    // grey in the dark theme, which lightens the page instead.
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    background: Rectangle {
        radius: 4
        color: control.Material.dialogColor
        border.width: 1
        border.color: AppTheme.colors(AppContext.darkTheme).textFieldLine
    }
}
