import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

// A button of the settings and users screens: filled in the primary colour for the main action
// (or the chosen one), outlined otherwise, with a spinner in place of its sign while busy. It
// draws its own background, so it looks the same with every scene renderer.
Button {
    id: control

    property bool primary: false
    property bool busy: false
    property string glyph: ""
    property color tint: Material.foreground
    readonly property var colors: AppTheme.colors(AppContext.darkTheme)
    readonly property color textColor: primary ? colors.onPrimary : tint

    enabled: !busy
    padding: 10
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        implicitHeight: 40
        radius: 10
        color: control.primary ? control.colors.primary
                               : (control.down ? control.colors.textFieldLine : "transparent")
        border.width: control.primary ? 0 : 1
        border.color: control.colors.textFieldLine
        opacity: control.enabled || control.busy ? 1 : 0.5
    }

    contentItem: Row {
        spacing: 8
        BusyIndicator {
            visible: control.busy
            running: visible
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            Material.accent: control.textColor
        }
        Label {
            visible: !control.busy && control.glyph.length > 0
            text: control.glyph
            font.pixelSize: 15
            color: control.textColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: control.text
            font.pixelSize: 14
            color: control.textColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
