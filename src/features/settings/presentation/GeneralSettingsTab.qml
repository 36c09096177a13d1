import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The general settings: the theme, the names of the shop and the station, and the version with
// the update check, which runs each time this tab is made.
Flickable {
    id: tab

    readonly property var colors: AppTheme.colors(AppContext.darkTheme)
    readonly property color errorColor: Material.color(Material.Red, AppContext.darkTheme ? Material.Shade300 : Material.Shade700)
    readonly property color okColor: AppContext.darkTheme ? "#81C784" : "#2E7D32"

    objectName: "settings.content.General"
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    GeneralSettingsTabModel {
        id: general
        // A save that failed leaves the stored names, not what was typed.
        onNamesRestored: {
            shopField.text = general.initialShopName
            stationField.text = general.initialStationName
        }
    }

    component Card: Pane {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 1
        padding: 24
        background: Rectangle {
            radius: AppTheme.cardRadius
            color: tab.colors.card
            border.color: tab.colors.textFieldLine
            border.width: AppContext.darkTheme ? 0 : 1
        }
    }

    component FieldLabel: Label {
        Layout.topMargin: 8
        font.pixelSize: 13
        font.bold: true
        opacity: 0.8
    }

    // Side by side when there is room, else one above the other.
    GridLayout {
        id: column
        x: 24
        y: 24
        width: tab.width - 48
        columns: width >= 1000 ? 2 : 1
        columnSpacing: 16
        rowSpacing: 16

        Card {
            ColumnLayout {
                width: parent.width
                spacing: 6

                FieldLabel {
                    Layout.topMargin: 0
                    text: "รูปแบบการแสดงผล"
                }
                Row {
                    spacing: 8
                    Repeater {
                        model: [
                            { "mode": "system", "label": "System", "glyph": "\u25D0" },
                            { "mode": "light", "label": "Light", "glyph": "\u2600" },
                            { "mode": "dark", "label": "Dark", "glyph": "\u263E" }
                        ]
                        delegate: SettingsActionButton {
                            required property var modelData
                            objectName: "general.theme." + modelData.mode
                            glyph: modelData.glyph
                            text: modelData.label
                            primary: general.themeMode === modelData.mode
                            onClicked: general.setThemeMode(modelData.mode)
                        }
                    }
                }

                FieldLabel { text: "Application name" }
                TextField {
                    objectName: "general.applicationName"
                    Layout.fillWidth: true
                    readOnly: true
                    text: general.applicationName
                }

                FieldLabel { text: "Shop name" }
                TextField {
                    id: shopField
                    objectName: "general.shopName"
                    Layout.fillWidth: true
                    placeholderText: "ชื่อร้านค้า"
                    selectByMouse: true
                    // Filled once: the saved value is trimmed, the field keeps what is typed.
                    text: general.initialShopName
                    onTextEdited: general.setShopName(text)
                }

                FieldLabel { text: "Packing number" }
                TextField {
                    id: stationField
                    objectName: "general.stationName"
                    Layout.fillWidth: true
                    placeholderText: "หมายเลขหรือชื่อสถานีแพ็ก"
                    selectByMouse: true
                    text: general.initialStationName
                    onTextEdited: general.setStationName(text)
                }

                SettingsActionButton {
                    objectName: "general.save"
                    Layout.topMargin: 8
                    primary: true
                    glyph: "\u2714"
                    text: "บันทึก"
                    onClicked: general.save(shopField.text, stationField.text)
                }
            }
        }

        Card {
            ColumnLayout {
                width: parent.width
                spacing: 8

                Label {
                    text: "เวอร์ชันและการอัปเดต"
                    font.pixelSize: 18
                    font.bold: true
                }
                Label {
                    objectName: "general.currentVersion"
                    Layout.fillWidth: true
                    text: general.currentVersionText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "general.latestVersion"
                    Layout.fillWidth: true
                    visible: general.hasResult
                    text: "เวอร์ชันล่าสุด: " + general.latestVersion
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "general.releaseNotes"
                    Layout.fillWidth: true
                    visible: general.hasResult && general.hasReleaseNotes
                    text: "รายละเอียด:\n" + general.releaseNotesText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "general.status"
                    Layout.fillWidth: true
                    visible: general.hasResult
                    text: general.statusText
                    textFormat: Text.PlainText
                    font.bold: true
                    color: general.upToDate ? tab.okColor : tab.colors.primary
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "general.note"
                    Layout.fillWidth: true
                    visible: general.updateNote.length > 0
                    text: general.updateNote
                    textFormat: Text.PlainText
                    color: Material.secondaryTextColor
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "general.error"
                    Layout.fillWidth: true
                    visible: general.updateError.length > 0
                    text: general.updateError
                    textFormat: Text.PlainText
                    color: tab.errorColor
                    wrapMode: Text.Wrap
                }

                Flow {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 8

                    SettingsActionButton {
                        objectName: "general.checkUpdate"
                        text: "ตรวจสอบอัปเดต"
                        glyph: "\u21BB"
                        busy: general.checkingUpdate
                        onClicked: general.checkUpdate()
                    }
                    SettingsActionButton {
                        objectName: "general.download"
                        visible: general.canDownload
                        primary: true
                        text: "ดาวน์โหลดและติดตั้ง"
                        glyph: "\u2B07"
                        busy: general.downloadingUpdate
                        onClicked: general.downloadUpdate()
                    }
                    SettingsActionButton {
                        objectName: "general.cancelDownload"
                        visible: general.canCancelDownload
                        text: "ยกเลิกการดาวน์โหลด"
                        glyph: "\u2715"
                        onClicked: general.cancelDownload()
                    }
                }

                ProgressBar {
                    objectName: "general.progress"
                    Layout.fillWidth: true
                    visible: general.showProgress
                    indeterminate: general.progressIndeterminate
                    value: general.progressValue
                }
                Label {
                    objectName: "general.progressLabel"
                    Layout.fillWidth: true
                    visible: general.showProgress
                    text: general.progressLabel
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }

                SettingsActionButton {
                    objectName: "general.install"
                    visible: general.canInstall
                    glyph: "\u25B6"
                    text: "ติดตั้งตอนนี้"
                    onClicked: general.installDownloadedUpdate()
                }
            }
        }
    }
}
