import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import Vantoro.App

// The frame around every screen of a signed-in user: the navigation (a sidebar from 960 px up,
// a bottom bar below), the logo, the user and the logout.
FocusScope {
    id: shell

    property AppRouter router
    readonly property bool wide: width >= 960
    readonly property var colors: AppTheme.colors(AppContext.darkTheme)

    objectName: "appShell"
    focus: true

    ShellModel {
        id: shellModel
        // The record screen is shown: it takes the scans as if typed into its tracking field.
        onStrayScansArrived: {
            const scans = shellModel.takeStrayScans()
            if (page.item && page.item.takeScan)
                scans.forEach(text => page.item.takeScan(text))
        }
    }

    // A parcel scanned where no text field takes the keys is never lost in silence.
    StrayScanCatcher {
        window: shell.Window.window
        onScanned: (text) => shellModel.takeStrayScan(text)
        onCutScanRead: shellModel.tellCutScan()
    }

    Rectangle {
        id: sidebar
        objectName: "shell.sidebar"
        visible: shell.wide
        width: shell.wide ? 112 : 0
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: shell.colors.navigationRail

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 20
            anchors.bottomMargin: 16
            spacing: 6

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                source: "assets/branding/vantoro_logo.png"
                sourceSize: Qt.size(96, 96)
                fillMode: Image.PreserveAspectFit
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 14
                text: "VANTORO"
                font.pixelSize: 11
                font.bold: true
                font.letterSpacing: 1.5
            }

            Repeater {
                model: shellModel.entries
                delegate: SidebarMenuButton {
                    required property var modelData
                    required property int index
                    Layout.alignment: Qt.AlignHCenter
                    objectName: "shell.nav." + modelData.label.toLowerCase()
                    label: modelData.label
                    glyph: highlighted ? modelData.highlightedIcon : modelData.icon
                    highlighted: index === shellModel.highlightedIndex
                    onActivated: shellModel.goTo(modelData.path)
                }
            }

            Item {
                Layout.fillHeight: true
            }
            Label {
                objectName: "shell.user"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                horizontalAlignment: Text.AlignHCenter
                text: shellModel.userName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                opacity: 0.75
            }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 40
                Layout.preferredHeight: 1
                color: shell.colors.textFieldLine
            }
            SidebarMenuButton {
                Layout.alignment: Qt.AlignHCenter
                objectName: "shell.logout"
                label: "Logout"
                glyph: "\u21E5"
                highlighted: false
                onActivated: shellModel.logout()
            }
        }
    }

    Rectangle {
        id: divider
        visible: shell.wide
        width: shell.wide ? 1 : 0
        anchors.left: sidebar.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: shell.colors.textFieldLine
    }

    Item {
        id: pageArea
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: shell.wide ? parent.bottom : bottomBar.top

        Loader {
            id: page
            objectName: "shell.page"
            anchors.fill: parent
            focus: true
            active: shell.router !== null && shell.router.allowed
            source: shell.router ? shell.router.screen : ""
        }

        // The refusal page names no zone of its own: notices lie at the page's bottom, clear of
        // the sidebar's logout.
        NoticeZone {
            active: shell.router !== null && !shell.router.allowed
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 72
        }

        Label {
            objectName: "shell.refused"
            anchors.centerIn: parent
            visible: shell.router !== null && !shell.router.allowed
            text: "คุณไม่มีสิทธิ์เข้าถึงฟังก์ชันนี้"
            font.pixelSize: 18
        }
    }

    TabBar {
        id: bottomBar
        objectName: "shell.bottomBar"
        visible: !shell.wide
        height: shell.wide ? 0 : implicitHeight
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: shellModel.highlightedIndex >= 0 ? shellModel.highlightedIndex : (count > 0 ? 0 : -1)

        Repeater {
            model: shellModel.entries
            delegate: TabButton {
                required property var modelData
                required property int index
                objectName: "shell.bar." + modelData.label.toLowerCase()
                display: AbstractButton.TextUnderIcon
                // The labels as written: the style would capitalise a tab's text.
                font.capitalization: Font.MixedCase
                text: (index === bottomBar.currentIndex ? modelData.highlightedIcon : modelData.icon)
                      + "\n" + modelData.label
                onClicked: {
                    shellModel.goTo(modelData.path)
                    bottomBar.currentIndex = Qt.binding(() => shellModel.highlightedIndex >= 0
                                                        ? shellModel.highlightedIndex
                                                        : (bottomBar.count > 0 ? 0 : -1))
                }
            }
        }
    }
}
