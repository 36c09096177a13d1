/*
 * Builds the fixed, ordered list of six settings tabs. Each tab that names a permission is marked
 * allowed or refused from the given sign-in state and gets a refusal text built from that
 * permission's label.
 */
#include "features/settings/presentation/settings_tabs.h"

std::vector<SettingsTab> settingsTabs(const AuthState& auth) {
    std::vector<SettingsTab> tabs{
        {QStringLiteral("ทั่วไป"), QStringLiteral("\u2699"), QStringLiteral("GeneralSettingsTab.qml"),
         AppPermission::settingsGeneral},
        {QStringLiteral("กล้องและวีดีโอ"), QStringLiteral("\u25C9"),
         QStringLiteral("CameraSettingsTab.qml"), AppPermission::settingsCamera},
        {QStringLiteral("เครื่องชั่ง"), QStringLiteral("\u2696"),
         QStringLiteral("ScaleSettingsTab.qml"), AppPermission::settingsScale},
        {QStringLiteral("บีบอัดคลิป"), QStringLiteral("\u21F2"),
         QStringLiteral("CompressionSettingsTab.qml"), AppPermission::settingsCompression},
        {QStringLiteral("ลบวีดีโอคลิป"), QStringLiteral("\u232B"),
         QStringLiteral("VideoAutoDeleteSettingsTab.qml"), AppPermission::settingsAutoDelete},
        {QStringLiteral("ผู้ใช้"), QStringLiteral("\u263A"), QStringLiteral("UsersScreen.qml"),
         std::nullopt, true},
    };
    // The users tab has no permission, so it keeps its defaults: allowed stays true and refusal
    // stays empty. A tab with a permission gets a refusal text even when it is allowed.
    for (SettingsTab& tab : tabs) {
        if (tab.permission) {
            tab.allowed = auth.has(*tab.permission);
            tab.refusal = QStringLiteral("คุณไม่มีสิทธิ์ ") + appPermissionLabel(*tab.permission);
        }
    }
    return tabs;
}
