/*
 * Starts the application in the host's window. It checks that both bundled FFmpeg tools are found,
 * hands the preview textures to the window's engine, shows the start-up view and gives the host a
 * way to show notices. The start-up controller's changed signal carries its container to the
 * screens once it is ready. A host notice goes straight to that container's notices, or else waits
 * on the same signal until the container is set. The order of connections matters, since Qt calls
 * slots in the order they were connected.
 */
#include "app/app_entry.h"

#include "app/app_context.h"
#include "app/theme/ripple_guard.h"

#include "core/bootstrap/app_bootstrap.h"
#include "core/bootstrap/bootstrap_controller.h"
#include "core/errors/app_error.h"
#include "core/media/ffmpeg_locator.h"
#include "core/providers/app_container.h"
#include "features/record/presentation/camera_preview_item.h"

#include <vantoro/host_services.h>

#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

#include <cstdio>

void prepareQmlEngine(QQmlEngine& engine) {
    // The style can be set once only, before the first screen; later engines share it.
    if (QQuickStyle::name() != QLatin1String("Material")) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    // Thai marks need a face that has them; Latin text stays in the Latin face.
    QFont font(QStringList{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                           QStringLiteral("Noto Sans Thai"), QStringLiteral("Loma")});
    QGuiApplication::setFont(font);
    // Lets QML modules stored in the resources be found by import.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

bool checkBundledTools(const FfmpegLocator& locator) {
    try {
        // Each lookup throws when its tool is missing; the paths themselves are not kept, only
        // whether both were found.
        locator.ffmpegPath();
        locator.ffprobePath();
        return true;
    } catch (const std::exception& e) {
        // The flush makes the message seen even when the process ends right after.
        std::fprintf(stderr, "Unhandled error: %s\n", qPrintable(errorText(e)));
        std::fflush(stderr);
        return false;
    }
}

void showBootstrap(QQuickView& view, std::shared_ptr<BootstrapEnvironment> environment) {
    prepareQmlEngine(*view.engine());
    // The view owns the controller, so it lives as long as the view and showHostNotice can find it
    // again through findChild.
    auto* controller = new BootstrapController(std::move(environment), &view);
    // Connected before the view is loaded, so that the screens find the container as soon as
    // the root view is made.
    QObject::connect(controller, &BootstrapController::changed, &view, [&view, controller] {
        // changed may fire many times; the container is set only once it is ready and only when
        // the engine does not hold it already.
        if (controller->status() == BootstrapController::Status::Ready &&
            appContainerOf(view.engine()) != controller->container()) {
            setAppContainer(*view.engine(), controller->container());
        }
    });
    RippleGuard::guard(view);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // Given before setSource, so the root view has its controller from its first binding.
    view.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    view.setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/BootstrapView.qml")));
    // Started only once the view is loaded, so every change it signals finds the screens there.
    controller->start();
}

void showHostNotice(QQuickView& view, const QString& text) {
    if (const auto container = appContainerOf(view.engine())) {
        container->appNotices().show(text, AppNotices::kDefaultDuration, AppNotices::Kind::Answer);
        return;
    }
    auto* controller = view.findChild<BootstrapController*>();
    if (!controller) {
        return;
    }
    // Connected after the view's own connection, which hands the container to the screens first.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        controller, &BootstrapController::changed, &view, [&view, text, connection] {
            if (const auto container = appContainerOf(view.engine())) {
                QObject::disconnect(*connection);
                container->appNotices().show(text, AppNotices::kDefaultDuration,
                                             AppNotices::Kind::Answer);
            }
        });
}

int runApplication(vantoro::HostServices& host, const FfmpegLocator& locator,
                   std::shared_ptr<BootstrapEnvironment> environment) {
    if (!checkBundledTools(locator)) {
        return 1;
    }
    // Set before any screen is loaded, so the first camera preview already finds the registry.
    setPreviewTextureRegistry(*host.window->engine(), host.textures);
    // The environment keeps only the host's address: the host must outlive the start-up.
    environment->host = &host;
    showBootstrap(*host.window, std::move(environment));
    // The host may call showNotice after its window is gone; the QPointer then turns the notice
    // into nothing.
    host.showNotice = [view = QPointer<QQuickView>(host.window)](const QString& text) {
        if (view) {
            showHostNotice(*view, text);
        }
    };
    // Returns before the start-up ends; its outcome shows only in the view.
    return 0;
}
