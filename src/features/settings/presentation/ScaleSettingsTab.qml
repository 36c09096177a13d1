import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The scale tab: the live weight beside the connection card. It drives the application's one
// scale, so a connection made here holds for the recording station too.
Item {
    id: tab

    readonly property var colors: AppTheme.colors(AppContext.darkTheme)
    readonly property color errorColor: Material.color(Material.Red, AppContext.darkTheme ? Material.Shade300 : Material.Shade700)
    readonly property bool wide: flick.width >= 900
    objectName: "scaleSettingsTab"
    Material.accent: colors.primary
    Material.primary: colors.primary
    implicitWidth: 960
    implicitHeight: 640

    // One half of the connection-type selector.
    component SegmentButton: AbstractButton {
        property bool selected
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 44
        font.pixelSize: 15
        background: Rectangle {
            radius: 10
            color: parent.selected ? tab.colors.primary : "transparent"
            border.color: parent.selected ? tab.colors.primary : tab.colors.textFieldLine
        }
        contentItem: Label {
            text: parent.text
            font: parent.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: parent.selected ? tab.colors.onPrimary : tab.Material.foreground
        }
    }

    ScaleSettingsTabModel {
        id: scaleModel
        objectName: "scaleTab.model"
        container: AppContext.container
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        GridLayout {
            id: content
            x: 24
            y: 24
            width: flick.width - 48
            columns: tab.wide ? 2 : 1
            columnSpacing: 20
            rowSpacing: 16

            // The live display.
            Rectangle {
                id: preview
                objectName: "scaleTab.preview"
                Layout.preferredWidth: tab.wide ? (content.width - 20) / 2 : content.width
                Layout.fillHeight: tab.wide
                Layout.preferredHeight: previewColumn.implicitHeight + 56
                Layout.alignment: Qt.AlignTop
                radius: AppTheme.cardRadius
                color: tab.colors.primaryContainer

                ColumnLayout {
                    id: previewColumn
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 10

                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "\u2696"
                        font.pixelSize: 44
                        color: tab.colors.primary
                    }
                    Label {
                        objectName: "scaleTab.weight"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: scaleModel.weightText
                        textFormat: Text.PlainText
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 52
                        font.bold: true
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 20
                        color: tab.colors.primary
                    }
                    Label {
                        objectName: "scaleTab.status"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: scaleModel.statusText
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        opacity: 0.8
                    }
                }
            }

            // The connection card.
            Rectangle {
                id: connectionCard
                objectName: "scaleTab.connectionCard"
                Layout.preferredWidth: tab.wide ? (content.width - 20) / 2 : content.width
                Layout.preferredHeight: cardColumn.implicitHeight + 48
                Layout.alignment: Qt.AlignTop
                radius: AppTheme.cardRadius
                color: tab.colors.card
                border.color: tab.colors.textFieldLine

                ColumnLayout {
                    id: cardColumn
                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 14

                    Label {
                        Layout.fillWidth: true
                        text: "การเชื่อมต่อเครื่องชั่ง"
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
                                text: "เปิดใช้งานเครื่องชั่ง"
                                font.pixelSize: 15
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: "อ่านและเก็บน้ำหนักพร้อมหลักฐานการแพ็ก"
                                font.pixelSize: 13
                                opacity: 0.7
                                wrapMode: Text.Wrap
                            }
                        }
                        ToggleSwitch {
                            id: enabledSwitch
                            objectName: "scaleTab.enabled"
                            checked: scaleModel.scaleEnabled
                            onToggled: {
                                scaleModel.setScaleEnabled(checked)
                                checked = Qt.binding(() => scaleModel.scaleEnabled)
                            }
                        }
                    }

                    // The connection type, as two segments.
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        SegmentButton {
                            objectName: "scaleTab.serialSegment"
                            text: "\u2B0C  Bluetooth / USB"
                            selected: scaleModel.serial
                            // The chosen segment stays chosen; only the other one changes it.
                            onClicked: if (!selected) scaleModel.chooseConnectionType("serial")
                        }
                        SegmentButton {
                            objectName: "scaleTab.simulatorSegment"
                            text: "\u2697  จำลอง"
                            selected: !scaleModel.serial
                            onClicked: if (!selected) scaleModel.chooseConnectionType("simulator")
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        visible: scaleModel.serial
                        spacing: 8
                        CompressionDropdown {
                            objectName: "scaleTab.port"
                            Layout.fillWidth: true
                            label: "พอร์ตเครื่องชั่ง"
                            texts: scaleModel.availablePorts
                            selectedIndex: scaleModel.portIndex
                            unlistedText: scaleModel.unlistedPortText
                            onChosen: (index) => scaleModel.choosePort(scaleModel.availablePorts[index])
                        }
                        ToolButton {
                            objectName: "scaleTab.refreshPorts"
                            Layout.alignment: Qt.AlignBottom
                            text: "\u27F3"
                            font.pixelSize: 20
                            ToolTip.visible: hovered
                            ToolTip.text: "ค้นหาพอร์ตอีกครั้ง"
                            onClicked: scaleModel.refreshPorts()
                        }
                    }

                    CompressionDropdown {
                        objectName: "scaleTab.baudRate"
                        Layout.fillWidth: true
                        visible: scaleModel.serial
                        label: "Baud rate"
                        texts: scaleModel.baudRateTexts
                        selectedIndex: scaleModel.baudRateIndex
                        onChosen: (index) => scaleModel.chooseBaudRate(parseInt(scaleModel.baudRateTexts[index]))
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: !scaleModel.serial
                        spacing: 6
                        Label {
                            text: "น้ำหนักจำลอง"
                            font.pixelSize: 13
                            opacity: 0.75
                        }
                        TextField {
                            id: simulatedWeightField
                            objectName: "scaleTab.simulatedWeight"
                            Layout.fillWidth: true
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            // Filled once: later edits belong to the field.
                            Component.onCompleted: text = scaleModel.simulatedWeightText
                            onTextEdited: scaleModel.editSimulatedWeight(text)
                            // A save that failed leaves the stored weight, not what was typed.
                            Connections {
                                target: scaleModel
                                function onStoredValuesRestored() {
                                    simulatedWeightField.text = scaleModel.simulatedWeightText
                                }
                            }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        CompressionDropdown {
                            objectName: "scaleTab.unit"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: "หน่วย"
                            texts: scaleModel.unitTexts
                            selectedIndex: scaleModel.unitIndex
                            onChosen: (index) => scaleModel.chooseUnit(scaleModel.unitTexts[index])
                        }
                        CompressionDropdown {
                            objectName: "scaleTab.decimalPlaces"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: "ตำแหน่งทศนิยม"
                            texts: scaleModel.decimalPlacesTexts
                            selectedIndex: scaleModel.decimalPlacesIndex
                            onChosen: (index) => scaleModel.chooseDecimalPlaces(index)
                        }
                    }

                    Label {
                        objectName: "scaleTab.refusal"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: scaleModel.refusalText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: tab.errorColor
                    }

                    Button {
                        id: testButton
                        objectName: "scaleTab.testButton"
                        Layout.fillWidth: true
                        implicitHeight: 48
                        enabled: !scaleModel.connecting
                        background: Rectangle {
                            radius: 10
                            color: testButton.enabled ? tab.colors.primary : tab.colors.textFieldLine
                        }
                        contentItem: RowLayout {
                            spacing: 10
                            Item { Layout.fillWidth: true }
                            BusyIndicator {
                                objectName: "scaleTab.testSpinner"
                                visible: scaleModel.connecting
                                running: visible
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                            }
                            Label {
                                visible: !scaleModel.connecting
                                text: "\u25B6"
                                color: tab.colors.onPrimary
                            }
                            Label {
                                text: "ทดสอบอ่านน้ำหนักแบบเรียลไทม์"
                                color: testButton.enabled ? tab.colors.onPrimary : tab.Material.foreground
                                elide: Text.ElideRight
                                Layout.maximumWidth: testButton.width - 80
                            }
                            Item { Layout.fillWidth: true }
                        }
                        onClicked: scaleModel.testConnection()
                    }

                    Label {
                        objectName: "scaleTab.error"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: scaleModel.errorText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: tab.errorColor
                    }

                    Label {
                        Layout.fillWidth: true
                        text: "Bluetooth ต้องจับคู่ใน Windows/macOS และสร้าง Serial Port ก่อน ส่วน USB ต้องใช้สายหรือไดรเวอร์ Virtual COM"
                        font.pixelSize: 12
                        opacity: 0.65
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
