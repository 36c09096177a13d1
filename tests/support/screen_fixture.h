#pragma once

// A container for screen tests: real preference file, real user list and real SQLite database in
// a temporary folder, a scripted camera, the scale simulator off, and a QML engine that knows the
// container. Screens are loaded into a real QQuickView (offscreen) and found by objectName.

#include "support/fake_camera_service.h"
#include "support/memory_settings_repository.h"
#include "support/test_support.h"

#include "app/app_context.h"
#include "app/app_entry.h"
#include "core/async/launch.h"
#include "core/database/app_database.h"
#include "core/logging/app_logger.h"
#include "core/preferences/json_file_preference_store.h"
#include "core/providers/app_container.h"
#include "features/auth/data/shared_preferences_user_repository.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/record/presentation/camera_session_controller.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <memory>

// The stored accounts, with reading held at a gate the test may close.
class GatedUserRepository : public UserRepository {
public:
    explicit GatedUserRepository(std::shared_ptr<UserRepository> inner)
        : inner_(std::move(inner)) {}

    std::shared_ptr<Gate> gate = std::make_shared<Gate>(Gate::Initially::open);
    int loads = 0;

    QCoro::Task<> initialize() override { return inner_->initialize(); }
    QCoro::Task<QList<UserAccount>> loadUsers() override {
        ++loads;
        co_await gate->wait();
        co_return co_await inner_->loadUsers();
    }
    QCoro::Task<> saveUsers(QList<UserAccount> users) override {
        return inner_->saveUsers(std::move(users));
    }
    QString hashPassword(const QString& password, const QString& salt) const override {
        return inner_->hashPassword(password, salt);
    }
    UserAccount createUser(AppPermissionSet permissions) const override {
        return inner_->createUser(std::move(permissions));
    }

private:
    std::shared_ptr<UserRepository> inner_;
};

class ScreenFixture {
public:
    static constexpr auto kPassword = "secret-77";

    explicit ScreenFixture(AppSettings settings = {}) {
        settings.storageFolder = work.filePath(QStringLiteral("recordings"));
        auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
        store = await(JsonFilePreferenceStore::open(work.filePath(QStringLiteral("prefs.json"))));
        users = std::make_shared<SharedPreferencesUserRepository>(store);
        gatedUsers = std::make_shared<GatedUserRepository>(users);
        database = std::make_shared<AppDatabase>(logger,
                                                 work.filePath(QStringLiteral("db/recordings.db")));
        await(database->initialize());
        settingsRepository = std::make_shared<MemorySettingsRepository>(settings);
        container = std::make_shared<AppContainer>(FixedEntries{
            .appLogger = logger,
            .appDatabase = database,
            .settingsRepository = settingsRepository,
            .initialSettings = settings,
            .userRepository = gatedUsers,
            .preferenceStore = store,
        });
        camera = std::make_shared<FakeCameraService>();
        container->setCameraService(camera);
    }

    // Stores one account with these permissions and the fixture's password.
    void addUser(const QString& name, AppPermissionSet permissions) {
        QList<UserAccount> list = await(users->loadUsers());
        UserAccount account = users->createUser(std::move(permissions));
        account.username = name;
        account.passwordHash =
            users->hashPassword(QString::fromLatin1(kPassword), account.passwordSalt);
        list.append(account);
        await(users->saveUsers(list));
    }

    // Waits for the restore, then signs in.
    void signIn(const QString& name) {
        AuthController& auth = container->authController();
        QTRY_VERIFY(auth.state().initialized);
        QVERIFY(await(auth.signIn(name, QString::fromLatin1(kPassword), SignInMemory::Forget)));
    }

    // Loads a QML file of the application into a view of this size.
    QQuickView& show(const QString& file, QSize size = QSize(1280, 800)) {
        return showSource(QUrl(QStringLiteral("qrc:/Vantoro/App/") + file), size);
    }

    // The same for a part of a screen that is not themed on its own (a settings tab): on a page
    // with the program's theme, as in the window.
    QQuickView& showThemed(const QString& file, QSize size) {
        const QString type = file.chopped(int(qstrlen(".qml")));
        QFile page(work.filePath(type + QStringLiteral("Page.qml")));
        [&] { QVERIFY(page.open(QIODevice::WriteOnly)); }();
        page.write(QStringLiteral("import QtQuick\nimport Vantoro.App\nThemedPane {\n    %1 { "
                                  "anchors.fill: parent }\n}\n")
                       .arg(type)
                       .toUtf8());
        page.close();
        return showSource(QUrl::fromLocalFile(page.fileName()), size);
    }

    QQuickView& showSource(const QUrl& source, QSize size) {
        view = std::make_unique<QQuickView>();
        prepareQmlEngine(*view->engine());
        setAppContainer(*view->engine(), container);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setSource(source);
        view->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(view.get())); }();
        return *view;
    }

    // By objectName, through the object tree and the visual tree (items made by a Repeater
    // have no object parent), popups' contents included.
    QQuickItem* find(const QString& objectName) const {
        return view ? findIn(view->contentItem(), objectName) : nullptr;
    }

    static QQuickItem* findIn(QQuickItem* item, const QString& objectName) {
        if (!item) {
            return nullptr;
        }
        if (item->objectName() == objectName) {
            return item;
        }
        if (auto* found = item->findChild<QQuickItem*>(objectName)) {
            return found;
        }
        for (QQuickItem* child : item->childItems()) {
            if (auto* found = findIn(child, objectName)) {
                return found;
            }
        }
        return nullptr;
    }

    // A property of an item found by objectName; invalid when there is no such item.
    QVariant valueOf(const QString& objectName, const char* property) const {
        QObject* item = find(objectName);
        return item ? item->property(property) : QVariant();
    }
    QString textOf(const QString& objectName) const {
        return valueOf(objectName, "text").toString();
    }

    QTemporaryDir work;
    std::shared_ptr<JsonFilePreferenceStore> store;
    std::shared_ptr<SharedPreferencesUserRepository> users;
    // What the application reads the accounts through.
    std::shared_ptr<GatedUserRepository> gatedUsers;
    std::shared_ptr<AppDatabase> database;
    std::shared_ptr<MemorySettingsRepository> settingsRepository;
    std::shared_ptr<AppContainer> container;
    std::shared_ptr<FakeCameraService> camera;
    std::unique_ptr<QQuickView> view;
};

// Fails the running test function on any QML warning (errors in bindings, type errors, binding
// loops); harmless platform warnings pass.
inline void failOnQmlWarnings() {
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("qrc:|\\.qml:|Binding loop|TypeError|ReferenceError")));
}

// Types ASCII text into the window's focused item, one key at a time.
inline void typeText(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(window, char(c.toLatin1()));
    }
}
