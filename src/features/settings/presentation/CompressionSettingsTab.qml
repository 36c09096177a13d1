import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The compression tab: how the next compressions are made. Every choice is stored at once.
Item {
    id: tab

    readonly property var colors: AppTheme.colors(AppContext.darkTheme)

    objectName: "compressionSettingsTab"
    Material.accent: colors.primary
    Material.primary: colors.primary
    implicitWidth: 960
    implicitHeight: 560

    CompressionSettingsTabModel {
        id: compressionModel
        objectName: "compressionTab.model"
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

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        Layout.fillWidth: true
                        text: "การบีบอัดวิดีโอ"
                        font.pixelSize: 20
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "สร้างไฟล์ .compressed.mp4 แยกต่างหาก โดยไม่แก้ไขวิดีโอหลักฐานต้นฉบับ"
                        font.pixelSize: 14
                        opacity: 0.7
                        wrapMode: Text.Wrap
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 14

                    CompressionDropdown {
                        objectName: "compressionTab.targetSize"
                        width: 220
                        label: "ขนาดเป้าหมาย"
                        texts: compressionModel.targetSizeTexts
                        selectedIndex: compressionModel.targetSizeIndex
                        onChosen: (index) => compressionModel.choose(CompressionSettingsTabModel.TargetSize, index)
                    }
                    CompressionDropdown {
                        objectName: "compressionTab.resolution"
                        width: 220
                        label: "ความละเอียด"
                        texts: compressionModel.resolutionTexts
                        selectedIndex: compressionModel.resolutionIndex
                        onChosen: (index) => compressionModel.choose(CompressionSettingsTabModel.Resolution, index)
                    }
                    CompressionDropdown {
                        objectName: "compressionTab.preset"
                        width: 220
                        label: "ความเร็ว"
                        texts: compressionModel.presetTexts
                        selectedIndex: compressionModel.presetIndex
                        onChosen: (index) => compressionModel.choose(CompressionSettingsTabModel.Preset, index)
                    }
                    CompressionDropdown {
                        objectName: "compressionTab.hardware"
                        width: 220
                        label: "Hardware encoder"
                        texts: compressionModel.hardwareTexts
                        selectedIndex: compressionModel.hardwareIndex
                        onChosen: (index) => compressionModel.choose(CompressionSettingsTabModel.Hardware, index)
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: "ตัดเสียงออก"
                            font.pixelSize: 15
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "ช่วยลดขนาดไฟล์หากไม่จำเป็นต้องใช้เสียง"
                            font.pixelSize: 13
                            opacity: 0.7
                            wrapMode: Text.Wrap
                        }
                    }
                    ToggleSwitch {
                        objectName: "compressionTab.removeAudio"
                        checked: compressionModel.removeAudio
                        onToggled: {
                            compressionModel.setRemoveAudio(checked)
                            checked = Qt.binding(() => compressionModel.removeAudio)
                        }
                    }
                }

                CompressionDropdown {
                    objectName: "compressionTab.audioBitrate"
                    Layout.preferredWidth: 220
                    Layout.fillWidth: false
                    visible: !compressionModel.removeAudio
                    label: "Audio bitrate"
                    texts: compressionModel.audioBitrateTexts
                    selectedIndex: compressionModel.audioBitrateIndex
                    onChosen: (index) => compressionModel.choose(CompressionSettingsTabModel.AudioBitrate, index)
                }
            }
        }
    }
}
