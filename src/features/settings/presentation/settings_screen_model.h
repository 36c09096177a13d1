#pragma once

#include "app/container_bound_model.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

struct AuthState;

// The settings screen's tabs for the signed-in user, decided once when the screen is built (a
// change of the sign-in state builds the whole screen again).
class SettingsScreenModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT
    // One map per tab: label, icon, file, embedded, allowed, refusal.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)

public:
    explicit SettingsScreenModel(QObject* parent = nullptr);

    QVariantList tabs() const { return tabs_; }

    void componentComplete() override;

signals:
    void tabsChanged();

private:
    void bind(AppContainer& container) override;
    void showTabs(const AuthState& auth);

    QVariantList tabs_;
};
