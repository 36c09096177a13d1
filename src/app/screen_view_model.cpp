/*
 * Common base for screen view models, all driven from setContainer. That call stores whatever
 * container QML assigns and, for an AppContainer, calls the subclass's useContainer with a SignIn
 * whose state is read from the auth controller at each call. Subclasses keep their signal
 * connections in one list that followAnew drops as a whole. startAction counts running actions and
 * lowers the count, then emits actionFinished, when each task ends either way; any failure is then
 * passed on through launch.
 */
#include "app/screen_view_model.h"

#include "core/providers/app_container.h"
#include "features/auth/domain/auth_state.h"
#include "features/auth/presentation/auth_controller.h"

ScreenViewModel::ScreenViewModel(QObject* parent)
    : QObject(parent) {}

void ScreenViewModel::setContainer(QObject* container) {
    if (container == container_) {
        return;
    }
    container_ = container;
    emit containerChanged();
    // Any other object, null included, is still stored and announced, but useContainer is not
    // called.
    auto* app = qobject_cast<AppContainer*>(container);
    if (!app) {
        return;
    }
    AuthController* auth = &app->authController();
    QPointer<AuthController> authPointer(auth);
    useContainer(
        app,
        SignIn{
            .notifier = auth,
            .state = [authPointer] { return authPointer ? authPointer->state() : AuthState{}; },
        });
}

void ScreenViewModel::followAnew(QObject* authNotifier) {
    for (const auto& connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    if (authNotifier) {
        // The string-based connect only needs the notifier to have a stateChanged() signal,
        // whatever its class.
        follow(connect(authNotifier, SIGNAL(stateChanged()), this, SIGNAL(permissionsChanged())));
    }
}

void ScreenViewModel::follow(QMetaObject::Connection connection) {
    connections_.push_back(std::move(connection));
}

void ScreenViewModel::startAction(QCoro::Task<> task, TaskErrorHandler onError) {
    ++actions_;
    // Guarded so that a task ending after the model is destroyed touches nothing.
    QPointer<ScreenViewModel> self(this);
    auto finished = [self] {
        if (self) {
            --self->actions_;
            emit self->actionFinished();
        }
    };
    launch(
        [](QCoro::Task<> inner, std::function<void()> done) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                // The count drops before the rethrow, so by the time launch hands the error to
                // onError the action no longer counts as running.
                done();
                throw;
            }
            done();
        }(std::move(task), finished),
        std::move(onError));
}
