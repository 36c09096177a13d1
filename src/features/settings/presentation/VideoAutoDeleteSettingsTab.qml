import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The automatic-deletion tab. Each change is stored at once and re-arms the daily deletion.
Item {
    id: tab

    readonly property var colors: AppTheme.colors(AppContext.darkTheme)

    objectName: "videoAutoDeleteSettingsTab"
    Material.accent: colors.primary
    Material.primary: colors.primary
    implicitWidth: 960
    implicitHeight: 560

    AutoDeleteSettingsTabModel {
        id: deleteModel
        objectName: "autoDeleteTab.model"
        container: AppContext.container
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: card.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: card
            x: 24
            y: 24
            width: flick.width - 48
            height: column.implicitHeight + 48
            radius: AppTheme.cardRadius
            color: tab.colors.card
            border.color: tab.colors.textFieldLine

            ColumnLayout {
                id: column
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 16

                Label {
                    Layout.fillWidth: true
                    text: "ตั้งค่าลบวิดีโอ"
                    font.pixelSize: 20
                    font.bold: true
                    wrapMode: Text.Wrap
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: "เปิดใช้งานการลบวิดีโออัตโนมัติ"
                            font.pixelSize: 15
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "เมื่อครบกำหนด ระบบจะลบไฟล์วิดีโอและ metadata ออกจากเครื่องอัตโนมัติ"
                            font.pixelSize: 13
                            opacity: 0.7
                            wrapMode: Text.Wrap
                        }
                    }
                    ToggleSwitch {
                        objectName: "autoDeleteTab.enabled"
                        checked: deleteModel.deletionEnabled
                        onToggled: {
                            deleteModel.setDeletionEnabled(checked)
                            checked = Qt.binding(() => deleteModel.deletionEnabled)
                        }
                    }
                }

                Label {
                    Layout.fillWidth: true
                    text: "อายุไฟล์ก่อนลบ"
                    font.pixelSize: 16
                    font.bold: true
                }
                CompressionDropdown {
                    objectName: "autoDeleteTab.retention"
                    Layout.preferredWidth: 220
                    Layout.fillWidth: false
                    label: "ลบวิดีโอที่เก่ากว่า"
                    texts: deleteModel.retentionTexts
                    selectedIndex: deleteModel.retentionIndex
                    onChosen: (index) => deleteModel.chooseRetention(index)
                }

                Label {
                    Layout.fillWidth: true
                    text: "เวลาที่ให้ตรวจลบ"
                    font.pixelSize: 16
                    font.bold: true
                }
                RowLayout {
                    spacing: 14
                    CompressionDropdown {
                        objectName: "autoDeleteTab.hour"
                        Layout.preferredWidth: 140
                        Layout.fillWidth: false
                        label: "ชั่วโมง"
                        texts: deleteModel.hourTexts
                        selectedIndex: deleteModel.hourIndex
                        onChosen: (index) => deleteModel.chooseHour(index)
                    }
                    CompressionDropdown {
                        objectName: "autoDeleteTab.minute"
                        Layout.preferredWidth: 140
                        Layout.fillWidth: false
                        label: "นาที"
                        texts: deleteModel.minuteTexts
                        selectedIndex: deleteModel.minuteIndex
                        onChosen: (index) => deleteModel.chooseMinute(index)
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: summary.implicitHeight + 28
                    radius: 12
                    color: tab.colors.primaryContainer
                    Label {
                        id: summary
                        objectName: "autoDeleteTab.summary"
                        x: 16
                        width: parent.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        text: deleteModel.summaryText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                    }
                }
            }
        }
    }
}
