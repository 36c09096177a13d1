import QtQuick
import QtQuick.Controls
import Vantoro.App

// One router's screens: the sign-in screen alone in the window, every other route in the frame.
FocusScope {
    id: view

    property AppRouter router

    objectName: "routerView"
    focus: true

    Loader {
        anchors.fill: parent
        active: view.router !== null && !view.router.inShell
        focus: active
        source: "LoginScreen.qml"
    }

    Loader {
        anchors.fill: parent
        active: view.router !== null && view.router.inShell
        focus: active
        sourceComponent: AppShell {
            router: view.router
        }
    }
}
