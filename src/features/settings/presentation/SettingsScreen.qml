import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The settings: a header with six tabs, and under a divider the chosen tab's content. A tab the
// user has no right to shows only why; its content is not made at all.
ThemedPane {
    id: screen

    readonly property var tabs: settingsModel.tabs
    readonly property var currentTab: tabs.length > 0 ? tabs[Math.max(0, tabBar.currentIndex)] : null

    objectName: "settingsScreen"
    padding: 0

    SettingsScreenModel {
        id: settingsModel
    }

    // The tab whose content is made; made once per choice.
    property int shownIndex: -1

    function showTab(index) {
        if (index === shownIndex) {
            return
        }
        shownIndex = index
        const tab = tabs[index]
        if (!tab || !tab.allowed) {
            tabContent.source = ""
            return
        }
        tabContent.setSource(tab.file, tab.embedded
                             ? { "embedded": true, "returnLocation": "/settings?tab=" + index }
                             : {})
    }

    // The strip below the tab's content, where notices lie.
    NoticeZone {
        id: noticeBand
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: noticeBand.top
        spacing: 0

        Item {
            id: header

            // From 980 px the tabs stand beside the titles, below that under them.
            readonly property bool wide: width >= 980

            objectName: "settings.header"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            implicitHeight: wide ? Math.max(titles.implicitHeight, tabBar.height)
                                 : titles.implicitHeight + 12 + tabBar.height

            ColumnLayout {
                id: titles
                anchors.left: parent.left
                anchors.top: parent.top
                width: header.wide ? header.width - tabBar.width - 24 : header.width
                spacing: 4

                Label {
                    objectName: "settings.title"
                    Layout.fillWidth: true
                    text: "ตั้งค่าระบบ"
                    font.pixelSize: 26
                    font.bold: true
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    text: "ตั้งค่าการทำงานของสถานีแพ็กและตรวจสอบภาพจากกล้อง"
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    opacity: 0.75
                }
            }

            TabBar {
                id: tabBar
                objectName: "settings.tabBar"
                x: header.wide ? header.width - width : 0
                y: header.wide ? Math.max(0, (header.height - height) / 2) : titles.implicitHeight + 12
                width: header.wide ? Math.min(contentWidth, header.width * 0.62) : header.width
                background: Item {}
                onCurrentIndexChanged: screen.showTab(currentIndex)

                Repeater {
                    model: screen.tabs
                    delegate: TabButton {
                        required property var modelData
                        required property int index
                        objectName: "settings.tab." + index
                        width: implicitWidth
                        text: modelData.icon + "  " + modelData.label
                        font.pixelSize: 14
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.preferredHeight: 1
            color: screen.colors.textFieldLine
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                id: tabContent
                objectName: "settings.content"
                anchors.fill: parent
            }

            Label {
                objectName: "settings.refused"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                visible: screen.currentTab !== null && !screen.currentTab.allowed
                text: screen.currentTab ? screen.currentTab.refusal : ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 18
            }
        }
    }

    // A location that names a tab (the users tab, back after saving the signed-in account) opens on
    // that tab.
    Component.onCompleted: {
        const named = AppContext.router ? parseInt(AppContext.router.queryItem("tab")) : NaN
        if (named >= 0 && named < tabs.length) {
            tabBar.currentIndex = named
        }
        showTab(tabBar.currentIndex)
    }
}
