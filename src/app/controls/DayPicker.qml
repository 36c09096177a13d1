import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A day between 1 January 2020 and 24 hours from now, chosen on a month's grid and handed to the
// view model's selectDay(year, month, day); its earliestDayKey and latestDayKey() give the limits.
OpaqueDialog {
    id: picker

    property QtObject viewModel: null
    // What tests find the month and the days by.
    property string monthLabelName: "monthLabel"
    property string dayNamePrefix: "day_"
    property int year: 2020
    property int month: 0
    // The limits as they stand when the picker opens (the latest day moves with the clock).
    property int earliestKey: 0
    property int latestKey: 0
    // Thai day and month names on the Gregorian calendar, as every date of the program is shown;
    // the chosen day crosses as numbers, never as text.
    readonly property var thaiLocale: Qt.locale("th_TH")

    anchors.centerIn: parent
    modal: true
    width: 360
    contentHeight: pickerContent.implicitHeight

    // Days cross from C++ as yyyymmdd numbers: a date object would cross as a time in UTC.
    function openAt(dayKey) {
        earliestKey = viewModel.earliestDayKey
        latestKey = viewModel.latestDayKey()
        year = Math.floor(dayKey / 10000)
        month = Math.floor(dayKey / 100) % 100 - 1
        open()
    }
    function inRange(y, m, d) {
        const key = y * 10000 + (m + 1) * 100 + d
        return key >= earliestKey && key <= latestKey
    }

    ColumnLayout {
        id: pickerContent
        width: picker.availableWidth
        RowLayout {
            Layout.fillWidth: true
            IconButton {
                objectName: "previousMonthButton"
                text: "‹"
                enabled: picker.year * 12 + picker.month
                         > Math.floor(picker.earliestKey / 10000) * 12
                           + Math.floor(picker.earliestKey / 100) % 100 - 1
                onClicked: {
                    if (picker.month === 0) { picker.month = 11; picker.year-- }
                    else picker.month--
                }
            }
            Label {
                objectName: picker.monthLabelName
                text: picker.thaiLocale.standaloneMonthName(picker.month) + " " + picker.year
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            IconButton {
                objectName: "nextMonthButton"
                text: "›"
                onClicked: {
                    if (picker.month === 11) { picker.month = 0; picker.year++ }
                    else picker.month++
                }
            }
        }
        DayOfWeekRow {
            objectName: "weekdayRow"
            locale: picker.thaiLocale
            Layout.fillWidth: true
            // The style's own header is drawn in black whatever the theme.
            delegate: Label {
                required property string shortName
                text: shortName
                font.bold: true
                color: picker.Material.foreground
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        MonthGrid {
            id: grid
            objectName: "monthGrid"
            locale: picker.thaiLocale
            year: picker.year
            month: picker.month
            Layout.fillWidth: true
            delegate: Label {
                id: dayCell
                required property var model
                readonly property bool allowed: model.month === grid.month
                    && picker.inRange(model.year, model.month, model.day)
                objectName: model.month === grid.month ? picker.dayNamePrefix + model.day : ""
                text: model.day
                horizontalAlignment: Text.AlignHCenter
                opacity: allowed ? 1 : 0.3
                function choose() {
                    if (!allowed)
                        return
                    picker.viewModel.selectDay(model.year, model.month + 1, model.day)
                    picker.close()
                }
                TapHandler { onTapped: dayCell.choose() }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "ยกเลิก"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
