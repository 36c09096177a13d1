import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

// A switch drawn without the style's shadow effects, which software rendering leaves out (the
// handle would vanish).
Switch {
    id: control

    readonly property var colors: AppTheme.colors(AppContext.darkTheme)

    indicator: Rectangle {
        implicitWidth: 46
        implicitHeight: 26
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.colors.primary : "transparent"
        border.width: 2
        border.color: control.checked ? control.colors.primary : control.Material.hintTextColor

        Rectangle {
            readonly property int inset: control.checked ? 4 : 6
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - inset : inset
            y: inset
            color: control.checked ? control.colors.onPrimary : control.Material.hintTextColor
            Behavior on x {
                NumberAnimation { duration: 120 }
            }
        }
    }
}
