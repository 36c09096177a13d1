#pragma once

#include "app/container_bound_model.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

class AppContainer;

// The sign-in screen's own state, made afresh with the screen: whether a sign-in runs, whether
// the password is hidden and whether to remember the sign-in. It never navigates: a successful
// sign-in changes the sign-in state, and the router moves the user on.
class LoginModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool initialized READ initialized NOTIFY authChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY authChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(bool hidePassword READ hidePassword WRITE setHidePassword NOTIFY hidePasswordChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)

public:
    explicit LoginModel(QObject* parent = nullptr);
    ~LoginModel() override;

    bool initialized() const;
    // The refusal of the sign-in state, or the failure of this screen's last sign-in.
    QString errorMessage() const;
    bool submitting() const { return submitting_; }
    bool hidePassword() const { return hidePassword_; }
    void setHidePassword(bool hide);
    bool remember() const { return remember_; }
    void setRemember(bool remember);

    // Does nothing while a sign-in runs.
    Q_INVOKABLE void signIn(const QString& username, const QString& password);
    // Ends the program with exit code 0, unless a sign-in runs or a recording holds the camera.
    Q_INVOKABLE void closeApp();

    QCoro::Task<> submit(QString username, QString password);

signals:
    void authChanged();
    void submittingChanged();
    void hidePasswordChanged();
    void rememberChanged();

private:
    void bind(AppContainer& container) override;
    void setSubmitting(bool submitting);

    bool submitting_ = false;
    bool hidePassword_ = true;
    bool remember_ = false;
    QString failureText_;
};
