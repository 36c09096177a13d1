#pragma once

#include "app/container_bound_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppContainer;
class AppRouter;

// The application frame's state: the entries the signed-in user may open, the one to highlight
// for the current location, the user's name, and the two actions that may close the camera:
// navigation and logout. A recording that owns the camera keeps it: navigation then leaves the
// camera to the recording, and logout is refused with a notice.
class ShellModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)

public:
    explicit ShellModel(QObject* parent = nullptr);
    ~ShellModel() override;

    QVariantList entries() const;
    int highlightedIndex() const;
    QString location() const;
    QString userName() const;

    Q_INVOKABLE void goTo(const QString& path);
    Q_INVOKABLE void logout();

    // The same two actions, awaitable.
    QCoro::Task<> navigate(QString path);
    QCoro::Task<> signOut();

signals:
    void changed();

private:
    void bind(AppContainer& container) override;

    QPointer<AppRouter> router_;
};
