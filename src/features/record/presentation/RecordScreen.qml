import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The packing station's working screen: the camera card and the control card. A scanner types
// into the tracking field and ends with Enter; the tracking field keeps the focus, so the station
// works without the mouse.
FocusScope {
    id: screen

    readonly property var colors: AppTheme.colors(AppContext.darkTheme)
    readonly property bool wide: width >= 1000
    readonly property color errorColor: Material.color(Material.Red, AppContext.darkTheme ? Material.Shade300 : Material.Shade700)
    readonly property color waitingColor: Material.color(Material.DeepOrange, AppContext.darkTheme ? Material.Shade200 : Material.Shade900)

    objectName: "recordScreen"
    focus: true

    RecordScreenModel {
        id: recordModel
        onFieldsCleared: {
            trackingField.clear()
            orderField.clear()
        }
        onOrderFocusRequested: Qt.callLater(screen.restoreScannerFocus)
    }

    // The scanner's field takes the focus back after every scan, refresh and stored recording.
    function restoreScannerFocus() {
        if (screen.visible && !trackingField.activeFocus)
            trackingField.forceActiveFocus()
    }

    // A scan that reached no text field (the station on another screen, or the focus taken off
    // the tracking field): taken as if typed into the tracking field, with the same checks.
    function takeScan(text) {
        trackingField.text = recordModel.keepTyped(text)
        handleScan()
    }

    function handleScan() {
        const outcome = recordModel.scan(trackingField.text, orderField.text)
        afterScan(outcome)
    }

    // The scan's own text leaves the tracking field; the order field stays until the recording
    // is stored (fieldsCleared), and after a failed stop.
    function afterScan(outcome) {
        if (outcome === RecordScreenModel.Refused)
            return
        if (outcome !== RecordScreenModel.Empty && outcome !== RecordScreenModel.StopPressed)
            trackingField.text = ""
        Qt.callLater(screen.restoreScannerFocus)
    }

    Component.onCompleted: Qt.callLater(screen.restoreScannerFocus)

    readonly property string messagesShown: recordModel.heldMessage + "\n" + recordModel.failureMessage + "\n" + recordModel.outputPath
    onMessagesShownChanged: Qt.callLater(controlFlick.revealMessages)

    Shortcut {
        sequence: "Escape"
        onActivated: {
            trackingField.forceActiveFocus()
            trackingField.selectAll()
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: recordModel.tick()
    }

    Rectangle {
        anchors.fill: parent
        color: screen.colors.pageBackground
    }

    RowLayout {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: "Vantoro"
                font.pixelSize: 28
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                text: "บันทึกวิดีโอหลักฐานการแพ็กลงเครื่องโดยตรง"
                elide: Text.ElideRight
                font.pixelSize: 14
                opacity: 0.7
            }
        }
        Button {
            objectName: "record.refresh"
            enabled: recordModel.refreshEnabled
            focusPolicy: Qt.NoFocus
            flat: true
            text: recordModel.refreshing ? "กำลังรีเฟรช..." : "\u27F3  รีเฟรช"
            ToolTip.visible: hovered
            ToolTip.text: "รีเฟรชหน้า Recording"
            onClicked: recordModel.refresh()
        }
    }

    Flickable {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 24
        anchors.topMargin: 16
        clip: true
        contentWidth: width
        contentHeight: screen.wide ? height : cards.implicitHeight
        interactive: !screen.wide
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: screen.wide ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded
        }

        GridLayout {
            id: cards
            objectName: "record.cards"
            width: content.width
            height: screen.wide ? content.height : implicitHeight
            columns: screen.wide ? 2 : 1
            columnSpacing: 20
            rowSpacing: 20

            CameraPreviewCard {
                id: cameraCard
                objectName: "record.cameraCard"
                model: recordModel
                Layout.preferredWidth: screen.wide ? (cards.width - cards.columnSpacing) * 3 / 5 : cards.width
                Layout.preferredHeight: screen.wide ? cards.height : 340
                Layout.fillHeight: screen.wide
            }

            Pane {
                id: controlCard
                objectName: "record.controlCard"
                Layout.preferredWidth: screen.wide ? (cards.width - cards.columnSpacing) * 2 / 5 : cards.width
                Layout.preferredHeight: screen.wide ? cards.height : 680
                Layout.fillHeight: screen.wide
                padding: 20
                background: Rectangle {
                    radius: AppTheme.cardRadius
                    color: screen.colors.card
                    border.color: screen.colors.textFieldLine
                }

                // The main button is pinned at the bottom of the card; what does not fit above it
                // scrolls, its bar shown, so that no message can push the button out of sight.
                Flickable {
                    id: controlFlick
                    objectName: "record.controlScroller"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: mainButton.top
                    anchors.bottomMargin: 8
                    clip: true
                    contentWidth: width
                    contentHeight: controls.height
                    boundsBehavior: Flickable.StopAtBounds
                    // In the card's padding, beside the controls.
                    ScrollBar.vertical: ScrollBar {
                        objectName: "record.controlScrollBar"
                        parent: controlFlick.parent
                        anchors.top: controlFlick.top
                        anchors.bottom: controlFlick.bottom
                        anchors.left: controlFlick.right
                        anchors.leftMargin: 2
                        policy: controlFlick.contentHeight > controlFlick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    // A new message is scrolled into sight when the controls do not fit.
                    function revealMessages() {
                        const shown = [heldLabel, failureLabel, pathLabel].filter(label => label.visible)
                        if (shown.length === 0)
                            return
                        const last = shown[shown.length - 1]
                        const bottom = last.y + last.height
                        if (bottom > contentY + height)
                            contentY = Math.min(bottom - height, contentHeight - height)
                    }

                    ColumnLayout {
                        id: controls
                        width: controlFlick.width
                        // The room left stands below the messages.
                        height: Math.max(implicitHeight, controlFlick.height)
                        onHeightChanged: Qt.callLater(controlFlick.revealMessages)
                        spacing: 8

                        Label {
                            text: "กล้อง"
                            font.pixelSize: 16
                            font.bold: true
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: cameraBox.implicitHeight + 16
                            radius: AppTheme.textFieldRadius
                            color: screen.colors.textFieldFill
                            border.color: screen.colors.textFieldLine
                            ColumnLayout {
                                id: cameraBox
                                anchors.fill: parent
                                anchors.margins: 8
                                anchors.leftMargin: 14
                                spacing: 0
                                Label {
                                    text: "กล้องที่เลือกจากหน้าตั้งค่า"
                                    font.pixelSize: 11
                                    opacity: 0.7
                                }
                                Label {
                                    objectName: "record.cameraName"
                                    Layout.fillWidth: true
                                    text: recordModel.cameraName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: 14
                                }
                            }
                        }

                        Label {
                            objectName: "record.orderLabel"
                            Layout.topMargin: 6
                            text: "Order Number"
                            font.pixelSize: 14
                            font.bold: true
                            // Greyed with its field.
                            enabled: orderField.enabled
                        }
                        FormTextField {
                            id: orderField
                            objectName: "record.order"
                            Layout.fillWidth: true
                            placeholderText: "ใส่เลขที่ Order ก่อน (ถ้ามี)"
                            enabled: recordModel.orderEnabled
                            selectByMouse: true
                            onAccepted: trackingField.forceActiveFocus()
                        }

                        Label {
                            Layout.topMargin: 6
                            text: "Tracking Number"
                            font.pixelSize: 14
                            font.bold: true
                        }
                        TextField {
                            id: trackingField
                            objectName: "record.tracking"
                            Layout.fillWidth: true
                            placeholderText: "สแกนครั้งแรกเพื่อเริ่ม สแกนซ้ำเพื่อหยุด"
                            readOnly: recordModel.trackingReadOnly
                            selectByMouse: true
                            font.pixelSize: 18
                            font.bold: true
                            inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                            onTextEdited: {
                                const kept = recordModel.keepTyped(text)
                                if (kept !== text) {
                                    const position = cursorPosition - (text.length - kept.length)
                                    text = kept
                                    cursorPosition = Math.max(0, Math.min(position, kept.length))
                                }
                            }
                            // While a start or a stop is under way the field is read-only; the
                            // model keeps such a scan apart, so no part of it stays in the field.
                            Keys.onPressed: (event) => {
                                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                    return
                                if (event.text.length > 0 && recordModel.holdScanKey(event.text))
                                    event.accepted = true
                            }
                            onAccepted: screen.handleScan()
                        }

                        CheckBox {
                            id: returnedBox
                            objectName: "record.returned"
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            text: "รับคืนสินค้า"
                            checked: recordModel.returnedProduct
                            enabled: recordModel.returnedEnabled
                            focusPolicy: Qt.NoFocus
                            onToggled: {
                                recordModel.setReturnedProduct(checked)
                                checked = Qt.binding(() => recordModel.returnedProduct)
                            }
                            contentItem: Column {
                                leftPadding: returnedBox.indicator.width + returnedBox.spacing
                                Label {
                                    width: returnedBox.availableWidth - parent.leftPadding
                                    text: returnedBox.text
                                    font.pixelSize: 14
                                    wrapMode: Text.Wrap
                                }
                                Label {
                                    width: returnedBox.availableWidth - parent.leftPadding
                                    text: "เมื่อเลือก วิดีโอที่บันทึกจะถูกตั้งสถานะเป็นรับคืนสินค้า"
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                    opacity: 0.7
                                }
                            }
                        }

                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            StatusChip {
                                objectName: "record.statusChip"
                                text: "สถานะ: " + recordModel.statusName
                            }
                            StatusChip {
                                objectName: "record.returnedChip"
                                visible: recordModel.returnedProduct
                                text: "รับคืนสินค้า"
                            }
                            StatusChip {
                                objectName: "record.cameraChip"
                                text: recordModel.cameraActive ? "กล้อง: กำลังใช้งาน" : "กล้อง: ปิดอยู่"
                            }
                        }

                        Rectangle {
                            objectName: "record.weightPanel"
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            implicitHeight: 72
                            radius: 16
                            color: screen.colors.textFieldFill
                            border.color: screen.colors.textFieldLine
                            RowLayout {
                                anchors.fill: parent
                                anchors.margins: 14
                                ColumnLayout {
                                    spacing: 2
                                    Label {
                                        text: "น้ำหนักปัจจุบัน"
                                        font.pixelSize: 13
                                    }
                                    Label {
                                        objectName: "record.weightStatus"
                                        text: recordModel.weightStatusText
                                        font.pixelSize: 12
                                        opacity: 0.7
                                    }
                                }
                                Item {
                                    Layout.fillWidth: true
                                }
                                Label {
                                    objectName: "record.weight"
                                    text: recordModel.weightText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 26
                                    font.bold: true
                                }
                            }
                        }

                        // Videos that wait to be filed, until each is filed: a notice alone
                        // would be gone before the shop has made room or chosen a folder.
                        Label {
                            id: heldLabel
                            objectName: "record.held"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            // The folder named in it breaks only after its "/".
                            text: PathBreaks.keptWhole(recordModel.heldMessage)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: screen.waitingColor
                        }
                        Label {
                            id: failureLabel
                            objectName: "record.failure"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            // The folder named in it breaks only after its "/".
                            text: PathBreaks.keptWhole(recordModel.failureMessage)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: screen.errorColor
                        }
                        PathText {
                            id: pathLabel
                            objectName: "record.outputPath"
                            Layout.fillWidth: true
                            visible: recordModel.outputPath.length > 0
                            prefix: "บันทึกแล้ว: "
                            path: recordModel.outputPath
                            font.pixelSize: 12
                        }

                        Item {
                            Layout.fillHeight: true
                        }
                    }
                }

                Button {
                    id: mainButton
                    objectName: "record.mainButton"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 56
                    enabled: recordModel.mainButtonEnabled
                    focusPolicy: Qt.NoFocus
                    background: Rectangle {
                        radius: 14
                        color: recordModel.recording ? "#DC2626" : screen.colors.primary
                        opacity: parent.enabled ? 1 : 0.45
                    }
                    onClicked: screen.afterScan(recordModel.pressMainButton(trackingField.text, orderField.text))
                    contentItem: Item {
                        implicitHeight: 28
                        Row {
                            anchors.centerIn: parent
                            spacing: 10
                            BusyIndicator {
                                visible: recordModel.busy
                                running: visible
                                width: 22
                                height: 22
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                visible: !recordModel.busy
                                text: recordModel.recording ? "\u25A0" : "\u25CF"
                                color: recordModel.recording ? "white" : screen.colors.onPrimary
                                font.pixelSize: 16
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                text: recordModel.mainButtonLabel
                                color: recordModel.recording ? "white" : screen.colors.onPrimary
                                font.pixelSize: 16
                                font.bold: true
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
    }

    RecordingProcessingDialog {
        model: recordModel
    }
}
