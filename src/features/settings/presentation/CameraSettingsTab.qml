import QtQuick
import QtQuick.Controls

// Stands in for the tab until its own screen is built.
Item {
    objectName: "settings.content.Camera"

    Label {
        anchors.centerIn: parent
        text: "Camera"
        opacity: 0.6
        font.pixelSize: 18
    }
}
