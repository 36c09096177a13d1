import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

ColumnLayout {
    id: root

    required property string failureText
    signal retry

    objectName: "bootstrapErrorView"
    spacing: 16

    Label {
        Layout.alignment: Qt.AlignHCenter
        text: "\u26A0"
        font.pixelSize: 52
        color: Material.color(Material.Red, Material.ShadeA200)
    }
    Label {
        objectName: "errorTitle"
        Layout.alignment: Qt.AlignHCenter
        text: "เริ่มโปรแกรมไม่สำเร็จ"
        font.pixelSize: 22
    }
    TextEdit {
        objectName: "errorText"
        Layout.fillWidth: true
        text: root.failureText
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        horizontalAlignment: TextEdit.AlignHCenter
        color: Material.color(Material.Red, Material.ShadeA200)
        selectionColor: Material.accent
        font.pixelSize: 15
    }
    FilledButton {
        objectName: "retryButton"
        Layout.alignment: Qt.AlignHCenter
        highlighted: true
        text: "\u21BB  ลองใหม่"
        onClicked: root.retry()
    }
}
