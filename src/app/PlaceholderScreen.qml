import QtQuick
import QtQuick.Controls
import Vantoro.App

// A route whose screen has not come yet.
Item {
    objectName: "placeholderScreen"

    Label {
        anchors.centerIn: parent
        text: AppContext.router ? AppContext.router.location : ""
        textFormat: Text.PlainText
        font.pixelSize: 18
        opacity: 0.6
    }
}
