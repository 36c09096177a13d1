#pragma once

#include "app/notices/app_notices.h"
#include "app/router/app_router.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class QJSEngine;

// Makes the application's container known to the screens of `engine`; set before the root view
// is loaded.
void setAppContainer(QQmlEngine& engine, std::shared_ptr<AppContainer> container);
// The container of the screens of `engine`; null when none was set (the screens then show
// nothing of the application).
std::shared_ptr<AppContainer> appContainerOf(const QQmlEngine* engine);

// What the root view and every screen share: the router, the notices, the theme, the title, the
// signed-in user's rights and the guards that keep a recording's camera open.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppRouter* router READ router NOTIFY routerChanged)
    // The container may arrive after the screens bound to these, so each of them is told when it
    // does.
    Q_PROPERTY(AppNotices* notices READ notices NOTIFY containerChanged)
    Q_PROPERTY(QString applicationName READ applicationName NOTIFY settingsChanged)
    Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY themeChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY authChanged)
    // The application's container, for screens that are handed it rather than finding it.
    Q_PROPERTY(QObject* container READ container NOTIFY containerChanged)

public:
    using ExitHandler = std::function<void(int)>;

    explicit AppContext(std::shared_ptr<AppContainer> container, QObject* parent = nullptr);
    ~AppContext() override;
    static AppContext* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
    // Takes the application's container when it had none yet.
    void attach(std::shared_ptr<AppContainer> container);

    AppRouter* router() const;
    AppNotices* notices() const;
    QString applicationName() const;
    bool darkTheme() const;
    QString userName() const;
    QObject* container() const;

    // Whether the signed-in user holds the permission of this name, at this moment.
    Q_INVOKABLE bool has(const QString& permissionName) const;
    // Why the window may not close now (a recording holds the camera); empty when it may.
    Q_INVOKABLE QString closeRefusal() const;
    // Ends the program with `code` (the sign-in screen's close button).
    Q_INVOKABLE void exitProgram(int code);

    // Ends the program through the exit handler.
    static void endProgram(int code);
    // Tests replace the end of the program.
    static void setExitHandler(ExitHandler handler);

signals:
    void containerChanged();
    void routerChanged();
    void settingsChanged();
    void themeChanged();
    void authChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateSystemDark();
    void announceStartup();

    std::shared_ptr<AppContainer> container_;
    bool systemDark_ = false;
};
