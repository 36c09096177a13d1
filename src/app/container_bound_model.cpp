/*
 * Binds a screen's model to the application's container at most once, from whichever source comes
 * first: attach, setContainer, or the QML engine's container at componentComplete. take ignores
 * every later container and every null one.
 */
#include "app/container_bound_model.h"

#include "app/app_context.h"
#include "core/providers/app_container.h"

#include <QQmlEngine>

ContainerBoundModel::ContainerBoundModel(QObject* parent)
    : QObject(parent) {}

ContainerBoundModel::~ContainerBoundModel() = default;

void ContainerBoundModel::attach(std::shared_ptr<AppContainer> container) {
    take(std::move(container));
}

void ContainerBoundModel::setContainer(QObject* container) {
    // The same object again sends no signal and binds nothing a second time.
    if (handedOver_ == container) {
        return;
    }
    handedOver_ = container;
    if (auto* app = qobject_cast<AppContainer*>(container)) {
        // The screens hand over the container their engine holds, which outlives them: the
        // model does not share in its ownership.
        take(std::shared_ptr<AppContainer>(std::shared_ptr<AppContainer>(), app));
    }
    emit containerChanged();
}

void ContainerBoundModel::componentComplete() {
    // A container attached or handed over before completion wins over the engine's.
    if (!container_) {
        take(appContainerOf(qmlEngine(this)));
    }
}

void ContainerBoundModel::take(std::shared_ptr<AppContainer> container) {
    if (container_ || !container) {
        return;
    }
    container_ = std::move(container);
    bind(*container_);
}
