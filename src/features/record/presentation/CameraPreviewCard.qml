import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The camera card: the live picture cropped to the video's aspect ratio, or what stands in for
// it; the badge, the clock, and while recording the evidence sidebar's preview and the weight.
Rectangle {
    id: card

    property RecordScreenModel model

    radius: AppTheme.cardRadius
    color: "#0B1220"
    clip: true

    // The part of the card the picture may use: right of the sidebar while it is drawn.
    Item {
        id: pictureArea
        anchors.fill: parent
        anchors.leftMargin: card.model.pictureShifted ? 250 : 0

        BusyIndicator {
            objectName: "record.cameraLoading"
            anchors.centerIn: parent
            visible: card.model.cameraView === RecordScreenModel.Loading
                     || card.model.cameraView === RecordScreenModel.Opening
            running: visible
            Material.accent: "#B2C5FF"
        }

        ColumnLayout {
            id: cameraError
            objectName: "record.cameraError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: card.model.cameraView === RecordScreenModel.Failure
            spacing: 14
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "\u26A0"
                font.pixelSize: 40
                color: "#FCA5A5"
            }
            Label {
                objectName: "record.cameraErrorText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: card.model.cameraErrorMessage
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                FilledButton {
                    objectName: "record.openPrivacy"
                    text: "เปิดสิทธิ์กล้อง"
                    focusPolicy: Qt.NoFocus
                    onClicked: card.model.openCameraPrivacySettings()
                }
                FilledButton {
                    objectName: "record.retryCamera"
                    text: "ลองอีกครั้ง"
                    highlighted: true
                    focusPolicy: Qt.NoFocus
                    onClicked: card.model.retryCamera()
                }
            }
        }

        ColumnLayout {
            objectName: "record.idlePlaceholder"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 440)
            visible: card.model.cameraView === RecordScreenModel.Idle
            spacing: 10
            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                source: "assets/branding/vantoro_logo.png"
                sourceSize: Qt.size(144, 144)
                fillMode: Image.PreserveAspectFit
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "พร้อมรับบาร์โค้ดรายการถัดไป"
                color: "white"
                font.pixelSize: 20
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "กล้องปิดอยู่ และจะเปิดอัตโนมัติเมื่อเริ่มบันทึก"
                color: "#CBD5E1"
                font.pixelSize: 14
            }
        }

        // The picture in a box of the video's aspect ratio, the camera's picture cut to cover it,
        // so that it shows what the burned video will show.
        Item {
            id: pictureBox
            objectName: "record.pictureBox"
            visible: card.model.cameraView === RecordScreenModel.Live
            anchors.centerIn: parent
            readonly property real ratio: card.model.previewAspectRatio > 0 ? card.model.previewAspectRatio : 16 / 9
            width: Math.min(parent.width, parent.height * ratio)
            height: width / ratio
            clip: true

            CameraPreviewItem {
                objectName: "record.preview"
                anchors.fill: parent
                textureId: card.model.previewTextureId
                fillMode: CameraPreviewItem.PreserveAspectCrop
            }
        }
    }

    Rectangle {
        visible: card.model.pictureShifted
        x: 249
        width: 1
        height: parent.height
        color: "#334155"
    }

    EvidencePreviewSidebar {
        objectName: "record.sidebar"
        visible: card.model.sidebarShown
        width: 248
        height: parent.height
        items: card.model.sidebarItems
        evidenceBar: card.model.evidenceBar
        weightTileShown: card.model.weightTileShown
        weightText: card.model.weightText
        dateText: card.model.clockDate
        timeText: card.model.clockTime
    }

    // Notices lie over the picture, never over the buttons and fields a packer needs, and clear
    // of what moves while recording: the sidebar, the badge, the weight and the clock.
    NoticeZone {
        objectName: "record.noticeZone"
        x: card.model.sidebarShown ? 250 : 0
        y: cameraError.visible ? cameraError.y + cameraError.height + 12 : badge.y + badge.height + 8
        width: card.width - x
        height: card.height - y - Math.max(weightBadge.height, clock.height) - 20 - 8
    }

    Rectangle {
        id: badge
        objectName: "record.badge"
        property bool liveValue: true
        x: card.model.badgeLeft
        y: 20
        width: badgeLabel.implicitWidth + 24
        height: 28
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.55)
        Label {
            id: badgeLabel
            anchors.centerIn: parent
            text: card.model.badgeText
            color: card.model.recording ? "#EF4444" : "white"
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 1
        }
    }

    Rectangle {
        id: weightBadge
        objectName: "record.weightBadge"
        property bool liveValue: true
        visible: card.model.sidebarShown
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        width: weightColumn.implicitWidth + 28
        height: weightColumn.implicitHeight + 20
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.6)
        Column {
            id: weightColumn
            anchors.centerIn: parent
            spacing: 2
            Label {
                text: "น้ำหนักระหว่างบันทึก"
                color: "#CBD5E1"
                font.pixelSize: 11
            }
            Label {
                text: card.model.recordingWeightText
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 22
                font.bold: true
            }
        }
    }

    Label {
        id: clock
        objectName: "record.clock"
        property bool liveValue: true
        visible: !card.model.recording
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 20
        text: card.model.clockText
        color: "white"
        font.pixelSize: 16
        font.bold: true
        style: Text.Raised
        styleColor: "#99000000"
    }

    // The card is nearly the dark page's own colour: an edge shows where it ends, drawn over the
    // picture so that a picture filling the card keeps it.
    Rectangle {
        objectName: "record.cameraEdge"
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: AppContext.darkTheme ? AppTheme.colors(true).textFieldLine : "transparent"
    }
}
