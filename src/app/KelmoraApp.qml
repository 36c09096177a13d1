import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Vantoro.App

// The application's root view: title, theme, the router's screens and the notices.
ThemedPane {
    id: root

    objectName: "kelmoraApp"
    focus: true
    locale: Qt.locale("en_US")

    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "title"
        value: AppContext.applicationName
    }

    // Every new router brings every screen below it anew.
    Connections {
        target: AppContext
        function onRouterChanged() {
            routerView.active = false
            routerView.active = true
        }
    }

    Loader {
        id: routerView
        anchors.fill: parent
        focus: true
        sourceComponent: RouterView {
            router: AppContext.router
        }
    }

    // A recording owns the camera until its video is saved: the window stays open until then.
    Connections {
        target: root.Window.window
        function onClosing(close) {
            const refusal = AppContext.closeRefusal()
            if (refusal.length > 0) {
                close.accepted = false
                AppContext.notices.notify(refusal, 0, AppNotices.Answer)
            }
        }
    }

    // Above the popups too (their overlay stands at z 1000001 in the window's root item): a
    // notice that comes while the processing dialog is up, such as a scan during the save or a
    // refused close, must be read, not dimmed.
    NoticeBar {
        parent: root.Window.contentItem ?? root
        z: 1000002
        notices: AppContext.notices
    }

    // Only when a test asks for it (an environment variable names its file).
    LayoutDump {
        root: root.Window.contentItem
    }
}
