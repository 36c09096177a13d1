import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The Google Drive sync: a spinner while the kept session is restored, the sign-in view while no
// account is signed in, else the upload queue, the account's uploaded recordings and a sidebar
// with the account and its storage. It works with the application's container (or with a view
// model given to it) and asks its frame to show notices.
ThemedPane {
    id: screen
    objectName: "syncScreen"

    property QtObject container: null
    property SyncViewModel viewModel: ownViewModel
    // Why the Google account's buttons are greyed for a user without the right.
    readonly property string googleRightMissingText: "ผู้ใช้นี้ไม่มีสิทธิ์เชื่อมต่อหรือออกจาก Google กรุณาให้ผู้ดูแลระบบเปิดสิทธิ์นี้ที่หน้าตั้งค่า แท็บผู้ใช้"
    readonly property color errorColor: Material.color(Material.Red, dark ? Material.Shade300
                                                                          : Material.Shade700)

    signal noticeRequested(string text)

    // The strip below the content, where notices lie: the lists above end short of it.
    bottomPadding: 72
    NoticeZone {
        parent: screen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: screen.bottomPadding
    }

    padding: 24

    SyncViewModel {
        id: ownViewModel
        container: screen.container
    }

    Connections {
        target: screen.viewModel
        function onNoticeRequested(text) { screen.noticeRequested(text) }
    }

    // The texts that stand in for an empty list, in the middle of the list's space.
    component EmptyListLabel: Label {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Material.hintTextColor
    }

    component PlainLabel: Label {
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    // A filled button that does not depend on the style's shadow effect.
    component PrimaryButton: Button {
        id: primary
        leftPadding: 20
        rightPadding: 20
        background: Rectangle {
            implicitHeight: 40
            radius: 4
            color: primary.enabled ? primary.Material.accentColor : primary.Material.buttonDisabledColor
            opacity: primary.down ? 0.8 : 1
        }
        contentItem: Label {
            text: primary.text
            font: primary.font
            color: primary.enabled ? screen.colors.onPrimary : primary.Material.hintTextColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // Restoring the kept session.
    BusyIndicator {
        objectName: "restoringSpinner"
        anchors.centerIn: parent
        visible: screen.viewModel.restoring
        running: visible
    }

    // The sign-in view (_GoogleLoginView).
    Frame {
        objectName: "loginView"
        visible: !screen.viewModel.restoring && !screen.viewModel.signedIn
        anchors.centerIn: parent
        width: Math.min(560, screen.availableWidth)
        padding: 32
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 12
            Label {
                text: "☁⇅"
                font.pixelSize: 48
                color: Material.accentColor
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: "เชื่อมต่อ Google Drive"
                font.pixelSize: 22
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: "ล็อกอินด้วยบัญชีของคุณเพื่ออัปโหลดไปยัง Google Drive และบันทึกข้อมูลลง Google Sheet ของบัญชีเดียวกัน"
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Material.hintTextColor
                Layout.fillWidth: true
            }
            ProgressBar {
                objectName: "signingInBar"
                visible: screen.viewModel.signingIn
                indeterminate: true
                Layout.fillWidth: true
            }
            Label {
                objectName: "signingInLabel"
                visible: screen.viewModel.signingIn
                text: "กำลังรอการยืนยันตัวตนในเบราว์เซอร์..."
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "loginError"
                visible: screen.viewModel.errorText.length > 0
                text: screen.viewModel.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: screen.errorColor
                Layout.fillWidth: true
            }
            PrimaryButton {
                objectName: "signInButton"
                text: "⇥  เข้าสู่ระบบ Google"
                enabled: screen.viewModel.canSignIn && !screen.viewModel.signingIn
                Layout.alignment: Qt.AlignHCenter
                onClicked: screen.viewModel.signIn()
            }
            // A greyed button takes no hover: the reason stands beside it.
            Label {
                objectName: "signInRefusedLabel"
                visible: !screen.viewModel.canSignIn
                text: screen.googleRightMissingText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Material.hintTextColor
                Layout.fillWidth: true
            }
        }
    }

    // The workspace (_SyncWorkspace).
    RowLayout {
        id: workspace
        objectName: "workspace"
        visible: !screen.viewModel.restoring && screen.viewModel.signedIn
        anchors.fill: parent
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    Label {
                        text: "Google Drive Sync"
                        font.pixelSize: 26
                        font.bold: true
                    }
                    PlainLabel {
                        text: "คิวอัปโหลดและรายการวิดีโอที่ส่งขึ้น Google Drive แล้ว"
                        color: Material.hintTextColor
                        Layout.fillWidth: true
                    }
                }
                TabBar {
                    id: tabs
                    objectName: "syncTabs"
                    TabButton {
                        objectName: "uploadTab"
                        text: "☁↑  อัปโหลด"
                        width: implicitWidth
                    }
                    TabButton {
                        objectName: "uploadedTab"
                        text: "☁✓  อัปโหลดแล้ว"
                        width: implicitWidth
                    }
                }
            }

            Rectangle {
                objectName: "errorBanner"
                visible: screen.viewModel.errorText.length > 0
                Layout.fillWidth: true
                implicitHeight: bannerText.implicitHeight + 24
                radius: 6
                color: Material.color(Material.Red, screen.dark ? Material.Shade900 : Material.Shade50)
                Label {
                    id: bannerText
                    objectName: "errorBannerText"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: screen.viewModel.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                    color: Material.color(Material.Red, screen.dark ? Material.Shade50 : Material.Shade900)
                }
            }

            BusyIndicator {
                objectName: "listSpinner"
                visible: screen.viewModel.listLoading
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }
            PlainLabel {
                objectName: "listError"
                visible: !screen.viewModel.listLoading && screen.viewModel.loadError.length > 0
                text: screen.viewModel.loadError
                wrapMode: Text.Wrap
                color: screen.errorColor
                Layout.fillWidth: true
            }

            StackLayout {
                visible: !screen.viewModel.listLoading && screen.viewModel.loadError.length === 0
                currentIndex: tabs.currentIndex
                Layout.fillWidth: true
                Layout.fillHeight: true
                UploadQueue {}
                UploadedList {}
            }
        }

        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: Material.dividerColor
        }

        AccountSidebar {
            Layout.fillHeight: true
            Layout.preferredWidth: Math.max(220, Math.min(300, workspace.width * 0.15))
        }
    }

    // The upload tab (_UploadQueue).
    component UploadQueue: ColumnLayout {
        spacing: 8
        Item {
            visible: screen.viewModel.queueCount === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyListLabel {
                objectName: "emptyQueueLabel"
                visible: screen.viewModel.queueCount === 0
                text: "ยังไม่มีรายการในคิวอัปโหลด"
            }
        }
        RowLayout {
            visible: screen.viewModel.queueCount > 0
            Layout.fillWidth: true
            Layout.rightMargin: 12
            Button {
                objectName: "dateButton"
                text: "▦  " + screen.viewModel.dateText
                flat: true
                onClicked: datePicker.openAt(screen.viewModel.pickerStartDayKey())
            }
            IconButton {
                objectName: "clearDateButton"
                visible: screen.viewModel.hasDate
                text: "✕"
                tip: "ล้างวันที่"
                onClicked: screen.viewModel.clearDate()
            }
            Item { Layout.fillWidth: true }
            BusyIndicator {
                visible: screen.viewModel.uploading
                running: visible
                implicitWidth: 28
                implicitHeight: 28
            }
            PrimaryButton {
                objectName: "uploadAllButton"
                text: screen.viewModel.uploading ? "กำลังอัปโหลด" : "☁↑  อัปโหลดคิวทั้งหมด"
                enabled: !screen.viewModel.uploading && screen.viewModel.canUpload
                onClicked: screen.viewModel.uploadAll()
            }
        }
        ListView {
            id: queueList
            objectName: "queueList"
            visible: screen.viewModel.queueCount > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: screen.viewModel.queue
            ScrollBar.vertical: ScrollBar {}
            delegate: QueueCard { width: queueList.width - 12 }
        }
        Connections {
            target: screen.viewModel
            function onNewPageShown() { queueList.positionViewAtBeginning() }
        }
    }

    // One queued recording (_QueueCard).
    component QueueCard: Frame {
        id: queueCard
        required property string uuid
        required property string trackingNumber
        required property string syncStatus
        required property string statusText
        required property real progress
        required property string percentText
        readonly property bool failed: syncStatus === "failed"
        objectName: "queueCard_" + uuid
        padding: 10
        RowLayout {
            anchors.fill: parent
            spacing: 12
            Label {
                objectName: "statusIcon"
                text: queueCard.failed ? "⚠" : "☁↑"
                font.pixelSize: 20
                horizontalAlignment: Text.AlignHCenter
                Layout.preferredWidth: 40
                color: queueCard.failed ? screen.errorColor : Material.foreground
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                PlainLabel {
                    text: queueCard.trackingNumber
                    font.bold: true
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "statusLabel"
                    text: queueCard.statusText
                    color: queueCard.failed ? screen.errorColor : Material.hintTextColor
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    Layout.fillWidth: true
                }
                ProgressBar {
                    objectName: "progressBar"
                    value: queueCard.progress
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "percentLabel"
                    text: queueCard.percentText
                    color: Material.hintTextColor
                }
            }
            IconButton {
                objectName: "removeButton"
                visible: screen.viewModel.canRemoveFromQueue
                enabled: queueCard.syncStatus !== "uploading"
                text: "✕"
                tip: queueCard.syncStatus === "uploading" ? "กำลังอัปโหลด" : "นำออกจากคิว"
                onClicked: screen.viewModel.removeFromQueue(queueCard.uuid)
            }
        }
    }

    // The uploaded tab (_UploadedList).
    component UploadedList: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            CheckBox {
                objectName: "selectAllBox"
                checkable: false
                tristate: true
                checkState: screen.viewModel.selectAllState === 2 ? Qt.Checked
                          : screen.viewModel.selectAllState === 1 ? Qt.PartiallyChecked
                                                                   : Qt.Unchecked
                enabled: screen.viewModel.canRemoteDelete && screen.viewModel.filteredCount > 0
                text: screen.viewModel.selectAllState === 2 ? "เลือกทั้งหมดแล้ว" : "เลือกทั้งหมด"
                ToolTip.visible: hovered
                ToolTip.text: screen.viewModel.selectAllState === 2 ? "ยกเลิกการเลือกทั้งหมด"
                                                                     : "เลือกรายการทั้งหมด"
                onClicked: screen.viewModel.toggleSelectAll()
            }
            TextField {
                objectName: "searchField"
                Layout.preferredWidth: 280
                placeholderText: "ค้นหา Tracking หรือ Order"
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
            PlainLabel {
                objectName: "selectionLabel"
                visible: screen.viewModel.selectedCount > 0
                text: "เลือก " + screen.viewModel.selectedCount + " รายการ"
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "deleteSelectedButton"
                visible: screen.viewModel.canRemoteDelete
                enabled: screen.viewModel.anySelected
                text: "✕"
                tint: Material.color(Material.Red)
                tip: "ลบที่เลือกจาก Google Drive"
                onClicked: screen.askDelete(screen.viewModel.selectedUuids())
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: uploadedList
                objectName: "uploadedList"
                anchors.fill: parent
                clip: true
                spacing: 8
                model: screen.viewModel.uploaded
                ScrollBar.vertical: ScrollBar {}
                delegate: UploadedCard { width: uploadedList.width - 12 }
            }
            EmptyListLabel {
                objectName: "emptyUploadedLabel"
                visible: screen.viewModel.filteredCount === 0
                text: "ยังไม่มีวิดีโอที่อัปโหลดแล้ว"
            }
        }
        Connections {
            target: screen.viewModel
            function onNewPageShown() { uploadedList.positionViewAtBeginning() }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            PlainLabel {
                objectName: "footerLabel"
                text: screen.viewModel.footerText
            }
            IconButton {
                objectName: "previousPageButton"
                text: "‹"
                enabled: screen.viewModel.currentPage > 1
                onClicked: screen.viewModel.previousPage()
            }
            IconButton {
                objectName: "nextPageButton"
                text: "›"
                enabled: screen.viewModel.currentPage < screen.viewModel.pageCount
                onClicked: screen.viewModel.nextPage()
            }
        }
    }

    // One uploaded recording (_UploadedCard).
    component UploadedCard: Frame {
        id: uploadedCard
        required property string uuid
        required property string trackingNumber
        required property string details
        required property bool hasLink
        required property bool selected
        objectName: "uploadedCard_" + uuid
        padding: 6
        RowLayout {
            anchors.fill: parent
            spacing: 4
            CheckBox {
                objectName: "selectBox"
                checkable: false
                checked: uploadedCard.selected
                onClicked: screen.viewModel.setSelected(uploadedCard.uuid, !uploadedCard.selected)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                PlainLabel {
                    text: uploadedCard.trackingNumber
                    font.bold: true
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "detailsLabel"
                    text: uploadedCard.details
                    color: Material.hintTextColor
                    Layout.fillWidth: true
                }
            }
            IconButton {
                objectName: "openLinkButton"
                visible: screen.viewModel.canShareLink
                enabled: uploadedCard.hasLink
                text: "▶"
                tip: "เปิดวิดีโอ"
                onClicked: screen.viewModel.openLink(uploadedCard.uuid)
            }
            IconButton {
                objectName: "shareLinkButton"
                visible: screen.viewModel.canShareLink
                enabled: uploadedCard.hasLink
                text: "⇪"
                tip: "แชร์ลิงก์"
                onClicked: screen.viewModel.shareLink(uploadedCard.uuid)
            }
            IconButton {
                objectName: "copyLinkButton"
                visible: screen.viewModel.canShareLink
                enabled: uploadedCard.hasLink
                text: "⧉"
                tip: "คัดลอกลิงก์"
                onClicked: screen.viewModel.copyLink(uploadedCard.uuid)
            }
            IconButton {
                objectName: "deleteRemoteButton"
                visible: screen.viewModel.canRemoteDelete
                text: "✕"
                tint: Material.color(Material.Red)
                tip: "ลบจาก Google Drive"
                onClicked: screen.askDelete([uploadedCard.uuid])
            }
        }
    }

    // The account and its storage (_SyncAccountSidebar).
    component AccountSidebar: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "GOOGLE ACCOUNT"
                font.bold: true
                font.pixelSize: 12
                color: Material.hintTextColor
                Layout.fillWidth: true
            }
            BusyIndicator {
                visible: screen.viewModel.storageLoading
                running: visible
                implicitWidth: 24
                implicitHeight: 24
            }
            IconButton {
                objectName: "refreshAccountButton"
                visible: !screen.viewModel.storageLoading
                text: "⟳"
                tip: "รีเฟรชข้อมูล Google Drive"
                onClicked: screen.viewModel.refresh()
            }
        }

        // The profile card (_GoogleProfileCard, _GoogleAvatar, _AvatarFallback).
        Frame {
            Layout.fillWidth: true
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 6
                Rectangle {
                    objectName: "avatar"
                    Layout.alignment: Qt.AlignHCenter
                    width: 72
                    height: 72
                    radius: 36
                    clip: true
                    color: Material.accentColor
                    Label {
                        objectName: "avatarLetter"
                        anchors.centerIn: parent
                        visible: avatarImage.status !== Image.Ready
                        text: screen.viewModel.avatarLetter
                        textFormat: Text.PlainText
                        font.pixelSize: 30
                        font.bold: true
                        color: screen.colors.onPrimary
                    }
                    Image {
                        id: avatarImage
                        objectName: "avatarImage"
                        anchors.fill: parent
                        source: screen.viewModel.photoUrl
                        fillMode: Image.PreserveAspectCrop
                        visible: status === Image.Ready
                        asynchronous: true
                    }
                }
                PlainLabel {
                    objectName: "accountName"
                    text: screen.viewModel.nameText
                    font.bold: true
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "accountKey"
                    text: screen.viewModel.accountText
                    color: Material.hintTextColor
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }
        }

        // The storage card (_DriveStorageCard).
        Frame {
            Layout.fillWidth: true
            readonly property color levelColor: screen.viewModel.storageLevel === 2
                                                ? Material.color(Material.Red, Material.ShadeA400)
                                                : screen.viewModel.storageLevel === 1
                                                  ? Material.color(Material.Orange, Material.ShadeA400)
                                                  : Material.primaryColor
            id: storageCard
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: "△"; font.pixelSize: 18 }
                    Label {
                        text: "Google Drive"
                        font.bold: true
                        Layout.fillWidth: true
                    }
                    IconButton {
                        objectName: "refreshStorageButton"
                        visible: !screen.viewModel.storageLoading
                        text: "⟳"
                        tip: "รีเฟรชพื้นที่จัดเก็บ"
                        onClicked: screen.viewModel.refresh()
                    }
                    BusyIndicator {
                        visible: screen.viewModel.storageLoading
                        running: visible
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                }
                ProgressBar {
                    objectName: "storageBar"
                    Layout.fillWidth: true
                    indeterminate: !screen.viewModel.storageKnown
                    value: screen.viewModel.storageFraction
                    Material.accent: storageCard.levelColor
                }
                PlainLabel {
                    objectName: "storagePercent"
                    text: screen.viewModel.storagePercentText
                    color: storageCard.levelColor
                    font.bold: true
                }
                PlainLabel {
                    objectName: "storageSummary"
                    text: screen.viewModel.storageSummary
                    horizontalAlignment: Text.AlignRight
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "trashLabel"
                    visible: text.length > 0
                    text: screen.viewModel.trashText
                    color: Material.hintTextColor
                    horizontalAlignment: Text.AlignRight
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "buyStorageButton"
                    text: "✚  ซื้อพื้นที่เพิ่ม"
                    flat: true
                    Layout.fillWidth: true
                    onClicked: screen.viewModel.openBuyStorage()
                }
            }
        }

        Item { Layout.fillHeight: true }

        Button {
            objectName: "signOutButton"
            text: "⇤  ออกจากระบบ"
            flat: true
            Layout.fillWidth: true
            enabled: screen.viewModel.canSignIn && !screen.viewModel.uploading
            onClicked: screen.viewModel.signOut()
        }
        Label {
            objectName: "signOutRefusedLabel"
            visible: !screen.viewModel.canSignIn
            text: screen.googleRightMissingText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Material.hintTextColor
            Layout.fillWidth: true
        }
    }

    function askDelete(uuids) {
        if (!viewModel.requestDelete(uuids))
            return
        deleteDialog.uuids = uuids
        deleteDialog.open()
    }

    OpaqueDialog {
        id: deleteDialog
        objectName: "deleteRemoteDialog"
        property var uuids: []
        anchors.centerIn: parent
        modal: true
        title: "ลบจาก Google Drive?"
        width: Math.min(screen.width - 48, 480)
        contentHeight: deleteText.implicitHeight
        Label {
            id: deleteText
            objectName: "deleteRemoteText"
            width: deleteDialog.availableWidth
            wrapMode: Text.Wrap
            text: "จะลบ " + deleteDialog.uuids.length + " รายการจาก Google Drive แต่เก็บไฟล์ในเครื่องไว้"
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteRemoteCancel"
                text: "ยกเลิก"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "deleteRemoteConfirm"
                text: "ลบ"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: screen.viewModel.confirmDelete(uuids)
    }

    DayPicker {
        id: datePicker
        objectName: "syncDatePicker"
        title: "ค้นหาจากวันที่"
        viewModel: screen.viewModel
        monthLabelName: "syncMonthLabel"
        dayNamePrefix: "syncDay_"
    }
}
