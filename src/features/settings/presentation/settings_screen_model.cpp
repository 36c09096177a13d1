/*
 * Turns the settings tabs into maps QML can read. Binding to a container builds them from the
 * current sign-in state. Completing without a container builds them for an empty sign-in state
 * instead. Each build replaces the whole list and emits tabsChanged.
 */
#include "features/settings/presentation/settings_screen_model.h"

#include "core/providers/app_container.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/settings/presentation/settings_tabs.h"

SettingsScreenModel::SettingsScreenModel(QObject* parent)
    : ContainerBoundModel(parent) {}

void SettingsScreenModel::componentComplete() {
    ContainerBoundModel::componentComplete();
    // Without the application the screen still lists its tabs, as for nobody signed in.
    if (!container_) {
        showTabs(AuthState{});
    }
}

void SettingsScreenModel::bind(AppContainer& container) {
    showTabs(container.authController().state());
}

void SettingsScreenModel::showTabs(const AuthState& auth) {
    // Cleared first, so a second build replaces the tabs instead of appending a duplicate set.
    tabs_.clear();
    for (const SettingsTab& tab : settingsTabs(auth)) {
        tabs_.append(QVariantMap{
            {QStringLiteral("label"), tab.label},
            {QStringLiteral("icon"), tab.icon},
            {QStringLiteral("file"), tab.file},
            {QStringLiteral("embedded"), tab.embedded},
            {QStringLiteral("allowed"), tab.allowed},
            {QStringLiteral("refusal"), tab.refusal},
        });
    }
    emit tabsChanged();
}
