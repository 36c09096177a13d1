import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

// The short notice at the bottom of the window, or of the part of the screen that the shown
// screen gives notices (AppNotices.zone), so that it never lies over that screen's controls.
Rectangle {
    id: bar

    property AppNotices notices
    readonly property Item zone: notices ? notices.zone : null
    // The zone in the bar's parent; the whole parent when there is none, or when too little of
    // it is in view (a narrow screen scrolled past it) to hold a notice.
    property rect area: Qt.rect(0, 0, parent ? parent.width : 0, parent ? parent.height : 0)

    function place() {
        const whole = Qt.rect(0, 0, parent.width, parent.height)
        if (!zone || !zone.visible || zone.width <= 0) {
            area = whole
            return
        }
        const corner = zone.mapToItem(parent, 0, 0)
        const top = Math.max(0, corner.y)
        const bottom = Math.min(parent.height, corner.y + zone.height)
        const left = Math.max(0, corner.x)
        const right = Math.min(parent.width, corner.x + zone.width)
        // Room for a notice of a few lines and its margin; the bar's own height is not read here,
        // since it follows its width, which follows the area.
        area = bottom - top >= 160 && right - left >= 240
                ? Qt.rect(left, top, right - left, bottom - top) : whole
    }

    objectName: "noticeBar"
    x: area.x + (area.width - width) / 2
    y: area.y + area.height - height - 24
    // The text's width on one line, measured apart from the label: the label's own implicit
    // width follows its wrapping, which follows the bar's width.
    width: Math.min(area.width - 32, Math.max(320, oneLine.advanceWidth + 48))
    height: noticeText.implicitHeight + 28
    radius: 8
    color: "#323232"
    z: 100
    visible: notices !== null && notices.shown
    onVisibleChanged: if (visible) place()
    onZoneChanged: Qt.callLater(place)

    // The window or the screen's layout changed while a notice is shown: layouts settle first.
    Connections {
        target: bar.parent
        function onWidthChanged() { Qt.callLater(bar.place) }
        function onHeightChanged() { Qt.callLater(bar.place) }
    }
    Connections {
        target: bar.zone
        function onWidthChanged() { Qt.callLater(bar.place) }
        function onHeightChanged() { Qt.callLater(bar.place) }
        function onVisibleChanged() { Qt.callLater(bar.place) }
    }

    TextMetrics {
        id: oneLine
        font: noticeText.font
        text: noticeText.text
    }

    Label {
        id: noticeText
        objectName: "noticeText"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        text: bar.notices ? bar.notices.text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 14
    }

    MouseArea {
        anchors.fill: parent
        onClicked: bar.notices.dismiss()
    }
}
