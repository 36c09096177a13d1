import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A flat button that shows one symbol, greyed while disabled, and its tip on hover.
ToolButton {
    id: control

    property string tip: ""
    property color tint: Material.foreground

    font.pixelSize: 18
    contentItem: Label {
        text: control.text
        font: control.font
        color: control.enabled ? control.tint : Material.hintTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
}
