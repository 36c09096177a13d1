#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppContainer;

// The settings screen's tabs for the signed-in user, decided once when the screen is built (a
// change of the sign-in state builds the whole screen again).
class SettingsScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // One map per tab: label, icon, file, embedded, allowed, refusal.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)

public:
    explicit SettingsScreenModel(QObject* parent = nullptr);

    void attach(std::shared_ptr<AppContainer> container);
    QVariantList tabs() const { return tabs_; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void tabsChanged();

private:
    std::shared_ptr<AppContainer> container_;
    QVariantList tabs_;
};
