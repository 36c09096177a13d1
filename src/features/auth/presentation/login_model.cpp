/*
 * Exposes the sign-in screen's state to QML and runs sign-ins through the container's auth
 * controller. bind forwards the controller's stateChanged as authChanged, so initialized and
 * errorMessage are read afresh from the controller's state on each change. signIn launches submit,
 * which holds submitting true while the controller's signIn is awaited and keeps the text of any
 * exception it throws as failureText_. errorMessage shows that text first, else the state's
 * refusal.
 */
#include "features/auth/presentation/login_model.h"

#include "app/app_context.h"
#include "app/notices/app_notices.h"
#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/providers/app_container.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/navigation/presentation/camera_guard.h"

#include <QPointer>

LoginModel::LoginModel(QObject* parent)
    : ContainerBoundModel(parent) {}

LoginModel::~LoginModel() = default;

void LoginModel::bind(AppContainer& container) {
    connect(&container.authController(), &StateNotifierBase::stateChanged, this,
            &LoginModel::authChanged);
    // Emitted once on binding so that QML reads values the state already holds before any change
    // arrives.
    emit authChanged();
}

bool LoginModel::initialized() const {
    return container_ && container_->authController().state().initialized;
}

QString LoginModel::errorMessage() const {
    // A failure of this screen's last submit outranks the state's refusal; a later submit that
    // throws nothing sets it back to empty.
    if (!failureText_.isEmpty()) {
        return failureText_;
    }
    if (!container_) {
        return {};
    }
    return container_->authController().state().errorMessage.value_or(QString());
}

void LoginModel::setHidePassword(bool hide) {
    if (hide != hidePassword_) {
        hidePassword_ = hide;
        emit hidePasswordChanged();
    }
}

void LoginModel::setRemember(bool remember) {
    if (remember != remember_) {
        remember_ = remember;
        emit rememberChanged();
    }
}

void LoginModel::setSubmitting(bool submitting) {
    if (submitting != submitting_) {
        submitting_ = submitting;
        emit submittingChanged();
    }
}

void LoginModel::signIn(const QString& username, const QString& password) {
    if (submitting_) {
        return;
    }
    launch(submit(username, password));
}

QCoro::Task<> LoginModel::submit(QString username, QString password) {
    // The screen may be destroyed while the sign-in is awaited; the guard turns null then, and the
    // check after the await leaves every member alone.
    QPointer<LoginModel> self(this);
    // The local copy keeps the container alive across the await.
    std::shared_ptr<AppContainer> container = container_;
    // Checked again here because submit is public and can be awaited without going through signIn.
    if (submitting_ || !container) {
        co_return;
    }
    setSubmitting(true);
    // The remember choice is read once, before the await, so toggling it during a run does not
    // change that run.
    const SignInMemory memory = remember_ ? SignInMemory::Remember : SignInMemory::Forget;
    QString failure;
    try {
        co_await container->authController().signIn(std::move(username), std::move(password),
                                                    memory);
    } catch (...) {
        // Not a refusal: the accounts could not be read or the sign-in could not be kept.
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // Signals only a change. For example, a second identical failure emits nothing, and an empty
    // text after an earlier failure clears it.
    if (failure != self->failureText_) {
        self->failureText_ = failure;
        emit self->authChanged();
    }
    self->setSubmitting(false);
}

void LoginModel::closeApp() {
    if (submitting_) {
        return;
    }
    if (container_ && recordingOwnsCamera(*container_)) {
        container_->appNotices().show(QString::fromUtf8(kCloseDuringRecordingMessage),
                                      AppNotices::kDefaultDuration, AppNotices::Kind::Answer);
        return;
    }
    AppContext::endProgram(0);
}
