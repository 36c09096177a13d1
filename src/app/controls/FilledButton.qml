import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A Material button that paints its own fill. The style paints a raised button's fill through a
// shadow layer, which Qt Quick's software renderer leaves out: the button would be bare text.
Button {
    id: control

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: 4
        color: !control.enabled ? control.Material.buttonDisabledColor
                                : control.highlighted ? control.Material.highlightedButtonColor
                                                      : control.Material.buttonColor
        border.width: control.flat || control.highlighted ? 0 : 1
        border.color: control.Material.dividerColor

        // Pressed and hovered, as the style's ripple would show it.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: control.enabled && (control.down || control.hovered || control.visualFocus)
            color: control.Material.rippleColor
        }

        // A checkable button's state, as the style marks it.
        Rectangle {
            visible: control.checkable && (!control.highlighted || control.flat)
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            color: control.checked && control.enabled ? control.Material.accentColor
                                                      : control.Material.secondaryTextColor
        }
    }
}
