#pragma once

#include "features/auth/domain/auth_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AuthController;

// Maps the current location to a screen for one sign-in state, captured when the router was made.
// Navigation replaces the location (there is no back stack) and passes through the redirect rule.
class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for each sign-in state")
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString routeName READ routeName NOTIFY locationChanged)
    Q_PROPERTY(bool inShell READ inShell NOTIFY locationChanged)
    Q_PROPERTY(QString screen READ screen NOTIFY locationChanged)
    // The route's gate lets the signed-in user through (always for an ungated route).
    Q_PROPERTY(bool allowed READ allowed NOTIFY locationChanged)
    Q_PROPERTY(bool known READ known NOTIFY locationChanged)

public:
    explicit AppRouter(AuthState auth, QObject* parent = nullptr);

    const AuthState& auth() const { return auth_; }
    QString location() const { return location_; }
    QString routeName() const;
    bool inShell() const;
    QString screen() const;
    bool allowed() const;
    bool known() const;

    // Replaces the location with `location` after the redirect rule.
    Q_INVOKABLE void go(const QString& location);
    // The value of `key` in the location's query ("/settings?tab=5"), empty when it has none.
    Q_INVOKABLE QString queryItem(const QString& key) const;

signals:
    void locationChanged();

private:
    AuthState auth_;
    QString location_;
};

// The entry that yields the router: a complete new one for every change of the sign-in state,
// made after the change's own step has ended, so that no screen is taken down in the middle of
// the call that changed the state.
class AppRouterProvider : public QObject {
    Q_OBJECT
public:
    explicit AppRouterProvider(AuthController& auth, QObject* parent = nullptr);

    AppRouter* router() const { return router_; }

    // The router made for the next change of the sign-in state goes on from where it starts to
    // `location`, through the redirect rule, so only a signed-in user gets there. A screen whose
    // own action changes the sign-in state uses it to stay where the user is.
    void resumeAt(QString location);

signals:
    void routerChanged();

private:
    void rebuild();

    QPointer<AuthController> auth_;
    QPointer<AppRouter> router_;
    bool rebuildQueued_ = false;
    std::optional<QString> resumeAt_;
};
