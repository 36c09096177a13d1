import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

// One entry of the sidebar: its icon above its label; the highlighted one tinted and bolder.
AbstractButton {
    id: button

    property string label
    property bool highlighted
    property string glyph
    readonly property var colors: AppTheme.colors(AppContext.darkTheme)

    signal activated

    implicitWidth: 88
    implicitHeight: 64
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.visible: hovered
    ToolTip.text: label
    ToolTip.delay: 600

    background: Rectangle {
        radius: 14
        color: button.highlighted ? button.colors.primaryContainer
                                  : (button.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent")
    }

    contentItem: Column {
        spacing: 2
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.glyph
            font.pixelSize: 22
            color: button.highlighted ? button.colors.primary : button.Material.foreground
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.label
            font.pixelSize: 12
            font.bold: button.highlighted
            color: button.highlighted ? button.colors.primary : button.Material.foreground
        }
    }

    onClicked: activated()
}
