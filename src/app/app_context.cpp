#include "app/app_context.h"
#include "app/theme/app_theme.h"

#include "app/notices/app_notices.h"
#include "app/router/app_router.h"
#include "core/providers/app_container.h"
#include "features/auth/domain/app_permission.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/navigation/presentation/camera_guard.h"
#include "features/settings/presentation/settings_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {

constexpr auto kHolderName = "vantoroAppContainer";

// The engine's container lives in a child object of the engine, so that it goes with it.
class ContainerHolder : public QObject {
public:
    ContainerHolder(std::shared_ptr<AppContainer> container, QObject* parent)
        : QObject(parent)
        , container(std::move(container)) {
        setObjectName(QString::fromLatin1(kHolderName));
    }
    std::shared_ptr<AppContainer> container;
};

AppContext::ExitHandler& exitHandler() {
    static AppContext::ExitHandler handler = [](int code) { QCoreApplication::exit(code); };
    return handler;
}

// The holder has no meta-object of its own, so it is found by name and checked by type.
ContainerHolder* holderOf(const QQmlEngine& engine) {
    return dynamic_cast<ContainerHolder*>(
        engine.findChild<QObject*>(QString::fromLatin1(kHolderName), Qt::FindDirectChildrenOnly));
}

} // namespace

void setAppContainer(QQmlEngine& engine, std::shared_ptr<AppContainer> container) {
    delete holderOf(engine);
    new ContainerHolder(container, &engine);
    // The screens may have reached the shared context before the start-up ended.
    if (auto* context = engine.findChild<AppContext*>(QString(), Qt::FindDirectChildrenOnly)) {
        context->attach(std::move(container));
    }
}

std::shared_ptr<AppContainer> appContainerOf(const QQmlEngine* engine) {
    if (!engine) {
        return nullptr;
    }
    const ContainerHolder* holder = holderOf(*engine);
    return holder ? holder->container : nullptr;
}

AppContext::AppContext(std::shared_ptr<AppContainer> container, QObject* parent)
    : QObject(parent) {
    updateSystemDark();
    qApp->installEventFilter(this);
    attach(std::move(container));
}

void AppContext::attach(std::shared_ptr<AppContainer> container) {
    if (!container || container_) {
        return;
    }
    container_ = std::move(container);
    connect(&container_->appRouterProvider(), &AppRouterProvider::routerChanged, this,
            &AppContext::routerChanged);
    connect(&container_->settingsController(), &StateNotifierBase::stateChanged, this, [this] {
        emit settingsChanged();
        emit themeChanged();
    });
    connect(&container_->authController(), &StateNotifierBase::stateChanged, this,
            &AppContext::authChanged);
    emit containerChanged();
    announceStartup();
    emit routerChanged();
    emit settingsChanged();
    emit themeChanged();
    emit authChanged();
}

void AppContext::announceStartup() {
    // What the start-up has to tell the user (recordings it finished after a crash, ...) is
    // shown once, as the first notice of the window.
    using namespace std::chrono_literals;
    // A replaced database is told first, and long enough to read the place of the old file.
    const QString databaseNotice = container_->databaseNotice();
    if (!databaseNotice.isEmpty()) {
        container_->appNotices().show(databaseNotice, 20s);
    }
    // What became of interrupted recordings may ask the packer to keep a folder: long enough
    // to read it (a click closes it). It stays through the sign-in, whether typed or
    // remembered, and goes on in the next screen's zone, clear of its controls.
    const QString notice = container_->startupNotice();
    if (!notice.isEmpty()) {
        container_->appNotices().show(notice, 30s);
    }
    // Settings that went back to their defaults concern every recording from now on: the notice
    // stays until it is read (a click closes it) or for half a minute.
    const QString settingsNotice = container_->settingsReadNotice();
    if (!settingsNotice.isEmpty()) {
        container_->appNotices().show(settingsNotice, 30s);
    }
}

QObject* AppContext::container() const {
    return container_.get();
}

AppContext::~AppContext() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

AppContext* AppContext::create(QQmlEngine* qmlEngine, QJSEngine*) {
    auto* context = new AppContext(appContainerOf(qmlEngine));
    // The engine keeps it, so that a container given later still reaches it.
    QQmlEngine::setObjectOwnership(context, QQmlEngine::CppOwnership);
    context->setParent(qmlEngine);
    return context;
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
    const bool dark = AppTheme::systemAppearanceIsDark();
    if (dark != systemDark_) {
        systemDark_ = dark;
        emit themeChanged();
    }
}
