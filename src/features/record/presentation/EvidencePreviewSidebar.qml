import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The on-screen preview of the evidence sidebar that the burn-in draws into the video.
Item {
    id: sidebar

    property var items: []
    property bool evidenceBar: true
    property bool weightTileShown: true
    property string weightText
    property string dateText
    property string timeText

    function glyph(label) {
        switch (label) {
        case "SHOP": return "\u2302"
        case "STATION": return "\u2699"
        case "TRACKING": return "\u25A3"
        case "ORDER": return "\u2317"
        case "DATE": return "\u25A6"
        case "TIME": return "\u25F7"
        }
        return "\u25AB"
    }

    Rectangle {
        anchors.fill: parent
        visible: sidebar.evidenceBar
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#E60F172A" }
            GradientStop { position: 1.0; color: "#E6020617" }
        }
        Rectangle {
            anchors.right: parent.right
            width: 2
            height: parent.height
            color: "#14B8A6"
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        RowLayout {
            spacing: 8
            Image {
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                source: "assets/branding/vantoro_logo_overlay.png"
                sourceSize: Qt.size(68, 68)
                fillMode: Image.PreserveAspectFit
            }
            Label {
                text: "VANTORO"
                color: "white"
                font.pixelSize: 16
                font.bold: true
                font.letterSpacing: 1.5
            }
        }

        Repeater {
            model: sidebar.items
            delegate: Rectangle {
                required property var modelData
                objectName: "record.sidebar." + modelData.label.toLowerCase()
                Layout.fillWidth: true
                implicitHeight: itemRow.implicitHeight + 10
                radius: 10
                color: sidebar.evidenceBar ? Qt.rgba(1, 1, 1, 0.07) : "transparent"
                RowLayout {
                    id: itemRow
                    anchors.fill: parent
                    anchors.margins: 5
                    spacing: 8
                    Label {
                        Layout.alignment: Qt.AlignTop
                        text: sidebar.glyph(modelData.label)
                        color: "#5EEAD4"
                        font.pixelSize: 16
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: modelData.label
                            color: "#94A3B8"
                            font.pixelSize: 10
                            font.bold: true
                        }
                        Label {
                            objectName: "value"
                            Layout.fillWidth: true
                            text: modelData.label === "DATE" ? sidebar.dateText
                                  : modelData.label === "TIME" ? sidebar.timeText : modelData.value
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 15
                            font.bold: true
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        Rectangle {
            objectName: "record.sidebar.weight"
            property bool liveValue: true
            visible: sidebar.weightTileShown
            Layout.fillWidth: true
            implicitHeight: weightTile.implicitHeight + 14
            radius: 12
            color: sidebar.evidenceBar ? Qt.rgba(0.13, 0.77, 0.37, 0.18) : "transparent"
            ColumnLayout {
                id: weightTile
                anchors.fill: parent
                anchors.margins: 7
                spacing: 0
                Label {
                    text: "LIVE WEIGHT"
                    color: "#86EFAC"
                    font.pixelSize: 10
                    font.bold: true
                }
                Label {
                    text: "อัปเดตระหว่างกำลังบันทึก"
                    color: "#CBD5E1"
                    font.pixelSize: 10
                }
                Label {
                    text: sidebar.weightText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 20
                    font.bold: true
                }
            }
        }
    }
}
