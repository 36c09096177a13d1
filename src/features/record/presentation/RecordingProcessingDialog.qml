import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The modal notice while a recording is stopped and saved. It cannot be dismissed; it closes
// when the recording leaves stopping and saving.
Popup {
    id: dialog

    property RecordScreenModel model

    objectName: "record.processingDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(460, parent ? parent.width - 48 : 460)
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 28
    visible: model !== null && model.dialogOpen
    // The overlay sits outside the root view: it takes the theme from here (the style's own
    // accent would colour the spinner pink).
    Material.theme: AppContext.darkTheme ? Material.Dark : Material.Light
    Material.accent: AppTheme.colors(AppContext.darkTheme).primary

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.78)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 180; easing.type: Easing.OutCubic }
    }

    background: Rectangle {
        radius: AppTheme.cardRadius
        color: AppTheme.colors(AppContext.darkTheme).card
    }

    contentItem: ColumnLayout {
        spacing: 14

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 120
            Layout.preferredHeight: 120
            BusyIndicator {
                anchors.fill: parent
                running: dialog.visible
            }
            Image {
                anchors.centerIn: parent
                width: 56
                height: 56
                source: "assets/branding/vantoro_logo.png"
                sourceSize: Qt.size(112, 112)
                fillMode: Image.PreserveAspectFit
            }
        }
        Label {
            objectName: "record.dialogTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.dialogTitle : ""
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.dialogText : ""
            font.pixelSize: 14
            opacity: 0.8
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "\u231B  กรุณารอสักครู่ และอย่าปิดโปรแกรม"
            font.pixelSize: 13
        }
    }
}
