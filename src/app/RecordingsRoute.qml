import QtQuick
import Vantoro.App

// The recordings library inside the frame: its notices go to the window, its moves to the router.
RecordingsScreen {
    container: AppContext.container
    onNoticeRequested: (text) => AppContext.notices.notify(text, 0, AppNotices.Answer)
    onNavigationRequested: (location) => {
        if (AppContext.router) {
            AppContext.router.go(location)
        }
    }
}
