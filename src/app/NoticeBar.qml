import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantoro.App

// The short notice in the zone that the shown screen gives notices (AppNotices.zone), so that it
// never lies over that screen's controls or live values; at the bottom of the window when no
// screen names one. It never grows out of its zone: a text too long for it is cut, and shown
// whole while the pointer rests on it. A click closes it.
Rectangle {
    id: bar

    property AppNotices notices
    readonly property Item zone: notices ? notices.zone : null
    // The zone in the bar's parent; the whole parent when there is none, or when too little of
    // it is in view (a narrow screen scrolled past it) to hold a notice.
    property rect area: Qt.rect(0, 0, parent ? parent.width : 0, parent ? parent.height : 0)
    // Between the bar and the zone's lower edge: less in a zone just tall enough for it.
    readonly property real margin: Math.max(0, Math.min(24, (area.height - height) / 2))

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
        area = bottom - top >= 48 && right - left >= 240
                ? Qt.rect(left, top, right - left, bottom - top) : whole
    }

    objectName: "noticeBar"
    x: area.x + (area.width - width) / 2
    y: area.y + area.height - height - margin
    // The text's width on one line, measured apart from the label: the label's own implicit
    // width follows its wrapping, which follows the bar's width.
    width: Math.min(area.width - 16, Math.max(320, oneLine.advanceWidth + 48))
    height: Math.min(noticeText.implicitHeight + 20, area.height)
    radius: 8
    color: "#323232"
    clip: true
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
        function onXChanged() { Qt.callLater(bar.place) }
        function onYChanged() { Qt.callLater(bar.place) }
        function onVisibleChanged() { Qt.callLater(bar.place) }
    }

    TextMetrics {
        id: oneLine
        font: noticeText.font
        text: noticeText.text
    }
    FontMetrics {
        id: lines
        font: noticeText.font
    }

    Label {
        id: noticeText
        objectName: "noticeText"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        // A path in the notice breaks only after its "/".
        text: bar.notices ? PathBreaks.keptWhole(bar.notices.text) : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        // As many lines as the zone holds; Thai marks above and below make a line taller than
        // the font's own spacing.
        maximumLineCount: Math.max(1, Math.floor((bar.area.height - 20) / (lines.lineSpacing * 1.25)))
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 14
    }

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && noticeText.truncated
    ToolTip.text: bar.notices ? bar.notices.text : ""

    MouseArea {
        anchors.fill: parent
        onClicked: bar.notices.dismiss()
    }
}
