import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A Material drop-down that paints its own box and list. The style paints both through a shadow
// layer, which Qt Quick's software renderer leaves out: the box would be bare text and the open
// list would lie see-through over the screen. Disabled, the box fades with its greyed text.
ComboBox {
    id: control

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: control.Material.buttonHeight
        radius: 4
        opacity: control.enabled ? 1 : 0.45
        color: control.Material.dialogColor
        border.width: 1
        border.color: control.Material.dividerColor

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: control.enabled && (control.pressed || control.hovered || control.visualFocus)
            color: control.Material.rippleColor
        }
    }

    popup.background: Rectangle {
        radius: 4
        color: control.Material.dialogColor
        border.width: 1
        border.color: control.Material.dividerColor
    }
}
