import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The library of stored recordings. It works with the application's container (or with a view
// model given to it) and asks its frame, through its two signals, to show notices and to move on.
ThemedPane {
    id: screen
    objectName: "recordingsScreen"

    // The application's container (an AppContainer); not needed when a view model is given.
    property QtObject container: null
    property RecordingsViewModel viewModel: ownViewModel
    readonly property bool wide: width >= 1180

    signal navigationRequested(string location)
    signal noticeRequested(string text)

    padding: 24

    // The strip below the content, where notices lie: the list above ends short of it.
    bottomPadding: 72
    NoticeZone {
        parent: screen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: screen.bottomPadding
    }

    RecordingsViewModel {
        id: ownViewModel
        container: screen.container
    }

    Connections {
        target: screen.viewModel
        function onNoticeRequested(text) { screen.noticeRequested(text) }
        function onNavigationRequested(location) { screen.navigationRequested(location) }
        // Another page or filter: its cards are read from the first one, not from where the
        // last set was scrolled to. Once the cards filled in place have their new heights, else
        // the list keeps its place at the card that was on top.
        function onNewPageShown() { Qt.callLater(cards.positionViewAtBeginning) }
    }

    component PlainLabel: Label {
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    // A path on one line: a long one loses its middle (its folder's start and its file name
    // stay) and shows whole on hover.
    component PathLabel: Label {
        id: pathText
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        ToolTip.visible: pathHover.hovered && truncated
        ToolTip.text: text
        ToolTip.delay: 300
        HoverHandler { id: pathHover }
    }

    // The search toolbar (_SearchToolbar).
    component SearchToolbar: RowLayout {
        spacing: 8
        TextField {
            objectName: "searchField"
            Layout.preferredWidth: 320
            placeholderText: "ค้นหา Tracking Number หรือเลขอ้างอิง"
            leftPadding: 32
            text: screen.viewModel.searchText
            onTextEdited: screen.viewModel.searchText = text
            Label {
                text: "⌕"
                font.pixelSize: 18
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Button {
            objectName: "dateButton"
            text: "▦  " + screen.viewModel.selectedDateText
            flat: true
            onClicked: datePicker.openAt(screen.viewModel.pickerStartDayKey())
        }
        IconButton {
            objectName: "clearDateButton"
            visible: screen.viewModel.selectedDateText !== "เลือกวันที่"
            text: "✕"
            tip: "ล้างวันที่"
            onClicked: screen.viewModel.clearDate()
        }
        FilledButton {
            objectName: "returnedChip"
            text: (checked ? "✓ " : "") + "รับคืนสินค้า"
            checkable: true
            checked: screen.viewModel.returnedOnly
            flat: !checked
            onToggled: screen.viewModel.returnedOnly = checked
        }
        FilledButton {
            objectName: "compressedChip"
            text: (checked ? "✓ " : "⇲ ") + "บีบอัดไฟล์วิดีโอ"
            checkable: true
            checked: screen.viewModel.compressedOnly
            flat: !checked
            onToggled: screen.viewModel.compressedOnly = checked
        }
    }

    // The page size and page buttons (_PaginationToolbar).
    component PaginationToolbar: RowLayout {
        spacing: 4
        Label { text: "แสดง" }
        FilledComboBox {
            objectName: "pageSizeBox"
            model: [50, 100, 200]
            currentIndex: Math.max(0, model.indexOf(screen.viewModel.pageSize))
            onActivated: (index) => screen.viewModel.pageSize = model[index]
        }
        PlainLabel {
            objectName: "countLabel"
            // No count is shown before the whole list is read: the newest rows alone would
            // give a wrong total.
            text: screen.viewModel.partial
                  ? "รายการ  •  กำลังโหลดรายการทั้งหมด…"
                  : "รายการ  •  ทั้งหมด " + screen.viewModel.filteredCount + " รายการ"
        }
        BusyIndicator {
            objectName: "restLoading"
            visible: screen.viewModel.partial
            running: visible
            implicitWidth: 32
            implicitHeight: 32
        }
        Item { Layout.fillWidth: true }
        IconButton {
            objectName: "previousPageButton"
            text: "‹"
            tip: "หน้าก่อนหน้า"
            enabled: screen.viewModel.currentPage > 1
            onClicked: screen.viewModel.previousPage()
        }
        Repeater {
            model: screen.viewModel.visiblePages
            delegate: RowLayout {
                required property var modelData
                required property int index
                spacing: 0
                Label {
                    visible: index > 0
                             && modelData !== screen.viewModel.visiblePages[index - 1] + 1
                    text: "…"
                }
                Button {
                    id: pageButton
                    readonly property bool current: modelData === screen.viewModel.currentPage
                    objectName: "pageButton_" + modelData
                    text: modelData
                    flat: true
                    implicitWidth: 44
                    background: Rectangle {
                        implicitHeight: 36
                        radius: 4
                        color: pageButton.current ? screen.colors.primary
                                                  : "transparent"
                    }
                    contentItem: Label {
                        text: pageButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: pageButton.current ? screen.colors.onPrimary
                                                  : pageButton.Material.foreground
                    }
                    onClicked: if (!current)
                                   screen.viewModel.setPage(modelData)
                }
            }
        }
        IconButton {
            objectName: "nextPageButton"
            text: "›"
            tip: "หน้าถัดไป"
            enabled: screen.viewModel.currentPage < screen.viewModel.pageCount
            onClicked: screen.viewModel.nextPage()
        }
    }

    // The selection and the bulk actions (_BulkToolbar).
    component BulkToolbar: RowLayout {
        spacing: 8
        CheckBox {
            objectName: "selectAllBox"
            text: "เลือกทั้งหมด"
            checked: screen.viewModel.allOnPageSelected
            onToggled: screen.viewModel.setAllOnPageSelected(checked)
        }
        PlainLabel {
            objectName: "selectedCountLabel"
            text: "เลือก " + screen.viewModel.selectedCount + " รายการ"
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancelCompressionButton"
            visible: screen.viewModel.anyCompressing && screen.viewModel.canCompress
            text: "■  ยกเลิกการบีบอัด"
            flat: true
            onClicked: screen.viewModel.cancelCompression()
        }
        FilledButton {
            objectName: "compressSelectedButton"
            visible: screen.viewModel.canCompress
            enabled: screen.viewModel.selectedCount > 0
            text: "บีบอัดไฟล์ที่เลือก"
            onClicked: screen.askCompress(screen.viewModel.selectedUuids())
        }
        FilledButton {
            objectName: "queueSelectedButton"
            visible: screen.viewModel.canQueueUpload
            enabled: screen.viewModel.selectedCount > 0
            text: "อัปโหลดไฟล์ที่เลือก"
            onClicked: screen.askQueue(screen.viewModel.selectedUuids())
        }
        IconButton {
            objectName: "deleteSelectedButton"
            visible: screen.viewModel.canDelete
            enabled: screen.viewModel.selectedCount > 0
            text: "✕"
            tint: Material.color(Material.Red)
            tip: "ลบไฟล์ที่เลือก"
            onClicked: screen.askDelete(screen.viewModel.selectedUuids(), false)
        }
    }

    function askCompress(uuids) {
        if (!viewModel.requestCompress(uuids))
            return
        compressDialog.uuids = uuids
        compressDialog.entries = viewModel.compressEntries(uuids)
        compressDialog.open()
    }
    function askQueue(uuids) {
        if (!viewModel.requestQueue(uuids))
            return
        queueDialog.uuids = uuids
        queueCompressBox.checked = false
        queueDialog.open()
    }
    function askDelete(uuids, single) {
        if (!viewModel.requestDelete(uuids))
            return
        deleteDialog.uuids = uuids
        deleteDialog.single = single
        deleteDialog.open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        GridLayout {
            Layout.fillWidth: true
            columns: screen.wide ? 2 : 1
            ColumnLayout {
                Layout.fillWidth: true
                Label {
                    text: "Recordings"
                    font.pixelSize: 26
                    font.bold: true
                }
                Label {
                    text: "ค้นหา เล่น แชร์ และจัดการวิดีโอหลักฐานจากฐานข้อมูลในเครื่อง"
                    color: Material.hintTextColor
                }
            }
            SearchToolbar {
                visible: screen.viewModel.totalCount > 0 || screen.viewModel.partial
                Layout.alignment: screen.wide ? Qt.AlignRight : Qt.AlignLeft
            }
        }

        BusyIndicator {
            objectName: "recordingsLoading"
            visible: screen.viewModel.loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }

        // Reading the list failed (_LoadError).
        ColumnLayout {
            objectName: "loadError"
            visible: !screen.viewModel.loading && screen.viewModel.loadError.length > 0
            Layout.alignment: Qt.AlignHCenter
            Label {
                text: "⚠"
                font.pixelSize: 36
                color: Material.color(Material.Red)
                Layout.alignment: Qt.AlignHCenter
            }
            PlainLabel {
                objectName: "loadErrorLabel"
                text: screen.viewModel.loadError
                wrapMode: Text.Wrap
                Layout.alignment: Qt.AlignHCenter
            }
            FilledButton {
                objectName: "retryButton"
                text: "ลองอีกครั้ง"
                Layout.alignment: Qt.AlignHCenter
                onClicked: screen.viewModel.reload()
            }
        }

        // No recording at all (_EmptyRecordings), in the middle of the space the list would take.
        // The condition sits on the holder: a label inside a hidden holder reads as hidden, so a
        // condition on the label would never show it again once the list had rows.
        Item {
            visible: !screen.viewModel.loading && screen.viewModel.loadError.length === 0
                     && screen.viewModel.totalCount === 0 && !screen.viewModel.partial
            Layout.fillWidth: true
            Layout.fillHeight: true
            Label {
                id: emptyLabel
                objectName: "emptyLabel"
                text: "ยังไม่มีวิดีโอที่บันทึกเสร็จ"
                anchors.centerIn: parent
                color: Material.hintTextColor
            }
        }

        ColumnLayout {
            id: listArea
            visible: !screen.viewModel.loading && screen.viewModel.loadError.length === 0
                     && (screen.viewModel.totalCount > 0 || screen.viewModel.partial)
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 4

            PaginationToolbar { Layout.fillWidth: true }
            BulkToolbar {
                Layout.fillWidth: true
                visible: screen.viewModel.canSelect
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: cards
                    objectName: "recordingCards"
                    anchors.fill: parent
                    clip: true
                    spacing: 8
                    model: screen.viewModel.page
                    ScrollBar.vertical: ScrollBar {}
                    delegate: RecordingCard {
                        width: cards.width - 12
                    }
                }

                Label {
                    objectName: "noMatchLabel"
                    visible: screen.viewModel.filteredCount === 0 && !screen.viewModel.partial
                    text: "ไม่พบคลิปที่ตรงกับเงื่อนไข"
                    anchors.centerIn: parent
                    color: Material.hintTextColor
                }
            }
        }
    }

    // One recording (_RecordingCard).
    component RecordingCard: Frame {
        id: card
        required property string uuid
        required property string trackingNumber
        required property string details
        required property string weight
        required property string localPath
        required property string compressedLine
        required property bool selected
        required property bool isReturnedProduct
        required property string syncStatus
        required property string syncTip
        required property bool isCompressed
        required property string jobStatus
        required property real jobProgress
        required property string jobText
        required property string jobError
        readonly property bool compressing: jobStatus === "compressing"
        objectName: "card_" + uuid
        padding: 8

        RowLayout {
            anchors.fill: parent
            spacing: 4
            CheckBox {
                objectName: "selectBox"
                visible: screen.viewModel.canSelect
                checked: card.selected
                onToggled: screen.viewModel.setSelected(card.uuid, checked)
            }
            IconButton {
                objectName: "playButton"
                visible: screen.viewModel.canPlay
                text: "▶"
                tip: "เล่นวิดีโอ"
                onClicked: screen.viewModel.play(card.uuid)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                PlainLabel {
                    objectName: "trackingLabel"
                    text: card.trackingNumber
                    font.bold: true
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "detailsLabel"
                    text: card.details
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "weightLabel"
                    visible: card.weight.length > 0
                    text: card.weight
                    Layout.fillWidth: true
                }
                PathLabel {
                    objectName: "pathLabel"
                    text: card.localPath
                    color: Material.hintTextColor
                    Layout.fillWidth: true
                }
                PathLabel {
                    objectName: "compressedLabel"
                    visible: card.compressedLine.length > 0
                    text: card.compressedLine
                    color: Material.color(Material.Green)
                    Layout.fillWidth: true
                }
                ProgressBar {
                    objectName: "jobProgressBar"
                    visible: card.compressing
                    value: card.jobProgress
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "jobLabel"
                    visible: card.compressing
                    text: card.jobText
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "jobErrorLabel"
                    visible: !card.compressing && card.jobError.length > 0
                    text: card.jobError
                    // Red only for a failure; a video kept uncompressed on purpose is a note.
                    color: card.jobStatus === "failed" ? Material.color(Material.Red)
                                                       : Material.foreground
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    Layout.fillWidth: true
                }
            }
            Label {
                visible: card.isReturnedProduct
                text: "↩"
                font.pixelSize: 18
                ToolTip.visible: returnedHover.hovered
                ToolTip.text: "รับคืนสินค้า"
                HoverHandler { id: returnedHover }
            }
            IconButton {
                objectName: "syncButton"
                visible: screen.viewModel.canCopyPath
                text: card.syncStatus === "localOnly" ? "⌂"
                      : card.syncStatus === "uploaded" ? "☁✓"
                      : card.syncStatus === "failed" ? "⚠" : "☁↑"
                tint: card.syncStatus === "uploaded" ? Material.color(Material.Green)
                      : card.syncStatus === "failed" ? Material.color(Material.Red)
                      : Material.foreground
                tip: card.syncTip
                // A failed upload's button does nothing either, but shows its error colour and
                // its status on hover as the uploaded one does.
                enabled: card.syncStatus === "localOnly" || card.syncStatus === "uploaded"
                         || card.syncStatus === "failed"
                onClicked: if (card.syncStatus === "localOnly") screen.viewModel.reveal(card.uuid)
            }
            Label {
                visible: card.isCompressed
                text: "▣"
                color: Material.color(Material.Green)
                font.pixelSize: 18
                ToolTip.visible: compressedHover.hovered
                ToolTip.text: "บีบอัดไฟล์แล้ว"
                HoverHandler { id: compressedHover }
            }
            IconButton {
                objectName: "shareButton"
                visible: screen.viewModel.canShare
                text: "⇪"
                tip: "แชร์ไฟล์"
                onClicked: screen.viewModel.share(card.uuid)
            }
            IconButton {
                objectName: "copyPathButton"
                visible: screen.viewModel.canCopyPath
                text: "⧉"
                tip: "คัดลอกลิงก์/ตำแหน่งไฟล์"
                onClicked: screen.viewModel.copyPath(card.uuid)
            }
            IconButton {
                objectName: "queueButton"
                visible: screen.viewModel.canQueueUpload
                text: "⇧"
                tip: "เข้าคิว Google Drive"
                onClicked: screen.askQueue([card.uuid])
            }
            IconButton {
                objectName: "compressButton"
                visible: screen.viewModel.canCompress
                enabled: !card.compressing
                text: "⇲"
                tip: "บีบอัดไฟล์วิดีโอ"
                onClicked: screen.askCompress([card.uuid])
            }
            IconButton {
                objectName: "deleteButton"
                visible: screen.viewModel.canDelete
                text: "✕"
                tint: Material.color(Material.Red)
                tip: "ลบ"
                onClicked: screen.askDelete([card.uuid], true)
            }
        }
    }

    OpaqueDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property var uuids: []
        property bool single: true
        anchors.centerIn: parent
        modal: true
        title: "ลบวิดีโอถาวร?"
        width: Math.min(screen.width - 48, 520)
        contentHeight: deleteContent.implicitHeight
        ColumnLayout {
            id: deleteContent
            width: deleteDialog.availableWidth
            Label {
                objectName: "deleteDialogText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "วิดีโอจำนวน " + deleteDialog.uuids.length
                      + " รายการจะถูกลบออกจากเครื่องจริง รวมถึงไฟล์บีบอัดและไฟล์ metadata ที่เกี่ยวข้อง (ถ้ามี) การดำเนินการนี้ไม่สามารถย้อนกลับได้"
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteCancelButton"
                text: "ยกเลิก"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "deleteConfirmButton"
                text: "ลบถาวร"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: {
            if (single)
                screen.viewModel.confirmDeleteOne(uuids[0])
            else
                screen.viewModel.confirmDeleteSelected(uuids)
        }
    }

    OpaqueDialog {
        id: compressDialog
        objectName: "compressDialog"
        property var uuids: []
        property var entries: []
        anchors.centerIn: parent
        modal: true
        title: "บีบอัดวิดีโอ " + uuids.length + " รายการ"
        width: Math.min(screen.width - 48, 640)
        height: Math.min(screen.height - 48, 480)
        ListView {
            objectName: "compressList"
            anchors.fill: parent
            clip: true
            // Each recording's lines apart from the next one's, with a thin line between.
            spacing: 12
            model: compressDialog.entries
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                width: ListView.view.width
                spacing: 2
                Rectangle {
                    visible: index > 0
                    Layout.fillWidth: true
                    Layout.bottomMargin: 10
                    implicitHeight: 1
                    color: screen.colors.textFieldLine
                }
                PlainLabel { text: modelData.trackingNumber; font.bold: true; Layout.fillWidth: true }
                PathLabel {
                    objectName: "compressFileLine"
                    text: modelData.fileLine
                    Layout.fillWidth: true
                }
                PlainLabel { text: modelData.sizeLine; Layout.fillWidth: true }
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "ยกเลิก"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "compressConfirmButton"
                text: "ยืนยันบีบอัด"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: screen.viewModel.confirmCompress(uuids)
    }

    OpaqueDialog {
        id: queueDialog
        objectName: "queueDialog"
        property var uuids: []
        anchors.centerIn: parent
        modal: true
        title: "ยืนยันอัปโหลด " + uuids.length + " รายการ"
        width: Math.min(screen.width - 48, 520)
        contentHeight: queueContent.implicitHeight
        ColumnLayout {
            id: queueContent
            width: queueDialog.availableWidth
            CheckBox {
                id: queueCompressBox
                objectName: "queueCompressBox"
                text: "บีบอัดไฟล์ก่อนอัปโหลด"
            }
            Label {
                text: "ลดขนาดไฟล์ก่อนนำส่ง Google Drive"
                color: Material.hintTextColor
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "ยกเลิก"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "queueConfirmButton"
                text: "เพิ่มเข้าคิว"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: screen.viewModel.confirmQueue(uuids, queueCompressBox.checked)
    }

    DayPicker {
        id: datePicker
        objectName: "datePicker"
        title: "เลือกวันที่"
        viewModel: screen.viewModel
    }
}
