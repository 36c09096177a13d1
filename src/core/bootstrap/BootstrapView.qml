import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The first view: shows the start-up under way, its failure with a retry, or the application.
Pane {
    id: root

    required property BootstrapController controller

    readonly property bool ready: controller.status === BootstrapController.Ready
    // The shop's theme as soon as the settings are read; the system's until then.
    readonly property bool dark: controller.themeMode === "dark" ? true
                                 : controller.themeMode === "light" ? false : AppContext.darkTheme
    readonly property var colors: AppTheme.colors(dark)

    objectName: "bootstrapView"
    padding: 0
    locale: Qt.locale("en_US")
    Material.theme: dark ? Material.Dark : Material.Light
    Material.primary: colors.primary
    Material.accent: colors.primary
    Material.background: colors.pageBackground

    Loader {
        anchors.fill: parent
        active: root.ready
        source: "KelmoraApp.qml"
    }

    Item {
        anchors.fill: parent
        anchors.margins: 32
        visible: !root.ready

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(620, parent.width)
            spacing: 20
            visible: root.controller.status === BootstrapController.Waiting

            BusyIndicator {
                objectName: "startingSpinner"
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
            }
            Label {
                objectName: "startingLabel"
                Layout.alignment: Qt.AlignHCenter
                text: "กำลังเริ่ม Vantoro..."
                font.pixelSize: 20
            }
            Label {
                objectName: "progressLabel"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.controller.progressText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 16
            }
        }

        BootstrapErrorView {
            anchors.centerIn: parent
            width: Math.min(620, parent.width)
            visible: root.controller.status === BootstrapController.Failed
            failureText: root.controller.errorText
            onRetry: root.controller.start()
        }
    }
}
