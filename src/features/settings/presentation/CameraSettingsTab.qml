import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The camera tab of the settings: the live preview cut to the chosen aspect ratio, and the
// controls for the camera, the recorded file, the burned-in data, the folder and the length.
// Every change is stored at once; the tab finds the application through its model.
Item {
    id: tab

    readonly property var colors: AppTheme.colors(AppContext.darkTheme)
    readonly property bool wide: width >= 980
    // The space around the cards, as the other tabs keep it.
    readonly property int margin: 24
    readonly property color errorColor: Material.color(Material.Red, AppContext.darkTheme ? Material.Shade300 : Material.Shade700)

    objectName: "cameraSettingsTab"
    implicitWidth: 1100
    implicitHeight: 720

    CameraSettingsTabModel {
        id: cameraModel
    }

    // The camera opens once the tab has been drawn, and only if it is still on screen then.
    Component.onCompleted: Qt.callLater(function() {
        cameraModel.firstFrameShown(tab.visible && tab.Window.window !== null)
    })

    Flickable {
        id: scroller
        objectName: "cameraTab.scroller"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: tab.wide ? height : layout.implicitHeight + 2 * tab.margin
        interactive: !tab.wide
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: tab.wide ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded
        }

        GridLayout {
            id: layout
            x: tab.margin
            y: tab.margin
            width: scroller.width - 2 * tab.margin
            height: tab.wide ? scroller.height - 2 * tab.margin : implicitHeight
            columns: tab.wide ? 2 : 1
            columnSpacing: 20
            rowSpacing: 16

            // The preview: spinner, error panel or the cropped picture, and its label on top.
            Rectangle {
                id: preview
                objectName: "cameraTab.preview"
                Layout.preferredWidth: tab.wide ? (layout.width - layout.columnSpacing) * 5 / 9 : layout.width
                Layout.preferredHeight: tab.wide ? layout.height : 360
                Layout.fillHeight: tab.wide
                radius: AppTheme.cardRadius
                color: "#0B1220"
                border.color: AppContext.darkTheme ? tab.colors.textFieldLine : "transparent"
                clip: true

                BusyIndicator {
                    objectName: "cameraTab.spinner"
                    anchors.centerIn: parent
                    visible: cameraModel.previewView === CameraSettingsTabModel.Spinner
                    running: visible
                    Material.accent: "#B2C5FF"
                }

                ColumnLayout {
                    objectName: "cameraTab.errorPanel"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 560)
                    visible: cameraModel.previewView === CameraSettingsTabModel.Failure
                    spacing: 14

                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 48
                        implicitHeight: 48
                        Label {
                            anchors.centerIn: parent
                            text: "\u{1F4F7}"
                            font.pixelSize: 38
                            color: "#CBD5E1"
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: 56
                            height: 3
                            radius: 1.5
                            rotation: -45
                            color: "#FCA5A5"
                        }
                    }
                    Label {
                        objectName: "cameraTab.errorText"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: cameraModel.errorMessage
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 16
                    }
                    Flow {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: Math.min(parent.width, openCameraButton.implicitWidth + openMicButton.implicitWidth + muteRetryButton.implicitWidth + retryButton.implicitWidth + 3 * spacing)
                        spacing: 8
                        PanelButton {
                            id: openCameraButton
                            objectName: "cameraTab.openCameraPermission"
                            text: "เปิดสิทธิ์กล้อง"
                            onClicked: cameraModel.openCameraPermission()
                        }
                        PanelButton {
                            id: openMicButton
                            objectName: "cameraTab.openMicrophonePermission"
                            text: "เปิดสิทธิ์ไมโครโฟน"
                            onClicked: cameraModel.openMicrophonePermission()
                        }
                        PanelButton {
                            id: muteRetryButton
                            objectName: "cameraTab.retryWithoutSound"
                            text: "ลองแบบไม่บันทึกเสียง"
                            onClicked: cameraModel.retryWithoutSound()
                        }
                        PanelButton {
                            id: retryButton
                            objectName: "cameraTab.retry"
                            text: "ลองอีกครั้ง"
                            highlighted: true
                            onClicked: cameraModel.retry()
                        }
                    }
                }

                // A box of the chosen ratio, as large as fits; the camera's picture covers it and
                // what lies outside is cut off.
                Item {
                    id: previewArea
                    anchors.fill: parent
                    visible: cameraModel.previewView === CameraSettingsTabModel.Picture
                    readonly property var crop: cameraModel.cropPreview(width, height, cameraModel.previewSize, cameraModel.targetRatio)

                    Item {
                        objectName: "cameraTab.pictureBox"
                        x: previewArea.crop.box.x
                        y: previewArea.crop.box.y
                        width: previewArea.crop.box.width
                        height: previewArea.crop.box.height
                        clip: true

                        CameraPreviewItem {
                            objectName: "cameraTab.picture"
                            x: previewArea.crop.picture.x
                            y: previewArea.crop.picture.y
                            width: previewArea.crop.picture.width
                            height: previewArea.crop.picture.height
                            textureId: cameraModel.previewTextureId
                            fillMode: CameraPreviewItem.PreserveAspectCrop
                        }
                    }
                }

                Rectangle {
                    x: 16
                    y: 16
                    width: previewLabel.implicitWidth + 20
                    height: previewLabel.implicitHeight + 10
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.55)
                    Label {
                        id: previewLabel
                        objectName: "cameraTab.previewLabel"
                        anchors.centerIn: parent
                        text: cameraModel.previewLabel
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
            }

            Pane {
                id: controlCard
                objectName: "cameraTab.controls"
                Layout.preferredWidth: tab.wide ? (layout.width - layout.columnSpacing) * 4 / 9 : layout.width
                Layout.preferredHeight: tab.wide ? layout.height : controls.implicitHeight + topPadding + bottomPadding
                Layout.fillHeight: tab.wide
                padding: 20
                background: Rectangle {
                    radius: AppTheme.cardRadius
                    color: tab.colors.card
                    border.color: tab.colors.textFieldLine
                }

                Flickable {
                    id: controlScroller
                    anchors.fill: parent
                    clip: true
                    contentWidth: width
                    contentHeight: controls.implicitHeight
                    interactive: tab.wide
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: ScrollBar.AsNeeded
                    }

                    ColumnLayout {
                        id: controls
                        width: controlScroller.width - (tab.wide ? 12 : 0)
                        spacing: 10

                        SettingsHeading {
                            text: "อุปกรณ์กล้อง"
                        }
                        RowLayout {
                            spacing: 6
                            Label {
                                text: "\u2301"
                                font.pixelSize: 16
                                opacity: 0.8
                            }
                            Label {
                                Layout.fillWidth: true
                                text: "กล้อง USB / กล้องที่ตรวจพบ"
                                font.pixelSize: 13
                                opacity: 0.8
                            }
                        }
                        FilledComboBox {
                            id: deviceBox
                            objectName: "cameraTab.device"
                            Layout.fillWidth: true
                            enabled: cameraModel.cameraControlsEnabled
                            model: cameraModel.deviceNames
                            currentIndex: cameraModel.deviceIndex
                            // A long camera name ends in an ellipsis; a name is never markup.
                            contentItem: Label {
                                objectName: "cameraTab.deviceName"
                                leftPadding: 12
                                text: deviceBox.displayText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                verticalAlignment: Text.AlignVCenter
                                font: deviceBox.font
                            }
                            delegate: PlainTextDelegate {
                                width: deviceBox.width
                                text: modelData
                                highlighted: deviceBox.highlightedIndex === index
                            }
                            onActivated: function(index) {
                                cameraModel.selectDevice(index)
                                currentIndex = Qt.binding(function() { return cameraModel.deviceIndex })
                            }
                        }

                        SettingsHeading {
                            text: "ความละเอียดวิดีโอ"
                        }
                        FilledComboBox {
                            id: resolutionBox
                            objectName: "cameraTab.resolution"
                            Layout.fillWidth: true
                            enabled: cameraModel.cameraControlsEnabled
                            model: cameraModel.resolutionItems
                            currentIndex: cameraModel.resolutionIndex
                            onActivated: function(index) {
                                cameraModel.chooseResolution(index)
                                currentIndex = Qt.binding(function() { return cameraModel.resolutionIndex })
                            }
                        }

                        SettingsHeading {
                            text: "อัตราส่วนกรอบภาพ"
                        }
                        Flow {
                            objectName: "cameraTab.aspectRatios"
                            Layout.fillWidth: true
                            spacing: 8
                            Repeater {
                                model: cameraModel.aspectRatioItems
                                ChoiceChip {
                                    objectName: "cameraTab.aspect." + index
                                    text: modelData
                                    selected: index === cameraModel.aspectRatioIndex
                                    colors: tab.colors
                                    onClicked: cameraModel.chooseAspectRatio(index)
                                }
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "อัตราส่วนนี้ใช้กับกรอบตัวอย่าง การ crop ลงไฟล์จริงจะเชื่อมในระบบ Overlay"
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            opacity: 0.7
                        }

                        SettingsHeading {
                            text: "อัตราภาพ"
                        }
                        Row {
                            objectName: "cameraTab.fps"
                            spacing: 6
                            Repeater {
                                model: [24, 30, 60]
                                ChoiceChip {
                                    objectName: "cameraTab.fps." + modelData
                                    text: modelData + " FPS"
                                    segment: true
                                    enabled: cameraModel.cameraControlsEnabled
                                    selected: modelData === cameraModel.fps
                                    colors: tab.colors
                                    onClicked: cameraModel.chooseFps(modelData)
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            spacing: 12
                            Item {
                                implicitWidth: 28
                                implicitHeight: 28
                                Label {
                                    anchors.centerIn: parent
                                    text: "\u{1F399}"
                                    font.pixelSize: 20
                                    opacity: cameraModel.recordAudio ? 1 : 0.6
                                }
                                Rectangle {
                                    objectName: "cameraTab.audioCrossed"
                                    anchors.centerIn: parent
                                    visible: !cameraModel.recordAudio
                                    width: 30
                                    height: 2
                                    radius: 1
                                    rotation: -45
                                    color: tab.errorColor
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: "บันทึกเสียง"
                                    font.pixelSize: 14
                                    font.bold: true
                                    wrapMode: Text.Wrap
                                }
                                Label {
                                    objectName: "cameraTab.audioSubtitle"
                                    Layout.fillWidth: true
                                    text: cameraModel.audioSubtitle
                                    font.pixelSize: 12
                                    opacity: 0.7
                                    wrapMode: Text.Wrap
                                }
                            }
                            SettingSwitch {
                                id: audioSwitch
                                objectName: "cameraTab.audio"
                                colors: tab.colors
                                enabled: cameraModel.cameraControlsEnabled
                                checked: cameraModel.recordAudio
                                onToggled: {
                                    cameraModel.setRecordAudio(checked)
                                    checked = Qt.binding(function() { return cameraModel.recordAudio })
                                }
                            }
                        }

                        SettingsHeading {
                            text: "ข้อมูลที่ฝังในวิดีโอ"
                        }
                        Repeater {
                            model: 7
                            RowLayout {
                                id: overlayRow
                                readonly property var entry: cameraModel.overlays[index] || ({})
                                Layout.fillWidth: true
                                spacing: 4
                                CheckBox {
                                    id: overlayBox
                                    objectName: "cameraTab.overlay." + overlayRow.entry.key
                                    Layout.alignment: Qt.AlignTop
                                    checked: overlayRow.entry.checked === true
                                    onToggled: {
                                        cameraModel.setOverlay(overlayRow.entry.key, checked)
                                        checked = Qt.binding(function() { return overlayRow.entry.checked === true })
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                    spacing: 0
                                    Label {
                                        Layout.fillWidth: true
                                        text: overlayRow.entry.title || ""
                                        font.pixelSize: 14
                                        wrapMode: Text.Wrap
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        visible: text.length > 0
                                        text: overlayRow.entry.subtitle || ""
                                        font.pixelSize: 12
                                        opacity: 0.7
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }

                        SettingsHeading {
                            text: "โฟลเดอร์บันทึกวิดีโอ"
                        }
                        PathText {
                            objectName: "cameraTab.folder"
                            Layout.fillWidth: true
                            path: cameraModel.folderText
                            font.pixelSize: 13
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            FilledButton {
                                objectName: "cameraTab.chooseFolder"
                                text: "\u{1F5C0}  เลือกโฟลเดอร์"
                                onClicked: cameraModel.chooseFolder()
                            }
                            Button {
                                objectName: "cameraTab.resetFolder"
                                visible: cameraModel.hasCustomFolder
                                flat: true
                                text: "กลับไปใช้ค่าเริ่มต้น"
                                onClicked: cameraModel.resetFolder()
                            }
                        }
                        Label {
                            objectName: "cameraTab.folderMessage"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: cameraModel.folderMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: tab.errorColor
                            font.pixelSize: 13
                        }

                        SettingsHeading {
                            text: "ความยาวสูงสุดในการบันทึก"
                        }
                        Label {
                            objectName: "cameraTab.lengthNote"
                            Layout.fillWidth: true
                            text: cameraModel.lengthNote
                            font.pixelSize: 12
                            opacity: 0.7
                            wrapMode: Text.Wrap
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.bottomMargin: 8
                            spacing: 12
                            FilledComboBox {
                                id: minutesBox
                                objectName: "cameraTab.minutes"
                                Layout.fillWidth: true
                                model: cameraModel.minuteItems
                                currentIndex: cameraModel.minutesIndex
                                onActivated: function(index) {
                                    cameraModel.chooseMinutes(index)
                                    currentIndex = Qt.binding(function() { return cameraModel.minutesIndex })
                                }
                            }
                            FilledComboBox {
                                id: secondsBox
                                objectName: "cameraTab.seconds"
                                Layout.fillWidth: true
                                model: cameraModel.secondItems
                                currentIndex: cameraModel.secondsIndex
                                onActivated: function(index) {
                                    cameraModel.chooseSeconds(index)
                                    currentIndex = Qt.binding(function() { return cameraModel.secondsIndex })
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // A button of the dark preview panel, drawn by itself so that it reads on the dark ground.
    component PanelButton: Button {
        id: panelButton
        flat: true
        Material.foreground: "white"
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: panelButton.highlighted ? "#2F6BFF" : (panelButton.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent")
            border.color: panelButton.highlighted ? "#2F6BFF" : "#64748B"
        }
    }

    // An on-off switch drawn by itself: a track and a round handle.
    component SettingSwitch: Switch {
        id: settingSwitch
        property var colors
        indicator: Rectangle {
            implicitWidth: 44
            implicitHeight: 24
            x: settingSwitch.width - width - settingSwitch.rightPadding
            y: (settingSwitch.height - height) / 2
            radius: 12
            opacity: settingSwitch.enabled ? 1 : 0.45
            color: settingSwitch.checked ? settingSwitch.colors.primary : "transparent"
            border.color: settingSwitch.checked ? settingSwitch.colors.primary : settingSwitch.colors.textFieldLine
            border.width: 2
            Rectangle {
                width: 16
                height: 16
                radius: 8
                y: 4
                x: settingSwitch.checked ? parent.width - width - 4 : 4
                color: settingSwitch.checked ? settingSwitch.colors.onPrimary : settingSwitch.colors.textFieldLine
                Behavior on x {
                    NumberAnimation {
                        duration: 120
                    }
                }
            }
        }
    }

    component SettingsHeading: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        font.pixelSize: 15
        font.bold: true
        wrapMode: Text.Wrap
    }

    component PlainTextDelegate: ItemDelegate {
        id: plainDelegate
        contentItem: Label {
            text: plainDelegate.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A chip of a choice, or one segment of a segmented selector.
    component ChoiceChip: AbstractButton {
        id: chip
        property bool selected: false
        property bool segment: false
        property var colors
        implicitWidth: chipLabel.implicitWidth + 28
        implicitHeight: 36
        focusPolicy: Qt.TabFocus
        opacity: enabled ? 1 : 0.45
        contentItem: Label {
            id: chipLabel
            text: chip.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 13
            font.bold: chip.selected
            color: chip.selected ? chip.colors.onPrimary : chip.Material.foreground
        }
        background: Rectangle {
            radius: chip.segment ? 8 : AppTheme.chipRadius
            color: chip.selected ? chip.colors.primary : (chip.hovered ? chip.colors.primaryContainer : "transparent")
            border.color: chip.selected ? chip.colors.primary : chip.colors.textFieldLine
        }
    }
}
