import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

Rectangle {
    property alias text: chipLabel.text
    readonly property var colors: AppTheme.colors(AppContext.darkTheme)

    implicitWidth: chipLabel.implicitWidth + 24
    implicitHeight: 30
    radius: 15
    color: AppContext.darkTheme ? Qt.rgba(1, 1, 1, 0.08) : colors.chipBackground

    Label {
        id: chipLabel
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: 12
    }
}
