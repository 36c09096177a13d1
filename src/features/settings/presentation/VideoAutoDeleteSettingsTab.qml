import QtQuick
import QtQuick.Controls

// Stands in for the tab until its own screen is built.
Item {
    objectName: "settings.content.VideoAutoDelete"

    Label {
        anchors.centerIn: parent
        text: "VideoAutoDelete"
        opacity: 0.6
        font.pixelSize: 18
    }
}
