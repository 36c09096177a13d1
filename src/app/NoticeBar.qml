import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

// The short notice at the bottom of the window.
Rectangle {
    id: bar

    property AppNotices notices

    objectName: "noticeBar"
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(parent.width - 32, Math.max(320, noticeText.implicitWidth + 48))
    height: noticeText.implicitHeight + 28
    radius: 8
    color: "#323232"
    z: 100
    visible: notices !== null && notices.shown

    Label {
        id: noticeText
        objectName: "noticeText"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        text: bar.notices ? bar.notices.text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 14
    }

    MouseArea {
        anchors.fill: parent
        onClicked: bar.notices.dismiss()
    }
}
