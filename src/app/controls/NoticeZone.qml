import QtQuick
import Vantoro.App

// The part of a screen where the window's notices lie while the screen is shown: it holds no
// control and no live value. A screen names one; the last one made is the one used.
Item {
    id: zone

    // False: a screen shown inside another, whose zone serves.
    property bool active: true

    objectName: "noticeZone"

    Binding {
        target: AppContext.notices
        when: AppContext.notices !== null && zone.active
        property: "zone"
        value: zone
        // A screen that goes takes its zone with it (the notices forget a zone that is gone);
        // putting back the zone before it could name the screen that replaced it.
        restoreMode: Binding.RestoreNone
    }
}
