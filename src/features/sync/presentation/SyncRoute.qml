import QtQuick
import Vantoro.App

// The Drive sync inside the frame: its notices go to the window.
SyncScreen {
    container: AppContext.container
    onNoticeRequested: (text) => AppContext.notices.notify(text, 0, AppNotices.Answer)
}
