import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantoro.App

// The local accounts and their rights. Holders of the user-management right get the list and the
// editor; anyone else gets a card with their own name and a sign-out button.
ThemedPane {
    id: screen

    // Shown inside the settings (no sign-out button of its own) rather than on its own route.
    property bool embedded: false
    // Where this screen stands, to come back to after saving the signed-in account.
    property string returnLocation: "/users"
    readonly property bool wide: width >= 900

    objectName: "usersScreen"
    padding: 24
    // On its own the screen keeps a strip for notices below the editor; in the settings the
    // settings screen keeps it.
    bottomPadding: embedded ? 24 : 72
    NoticeZone {
        parent: screen
        active: !screen.embedded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: screen.bottomPadding
    }

    UsersScreenModel {
        id: users
        returnLocation: screen.returnLocation
    }

    component Card: Pane {
        padding: 16
        background: Rectangle {
            radius: AppTheme.cardRadius
            color: screen.colors.card
            border.color: screen.colors.textFieldLine
            border.width: AppContext.darkTheme ? 0 : 1
        }
    }

    // The profile of a user without the right to manage users.
    Card {
        objectName: "users.profile"
        anchors.centerIn: parent
        width: Math.min(380, parent.width)
        visible: !users.canManage
        padding: 28

        ColumnLayout {
            width: parent.width
            spacing: 10
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "\u263A"
                font.pixelSize: 64
                color: screen.colors.primary
            }
            Label {
                objectName: "users.profile.name"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: users.profileName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 22
                font.bold: true
            }
            Label {
                objectName: "users.profile.count"
                Layout.alignment: Qt.AlignHCenter
                text: users.profilePermissionCount + " สิทธิ์การใช้งาน"
                opacity: 0.75
            }
            SettingsActionButton {
                objectName: "users.profile.signOut"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                glyph: "\u21E5"
                text: "ออกจากระบบ"
                onClicked: users.signOut()
            }
        }
    }

    BusyIndicator {
        objectName: "users.loading"
        anchors.centerIn: parent
        visible: users.canManage && users.loading && users.loadError.length === 0
        running: visible
    }

    ColumnLayout {
        objectName: "users.loadFailure"
        anchors.centerIn: parent
        width: Math.min(480, parent.width)
        visible: users.canManage && users.loadError.length > 0
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: users.loadError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Material.color(Material.Red, AppContext.darkTheme ? Material.Shade300 : Material.Shade700)
        }
        SettingsActionButton {
            objectName: "users.retry"
            Layout.alignment: Qt.AlignHCenter
            text: "ลองใหม่"
            onClicked: users.reload()
        }
    }

    ColumnLayout {
        objectName: "users.admin"
        anchors.fill: parent
        visible: users.canManage && !users.loading
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "ผู้ใช้และสิทธิ์การใช้งาน"
                font.pixelSize: 24
                font.bold: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "users.signOut"
                visible: !screen.embedded
                text: "\u21E5"
                font.pixelSize: 20
                ToolTip.visible: hovered
                ToolTip.text: "ออกจากระบบ"
                onClicked: users.signOut()
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            text: "กำหนดบัญชี รหัสผ่าน และสิทธิ์ของแต่ละฟังก์ชันในโปรแกรม"
            wrapMode: Text.Wrap
            opacity: 0.75
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: screen.wide ? 2 : 1
            columnSpacing: 16
            rowSpacing: 16

            Card {
                objectName: "users.list"
                Layout.preferredWidth: screen.wide ? 260 : -1
                Layout.fillWidth: !screen.wide
                Layout.fillHeight: screen.wide
                Layout.preferredHeight: screen.wide ? -1 : 180

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: "รายการผู้ใช้"
                            font.pixelSize: 16
                            font.bold: true
                        }
                        ToolButton {
                            objectName: "users.add"
                            text: "\u271A"
                            ToolTip.visible: hovered
                            ToolTip.text: "เพิ่มผู้ใช้"
                            onClicked: users.addNew()
                        }
                    }
                    ListView {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: users.accounts
                        ScrollBar.vertical: ScrollBar {}
                        delegate: ItemDelegate {
                            required property var modelData
                            width: ListView.view.width
                            objectName: "users.row." + modelData.username
                            highlighted: modelData.username === users.selectedUsername
                            onClicked: users.select(modelData.username)
                            contentItem: RowLayout {
                                spacing: 10
                                Label {
                                    text: "\u263A"
                                    font.pixelSize: 18
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    Label {
                                        Layout.fillWidth: true
                                        text: modelData.username
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.bold: true
                                    }
                                    Label {
                                        text: modelData.permissionCount + " สิทธิ์"
                                        font.pixelSize: 12
                                        opacity: 0.7
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Card {
                objectName: "users.editorCard"
                Layout.fillWidth: true
                Layout.fillHeight: true

                Loader {
                    id: editorLoader
                    anchors.fill: parent
                    sourceComponent: editorComponent
                }
                // A fresh editor for each selection.
                Connections {
                    target: users
                    function onEditorReset() {
                        editorLoader.active = false
                        editorLoader.active = true
                    }
                }
            }
        }
    }

    Component {
        id: editorComponent

        ColumnLayout {
            objectName: "users.editor"
            spacing: 6

            Label {
                objectName: "users.editor.heading"
                text: users.editingExisting ? "แก้ไขผู้ใช้" : "เพิ่มผู้ใช้ใหม่"
                font.pixelSize: 18
                font.bold: true
            }
            GridLayout {
                Layout.fillWidth: true
                columns: screen.wide ? 2 : 1
                columnSpacing: 16
                rowSpacing: 2
                Label { text: "User name"; font.pixelSize: 13; font.bold: true; opacity: 0.8; enabled: nameField.enabled }
                Label {
                    visible: screen.wide
                    text: users.editingExisting ? "Password ใหม่ (เว้นว่างไว้หากไม่เปลี่ยน)" : "Password"
                    font.pixelSize: 13
                    font.bold: true
                    opacity: 0.8
                }
                FormTextField {
                    id: nameField
                    objectName: "users.editor.username"
                    Layout.fillWidth: true
                    enabled: !users.editorNameLocked
                    selectByMouse: true
                    // Filled once: a save under the same name keeps what was typed.
                    Component.onCompleted: text = users.editorUsername
                }
                Label {
                    visible: !screen.wide
                    text: users.editingExisting ? "Password ใหม่ (เว้นว่างไว้หากไม่เปลี่ยน)" : "Password"
                    font.pixelSize: 13
                    font.bold: true
                    opacity: 0.8
                }
                TextField {
                    id: passwordField
                    objectName: "users.editor.password"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    passwordCharacter: "•"
                    selectByMouse: true
                }
            }

            Label {
                Layout.topMargin: 8
                text: "Permission"
                font.pixelSize: 16
                font.bold: true
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
                radius: 12
                color: "transparent"
                border.color: screen.colors.textFieldLine

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        Layout.preferredHeight: 36
                        Label {
                            Layout.fillWidth: true
                            text: "สิทธิ์การเข้าใช้งาน"
                            font.bold: true
                        }
                        Label {
                            Layout.preferredWidth: 60
                            horizontalAlignment: Text.AlignHCenter
                            text: "อนุญาต"
                            font.bold: true
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: screen.colors.textFieldLine
                    }
                    ListView {
                        objectName: "users.editor.permissions"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: users.permissionRows
                        ScrollBar.vertical: ScrollBar {}
                        delegate: RowLayout {
                            required property var modelData
                            width: ListView.view.width - 28
                            x: 14
                            height: 40
                            Label {
                                Layout.fillWidth: true
                                text: modelData.label
                                elide: Text.ElideRight
                            }
                            CheckBox {
                                objectName: "users.editor.permission." + modelData.name
                                Layout.preferredWidth: 60
                                checked: users.editorPermissions.indexOf(modelData.name) >= 0
                                onToggled: {
                                    users.setEditorPermission(modelData.name, checked)
                                    checked = Qt.binding(() => users.editorPermissions.indexOf(modelData.name) >= 0)
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.topMargin: 6
                spacing: 8
                SettingsActionButton {
                    objectName: "users.editor.save"
                    primary: true
                    glyph: "\u2714"
                    text: "บันทึก"
                    onClicked: users.submit(nameField.text, passwordField.text)
                }
                SettingsActionButton {
                    objectName: "users.editor.delete"
                    visible: users.editingExisting
                    glyph: "\u2716"
                    text: "ลบผู้ใช้"
                    tint: Material.color(Material.Red, AppContext.darkTheme ? Material.Shade300 : Material.Shade700)
                    onClicked: users.deleteSelected()
                }
            }
        }
    }
}
