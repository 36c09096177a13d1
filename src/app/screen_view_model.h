#pragma once

#include "core/async/launch.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class AppContainer;
struct AuthState;

// What the view models of the list screens share: the application's container that QML hands
// over, the connections to what the model follows, and the count of the actions started from
// the screen.
class ScreenViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* container READ container WRITE setContainer NOTIFY containerChanged)

public:
    QObject* container() const { return container_; }
    // Takes the model's dependencies from the application's container (an AppContainer).
    void setContainer(QObject* container);
    // Whether an action started from the screen is still running (tests).
    bool isActing() const { return actions_ > 0; }

signals:
    void containerChanged();
    void permissionsChanged();
    void noticeRequested(const QString& text);
    void actionFinished();

protected:
    explicit ScreenViewModel(QObject* parent);

    // The container's sign-in state, read again for every permission check.
    struct SignIn {
        QObject* notifier = nullptr; // emits stateChanged()
        std::function<AuthState()> state;
    };
    // Never given a null container.
    virtual void useContainer(AppContainer* app, SignIn signIn) = 0;

    // Drops every connection made before; a change of the sign-in is a change of permissions.
    void followAnew(QObject* authNotifier);
    void follow(QMetaObject::Connection connection);
    // Counts the task as running until it ends, failed or not; a failure goes to onError.
    void startAction(QCoro::Task<> task, TaskErrorHandler onError = {});

private:
    QPointer<QObject> container_;
    std::vector<QMetaObject::Connection> connections_;
    int actions_ = 0;
};
