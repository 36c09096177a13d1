import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The application's root view; its routes and screens come in with the application frame.
Pane {
    objectName: "kelmoraApp"
    Material.theme: Material.Light
    Label {
        anchors.centerIn: parent
        text: "Vantoro"
        font.pixelSize: 28
    }
}
