#include "features/settings/presentation/settings_screen_model.h"

#include "app/app_context.h"
#include "core/providers/app_container.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/settings/presentation/settings_tabs.h"

#include <QQmlEngine>

SettingsScreenModel::SettingsScreenModel(QObject* parent)
    : QObject(parent) {}

void SettingsScreenModel::componentComplete() {
    if (!container_) {
        attach(appContainerOf(qmlEngine(this)));
    }
}

void SettingsScreenModel::attach(std::shared_ptr<AppContainer> container) {
    container_ = std::move(container);
    const AuthState auth = container_ ? container_->authController().state() : AuthState{};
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
