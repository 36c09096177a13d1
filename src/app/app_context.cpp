#include "app/app_context.h"

#include "app/notices/app_notices.h"
#include "app/router/app_router.h"
#include "app/shell/camera_guard.h"
#include "core/providers/app_container.h"
#include "features/auth/domain/app_permission.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/settings/presentation/settings_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {

// The engine's container lives in a child object of the engine, so that it goes with it.
class ContainerHolder : public QObject {
public:
    ContainerHolder(std::shared_ptr<AppContainer> container, QObject* parent)
        : QObject(parent)
        , container(std::move(container)) {
        setObjectName(QStringLiteral("vantoroAppContainer"));
    }
    std::shared_ptr<AppContainer> container;
};

AppContext::ExitHandler& exitHandler() {
    static AppContext::ExitHandler handler = [](int code) { QCoreApplication::exit(code); };
    return handler;
}

} // namespace

void setAppContainer(QQmlEngine& engine, std::shared_ptr<AppContainer> container) {
    delete engine.findChild<ContainerHolder*>(QString(), Qt::FindDirectChildrenOnly);
    new ContainerHolder(std::move(container), &engine);
}

std::shared_ptr<AppContainer> appContainerOf(const QQmlEngine* engine) {
    if (!engine) {
        return nullptr;
    }
    const auto* holder = engine->findChild<ContainerHolder*>(QString(), Qt::FindDirectChildrenOnly);
    return holder ? holder->container : nullptr;
}

AppContext::AppContext(std::shared_ptr<AppContainer> container, QObject* parent)
    : QObject(parent)
    , container_(std::move(container)) {
    updateSystemDark();
    qApp->installEventFilter(this);
    if (!container_) {
        return;
    }
    connect(&container_->appRouterProvider(), &AppRouterProvider::routerChanged, this,
            &AppContext::routerChanged);
    connect(&container_->settingsController(), &StateNotifierBase::stateChanged, this, [this] {
        emit settingsChanged();
        emit themeChanged();
    });
    connect(&container_->authController(), &StateNotifierBase::stateChanged, this,
            &AppContext::authChanged);
    announceStartup();
}

void AppContext::announceStartup() {
    // What the start-up has to tell the user (recordings it finished after a crash, ...) is
    // shown once, as the first notice of the window.
}

AppContext::~AppContext() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

AppContext* AppContext::create(QQmlEngine* qmlEngine, QJSEngine*) {
    return new AppContext(appContainerOf(qmlEngine));
}

AppRouter* AppContext::router() const {
    return container_ ? container_->appRouterProvider().router() : nullptr;
}

AppNotices* AppContext::notices() const {
    return container_ ? &container_->appNotices() : nullptr;
}

QString AppContext::applicationName() const {
    return container_ ? container_->settingsController().state().applicationName
                      : QStringLiteral("Vantoro");
}

bool AppContext::darkTheme() const {
    const auto mode = container_ ? container_->settingsController().state().themeMode
                                 : AppThemeModePreference::system;
    switch (mode) {
    case AppThemeModePreference::light:
        return false;
    case AppThemeModePreference::dark:
        return true;
    case AppThemeModePreference::system:
        break;
    }
    return systemDark_;
}

QString AppContext::userName() const {
    if (!container_) {
        return {};
    }
    const auto& user = container_->authController().state().currentUser;
    return user ? user->username : QString();
}

bool AppContext::has(const QString& permissionName) const {
    const auto permission = appPermissionFromName(permissionName.toStdString());
    return container_ && permission && container_->authController().state().has(*permission);
}

QString AppContext::closeRefusal() const {
    if (container_ && recordingOwnsCamera(*container_)) {
        return QString::fromUtf8(kCloseDuringRecordingMessage);
    }
    return {};
}

void AppContext::exitProgram(int code) {
    endProgram(code);
}

void AppContext::endProgram(int code) {
    exitHandler()(code);
}

void AppContext::setExitHandler(ExitHandler handler) {
    exitHandler() = handler ? std::move(handler) : [](int code) { QCoreApplication::exit(code); };
}

bool AppContext::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        updateSystemDark();
    }
    return QObject::eventFilter(watched, event);
}

void AppContext::updateSystemDark() {
    // Qt 6.4 tells the system's appearance only through its palette: a dark window colour is a
    // dark appearance.
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    if (dark != systemDark_) {
        systemDark_ = dark;
        emit themeChanged();
    }
}
