#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include <memory>

class AppContainer;

// A screen's model that works with the application's container. It takes the first container it
// is given (by a test, or by a screen that hands it over) or else, when its component is
// complete, the one of its QML engine, and binds to it once. A model that finds none stays
// unbound and shows nothing of the application.
class ContainerBoundModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit ContainerBoundModel(QObject* parent = nullptr);
    ~ContainerBoundModel() override;

    // The container to work with in place of the engine's.
    void attach(std::shared_ptr<AppContainer> container);

    // What a screen hands over, kept as given; only an AppContainer is bound.
    QObject* container() const { return handedOver_; }
    void setContainer(QObject* container);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void containerChanged();

protected:
    // Called once, with the first container found.
    virtual void bind(AppContainer& container) = 0;

    // The bound container; null until bound. Only this class sets it.
    std::shared_ptr<AppContainer> container_;

private:
    void take(std::shared_ptr<AppContainer> container);

    QPointer<QObject> handedOver_;
};
