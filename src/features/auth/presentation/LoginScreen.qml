import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The sign-in screen. It never navigates: a sign-in changes the sign-in state and the router
// takes the user on.
FocusScope {
    id: screen

    readonly property var colors: AppTheme.colors(AppContext.darkTheme)

    objectName: "loginScreen"
    focus: true

    LoginModel {
        id: loginModel
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#0B1B33" }
            GradientStop { position: 1.0; color: "#09111B" }
        }
    }

    BusyIndicator {
        objectName: "login.progress"
        anchors.centerIn: parent
        visible: !loginModel.initialized
        running: visible
        Material.accent: "#B2C5FF"
    }

    Pane {
        id: panel
        objectName: "login.panel"
        anchors.centerIn: parent
        width: 390
        visible: loginModel.initialized
        padding: 28
        Material.elevation: 8
        background: Rectangle {
            radius: AppTheme.cardRadius
            color: screen.colors.card
        }

        onVisibleChanged: if (visible) Qt.callLater(() => username.forceActiveFocus())
        Component.onCompleted: if (visible) Qt.callLater(() => username.forceActiveFocus())

        ColumnLayout {
            width: parent.width
            spacing: 12

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 92
                Layout.preferredHeight: 92
                source: "assets/branding/vantoro_logo.png"
                sourceSize: Qt.size(184, 184)
                fillMode: Image.PreserveAspectFit
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Vantoro"
                font.pixelSize: 28
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "เข้าสู่ระบบเพื่อใช้งานสถานีบันทึกวิดีโอ"
                font.pixelSize: 14
                opacity: 0.75
            }

            Label {
                text: "\u263A  ชื่อผู้ใช้"
                font.pixelSize: 13
            }
            TextField {
                id: username
                objectName: "login.username"
                Layout.fillWidth: true
                placeholderText: "ชื่อผู้ใช้"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                selectByMouse: true
            }

            Label {
                text: "\u2687  รหัสผ่าน"
                font.pixelSize: 13
            }
            TextField {
                id: password
                objectName: "login.password"
                Layout.fillWidth: true
                placeholderText: "รหัสผ่าน"
                echoMode: loginModel.hidePassword ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                selectByMouse: true
                rightPadding: eye.width + 4
                onAccepted: loginModel.signIn(username.text, password.text)

                ToolButton {
                    id: eye
                    objectName: "login.togglePassword"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    // An open eye while the text is hidden, a crossed-out one while it shows.
                    text: loginModel.hidePassword ? "\u25C9" : "\u2298"
                    onClicked: loginModel.hidePassword = !loginModel.hidePassword
                }
            }

            CheckBox {
                id: remember
                objectName: "login.remember"
                Layout.fillWidth: true
                enabled: !loginModel.submitting
                text: "จำการเข้าสู่ระบบ 30 วัน"
                checked: loginModel.remember
                focusPolicy: Qt.NoFocus
                onToggled: {
                    loginModel.remember = checked
                    checked = Qt.binding(() => loginModel.remember)
                }
                contentItem: Column {
                    leftPadding: remember.indicator.width + remember.spacing
                    Label {
                        width: remember.availableWidth - parent.leftPadding
                        text: remember.text
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                    }
                    Label {
                        width: remember.availableWidth - parent.leftPadding
                        text: "เหมาะสำหรับเครื่องประจำสถานี ไม่ต้องกรอกรหัสผ่านทุกครั้ง"
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                }
            }

            Label {
                objectName: "login.error"
                Layout.fillWidth: true
                visible: text.length > 0
                text: loginModel.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Material.color(Material.Red, AppContext.darkTheme ? Material.Shade300 : Material.Shade700)
            }

            Button {
                objectName: "login.submit"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                enabled: !loginModel.submitting
                background: Rectangle {
                    radius: 12
                    color: parent.enabled ? screen.colors.primary : Qt.darker(screen.colors.primary, 1.6)
                }
                focusPolicy: Qt.NoFocus
                onClicked: loginModel.signIn(username.text, password.text)
                contentItem: Item {
                  implicitHeight: 28
                  Row {
                    spacing: 10
                    anchors.centerIn: parent
                    BusyIndicator {
                        visible: loginModel.submitting
                        running: visible
                        width: 22
                        height: 22
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        visible: !loginModel.submitting
                        text: "\u2192"
                        font.pixelSize: 18
                        color: screen.colors.onPrimary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: "เข้าสู่ระบบ"
                        font.pixelSize: 15
                        color: screen.colors.onPrimary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                  }
                }
            }
        }
    }

    // Notices lie below the sign-in panel.
    NoticeZone {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: panel.bottom
        anchors.bottom: parent.bottom
    }

    ToolButton {
        objectName: "login.close"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        text: "\u2715"
        font.pixelSize: 18
        focusPolicy: Qt.NoFocus
        Material.foreground: "white"
        ToolTip.visible: hovered
        ToolTip.text: "ปิดโปรแกรม"
        onClicked: loginModel.closeApp()
    }
}
