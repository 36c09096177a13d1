/*
 * Qt Test suite that drives the settings and users screens through their models and through real
 * QML views, with a local HTTP server standing in for the update source. Before every test
 * function, init() builds a fresh screen fixture, HTTP server, temporary download folder and
 * recording opener. It then points a new update service at the server and publishes a manifest
 * whose version equals the application's 1.0.0, so a check nobody overrides finds the program up
 * to date. The helpers write the stored user list, read it back and build models that have
 * finished loading or checking. Coroutine results are awaited so that each step finishes before
 * the next one is checked.
 */
#include "support/local_http_server.h"
#include "support/screen_fixture.h"

#include "app/notices/app_notices.h"
#include "app/router/app_router.h"
#include "app/router/route_table.h"
#include "features/navigation/presentation/camera_guard.h"
#include "features/record/presentation/recording_controller.h"
#include "features/settings/data/shared_preferences_settings_repository.h"
#include "features/settings/presentation/general_settings_tab_model.h"
#include "features/settings/presentation/settings_controller.h"
#include "features/settings/presentation/settings_tabs.h"
#include "features/update/data/update_service.h"
#include "features/users/presentation/users_screen_model.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QtTest>

#include <chrono>
#include <memory>

namespace {

// Text that precedes a permission label in every refusal, both in the tab list and in the refused
// view. Tests compare refusals as this prefix joined directly to the label, so the trailing blank
// is part of the expected text.
const QString kRefusalPrefix = QStringLiteral("คุณไม่มีสิทธิ์ ");

// Hands installers to nobody; can be told to fail like a refused `open`.
class RecordingOpener : public InstallerOpener {
public:
    // The path is recorded before any throw, so a refused open still counts.
    // downloadVerifiesThenOpens relies on this: the list grows from 1 to 2 on the refused install,
    // and stays at 2 when the installer file is missing.
    QCoro::Task<> open(QString installerPath) override {
        opened.append(installerPath);
        if (!failure.isEmpty()) {
            throw AppError(failure);
        }
        co_return;
    }
    // Every path handed to open, in call order; tests compare its size or its exact contents.
    QStringList opened;
    // Empty means open succeeds. Any other text is thrown as the AppError message, which the
    // general tab then shows verbatim as its update error.
    QString failure;
};

// Parses a permission list written the way test rows write it. A lone "*" yields every permission.
// Anything else is split on commas, each piece is trimmed, and names that appPermissionFromName
// does not recognise are dropped silently. An empty string yields an empty set, which is how
// entries such as "amy=" get no rights. For example, "settingsView, settingsGeneral" gives a
// two-element set.
AppPermissionSet permissionsFrom(const QString& names) {
    AppPermissionSet set;
    if (names == QLatin1String("*")) {
        return allAppPermissions();
    }
    // SkipEmptyParts keeps ",," or a trailing comma from producing empty names. A blank-only piece
    // still reaches the lookup, gets trimmed to empty and is ignored like any other unknown name.
    for (const QString& name : names.split(u',', Qt::SkipEmptyParts)) {
        if (const auto permission = appPermissionFromName(name.trimmed().toStdString())) {
            set.insert(*permission);
        }
    }
    return set;
}

// Keeps the list's order, so comparisons against it also check how the store and the model sort
// accounts.
QStringList namesOf(const QList<UserAccount>& users) {
    QStringList names;
    for (const UserAccount& account : users) {
        names.append(account.username);
    }
    return names;
}

// Exact, case-sensitive match, so "Admin" and "admin" are different accounts. The pointer points
// into the given list. Callers that hold it past the full expression keep the list in a named
// variable, as with stored before accountNamed.
const UserAccount* accountNamed(const QList<UserAccount>& users, const QString& name) {
    for (const UserAccount& account : users) {
        if (account.username == name) {
            return &account;
        }
    }
    return nullptr;
}

// Builds a two-line CSV: a header with the Linux columns, then one data row. Only the notes field
// is quoted, so its commas stay inside one field. For example, manifest("1.2.0", "", "AB") gives
// the row 1.2.0,,AB,"" which is a newer version with no address.
QString manifest(const QString& version, const QString& url, const QString& sha256,
                 const QString& notes = {}) {
    return QStringLiteral("latest_version_linux,download_url_linux,sha256_linux,release_notes\n"
                          "%1,%2,%3,\"%4\"\n")
        .arg(version, url, sha256, notes);
}

// Clicks the centre of the item, mapped from its own coordinates into scene coordinates, then to
// integer window pixels. A null item is reported as a test failure before anything is
// dereferenced.
void click(QQuickWindow* window, QQuickItem* item) {
    QVERIFY(item);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

// Qt Test runs each private slot as a test function, calling init before and cleanup after it. A
// slot ending in _data supplies the rows that the slot of the same name reads with QFETCH.
class TestSettingsScreen : public QObject {
    Q_OBJECT

private:
    // The only member built once with the test object rather than per test function in init.
    IsolatedHome home_;
    // Rebuilt in init. Its container owns the services the models attach to, the user repository
    // behind storeUsers and the notice queue read by notice().
    std::unique_ptr<ScreenFixture> fx_;
    // Serves the manifest and the installers. Each path's response can be replaced mid-test, and
    // it counts requests per path.
    std::unique_ptr<LocalHttpServer> server_;
    // Temporary folder whose subfolder becomes the update service's download directory. Tests list
    // that subfolder to prove no partial or cancelled file is left behind.
    std::unique_ptr<QTemporaryDir> downloads_;
    // Shared with each update service built by useUpdateServer, so the test sees every open call
    // even after models are destroyed.
    std::shared_ptr<RecordingOpener> opener_;

    // The stored list: each entry "name=permission,permission" ("*" for all 22).
    void storeUsers(const QStringList& entries) {
        // Each entry's name is the text before the first '=' and its permissions are everything
        // after it, so an entry without '=' gets no rights. createUser supplies the salt, and
        // every account gets ScreenFixture::kPassword hashed with its own salt. The list is saved
        // in one call, in the order given, and replaces whatever was stored.
        QList<UserAccount> list;
        for (const QString& entry : entries) {
            const QString name = entry.section(u'=', 0, 0);
            UserAccount account = fx_->users->createUser(permissionsFrom(entry.section(u'=', 1)));
            account.username = name;
            account.passwordHash = fx_->users->hashPassword(
                QString::fromLatin1(ScreenFixture::kPassword), account.passwordSalt);
            list.append(account);
        }
        await(fx_->users->saveUsers(list));
    }

    // Reads the list straight from the repository, bypassing any model, so it shows what was
    // actually written.
    QList<UserAccount> storedUsers() { return await(fx_->users->loadUsers()); }

    // Attaching starts the load. The wait sits in a lambda because QTRY_VERIFY returns from the
    // enclosing function on failure, and a plain return is not valid in a function that returns a
    // unique_ptr. On timeout the test is marked failed and the model is still returned.
    std::unique_ptr<UsersScreenModel> usersModel() {
        auto model = std::make_unique<UsersScreenModel>();
        model->attach(fx_->container);
        [&] { QTRY_VERIFY(!model->loading()); }();
        return model;
    }

    // Text of the notice currently held by the container's notice queue. It is empty when a step
    // raised none, as with the blank-name row of userRules.
    QString notice() const { return fx_->container->appNotices().text(); }

    // Replaces the container's update service, so fx_ and server_ must already exist. The version
    // lambda copies its argument, so the service always reports the version given here. Downloads
    // go into a subfolder of downloads_, installs go through opener_, and plain HTTP to the
    // loopback server is set to Allowed. The 30-second stall limit is long enough that held
    // downloads only end by release or cancel. stalledDownloadLetsTheNextViewTry passes 300 ms
    // instead.
    void useUpdateServer(const QString& version = QStringLiteral("1.0.0"),
                         std::chrono::milliseconds stallLimit = std::chrono::seconds(30)) {
        UpdateServiceOptions options;
        options.stallLimit = stallLimit;
        options.manifestUrl = server_->url(QStringLiteral("/manifest.csv"));
        options.platform = UpdatePlatform::Linux;
        options.applicationVersion = [version] { return version; };
        options.downloadDirectory = downloads_->filePath(QStringLiteral("VantoroUpdates"));
        options.opener = opener_;
        options.plainHttpLoopback = PlainHttpLoopback::Allowed;
        fx_->container->setUpdateService(std::make_shared<UpdateService>(std::move(options)));
    }

    // Replaces the manifest response with a 200 carrying the given text. Each later check reads
    // this text, so a test can change what the next check sees.
    void publish(const QString& text) {
        server_->setResponse(QStringLiteral("/manifest.csv"), {200, text.toUtf8(), {}, true, {}});
    }

    // Serves the installer bytes at a path ending in "-<version>.deb", for example "-1.2.0.deb",
    // and returns the full URL to put in the manifest.
    QString offerInstaller(const QByteArray& bytes, const QString& version) {
        const QString path = QStringLiteral("/Vantoro-%1.deb").arg(version);
        server_->setResponse(path, {200, bytes, {}, true, {}});
        return server_->url(path);
    }

    // Attaching starts an update check: updateCheckOutcomes sees exactly one manifest request
    // after this call. The wait is in a lambda for the same reason as in usersModel, and it
    // returns once checkingUpdate is false, whether the check succeeded or failed.
    std::unique_ptr<GeneralSettingsTabModel> generalModel() {
        auto model = std::make_unique<GeneralSettingsTabModel>();
        model->attach(fx_->container);
        [&] { QTRY_VERIFY(!model->checkingUpdate()); }();
        return model;
    }

private slots:
    void init() {
        // Order matters. useUpdateServer writes into fx_'s container and asks server_ for a URL,
        // so both are built first. The previous test's objects are destroyed as these assignments
        // replace them.
        fx_ = std::make_unique<ScreenFixture>();
        server_ = std::make_unique<LocalHttpServer>();
        downloads_ = std::make_unique<QTemporaryDir>();
        opener_ = std::make_shared<RecordingOpener>();
        useUpdateServer();
        // Version 1.0.0 with no address or digest: by default a check reports the program up to
        // date and offers nothing to download.
        publish(manifest(QStringLiteral("1.0.0"), QString(), QString()));
    }
    void cleanup() {
        // The fixture, whose container holds the update service aimed at the server, is torn down
        // before the server. downloads_ and opener_ stay until the next init replaces them.
        fx_.reset();
        server_.reset();
    }

    void tabsAreGatedByTheirRights_data() {
        // The allowed column is a six-character mask, one character per tab in display order,
        // where '1' means allowed. For example, "settingsView" alone gives 000001: only the users
        // tab, which needs no right. The compression-and-deletion row allows tabs 3 and 4 without
        // settingsView, so those tabs depend only on their own rights.
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("allowed");

        QTest::newRow("all rights") << "*"
                                    << "111111";
        QTest::newRow("settings view only: users tab stays") << "settingsView"
                                                             << "000001";
        QTest::newRow("general only") << "settingsView,settingsGeneral"
                                      << "100001";
        QTest::newRow("camera and scale") << "settingsView,settingsCamera,settingsScale"
                                          << "011001";
        QTest::newRow("compression and deletion") << "settingsCompression,settingsAutoDelete"
                                                  << "000111";
    }
    void tabsAreGatedByTheirRights() {
        QFETCH(QString, permissions);
        QFETCH(QString, allowed);
        // The signed-in state is built directly, not loaded from the store. The user is "u", with
        // empty salt and hash and the row's rights.
        AuthState auth{.initialized = true,
                       .currentUser =
                           UserAccount{QStringLiteral("u"), {}, {}, permissionsFrom(permissions)}};
        const auto tabs = settingsTabs(auth);
        QCOMPARE(int(tabs.size()), 6);
        const QStringList labels{QStringLiteral("ทั่วไป"),      QStringLiteral("กล้องและวีดีโอ"),
                                 QStringLiteral("เครื่องชั่ง"),   QStringLiteral("บีบอัดคลิป"),
                                 QStringLiteral("ลบวีดีโอคลิป"), QStringLiteral("ผู้ใช้")};
        // For each of the six tabs, the label must match and allowed must match the mask. A tab
        // bound to a permission must also have a refusal equal to the prefix plus that
        // permission's label.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(tabs[i].label, labels[i]);
            QCOMPARE(tabs[i].allowed, allowed[i] == u'1');
            if (tabs[i].permission) {
                QCOMPARE(tabs[i].refusal, kRefusalPrefix + appPermissionLabel(*tabs[i].permission));
            }
        }
        // The general tab's refusal is pinned to literal text as well, so a change in that
        // permission's label shows up here.
        QCOMPARE(tabs[0].refusal, kRefusalPrefix + QStringLiteral("แก้ไขตั้งค่าทั่วไปและอัปเดตโปรแกรม"));
        // The users tab carries no permission and is embedded, which is why every mask row ends in
        // 1.
        QVERIFY(!tabs[5].permission);
        QVERIFY(tabs[5].embedded);
    }

    void screensAreMounted() {
        // Locations resolve to QML files through the route table.
        QCOMPARE(routeForLocation(QStringLiteral("/settings"))->screen,
                 QStringLiteral("SettingsScreen.qml"));
        QCOMPARE(routeForLocation(QStringLiteral("/users"))->screen,
                 QStringLiteral("UsersScreen.qml"));
        // The users route has no gate, so a user without the management right still reaches the
        // screen. refusedGeneralTabIsNotBuilt shows that such a user gets a profile card there.
        QVERIFY(!routeForLocation(QStringLiteral("/users"))->gate);
    }

    // Below 900 px the list stands above the editor, 180 high.
    void narrowUsersScreenStacks() {
        // Any QML warning raised while the view runs fails this test.
        failOnQmlWarnings();
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        // 860 px wide, below the 900 px breakpoint, with a signed-in admin so the list and editor
        // both appear.
        fx_->show(QStringLiteral("UsersScreen.qml"), QSize(860, 760));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("users.admin"), "visible").toBool());
        auto* list = fx_->find(QStringLiteral("users.list"));
        auto* editor = fx_->find(QStringLiteral("users.editorCard"));
        QTRY_COMPARE(int(list->height()), 180);
        // The editor's top must lie below the list's bottom. One pixel is allowed for rounding of
        // fractional geometry.
        QVERIFY(editor->y() > list->y() + list->height() - 1);
    }

    // Each row starts from a stored list, edits or deletes one account and names the notice and
    // the list stored afterwards; a refusal stores nothing.
    void userRules_data() {
        // Selected is empty for a new account and otherwise names the row to select first.
        // Permissions is a list for permissionsFrom, or "keep" to leave the editor's boxes as
        // loaded. Notice is the exact text expected afterwards. After lists the stored names in
        // order; any "=rights" suffix is stripped before comparing.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("nameField");
        QTest::addColumn<QString>("passwordField");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("after");

        const QStringList base{QStringLiteral("admin=*"), QStringLiteral("kim=recordView")};
        const QString saved = QString::fromUtf8(kUserSavedMessage);
        const QString keep = QStringLiteral("keep");
        // Five characters is refused with the too-short message, while the next row's six is
        // accepted, so six is the minimum for a new account.
        QTest::newRow("new, 5-character password")
            << base << "save"
            << ""
            << "lee"
            << "abcde"
            << "recordView" << QString::fromUtf8(kPasswordTooShortMessage) << base;
        QTest::newRow("new, 6-character password")
            << base << "save"
            << ""
            << "lee"
            << "abcdef"
            << "recordView" << saved << QStringList{"admin", "kim", "lee"};
        // Blanks around the name are trimmed before the duplicate check and before storing.
        QTest::newRow("new, name with blanks around is trimmed")
            << base << "save"
            << ""
            << "  lee  "
            << "abcdef"
            << "" << saved << QStringList{"admin", "kim", "lee"};
        // A name that trims to nothing raises no notice at all and stores nothing, so the expected
        // notice is empty.
        QTest::newRow("new, blank name does nothing") << base << "save"
                                                      << ""
                                                      << "   "
                                                      << "abcdef"
                                                      << ""
                                                      << "" << base;
        // Blanks inside a name are kept: "kim lee" is distinct from "kim".
        QTest::newRow("new, name with a blank inside")
            << base << "save"
            << ""
            << "kim lee"
            << "abcdef"
            << "" << saved << QStringList{"admin", "kim", "kim lee"};
        // The duplicate check ignores case: "Admin" and "KIM" both collide with stored names.
        QTest::newRow("new, case twin of admin")
            << base << "save"
            << ""
            << "Admin"
            << "abcdef"
            << "" << QString::fromUtf8(kDuplicateUsernameMessage) << base;
        QTest::newRow("new, case twin of kim")
            << base << "save"
            << ""
            << "KIM"
            << "abcdef"
            << "" << QString::fromUtf8(kDuplicateUsernameMessage) << base;
        QTest::newRow("new, Thai name")
            << base << "save"
            << ""
            << "สมชาย"
            << "abcdef"
            << "recordView" << saved << QStringList{"admin", "kim", "สมชาย"};
        // Renaming an account to another case of its own name is not a duplicate. The stored order
        // becomes "Kim" before "admin" because names sort by character code, and upper-case
        // letters come first.
        QTest::newRow("rename kim to Kim (own case only)")
            << base << "save"
            << "kim"
            << "Kim"
            << "" << keep << saved << QStringList{"Kim", "admin"};
        QTest::newRow("rename kim onto admin")
            << base << "save"
            << "kim"
            << "ADMIN"
            << "" << keep << QString::fromUtf8(kDuplicateUsernameMessage) << base;
        // Same ordering rule: 'Z' (0x5A) sorts before 'a' (0x61), so "Zed" comes first among four
        // names.
        QTest::newRow("upper case sorts first")
            << QStringList{"admin=*", "amy=", "bob="} << "save"
            << ""
            << "Zed"
            << "abcdef"
            << "" << saved << QStringList{"Zed", "admin", "amy", "bob"};
        // Saving admin with "root" typed still reports success but leaves the name admin; the
        // admin account's name is locked.
        QTest::newRow("admin keeps its name") << base << "save"
                                              << "admin"
                                              << "root"
                                              << "" << keep << saved << base;
        // Admin may drop rights as long as it keeps userManagement, the right the last-manager
        // rules are about.
        QTest::newRow("admin may lose a right") << base << "save"
                                                << "admin"
                                                << "admin"
                                                << ""
                                                << "userManagement,recordView" << saved << base;
        // Taking userManagement from its only holder is refused, and the stored list must come
        // back unchanged.
        QTest::newRow("last manager cannot lose the right")
            << base << "save"
            << "admin"
            << "admin"
            << ""
            << "recordView" << QString::fromUtf8(kLastManagerDemotedMessage) << base;
        // Here admin has only recordView, so pim is the other holder of userManagement and boss
        // may lose it.
        QTest::newRow("a manager may go while another stays")
            << QStringList{"admin=recordView", "boss=userManagement", "pim=userManagement"}
            << "save"
            << "boss"
            << "boss"
            << ""
            << "recordView" << saved << QStringList{"admin", "boss", "pim"};
        // Deleting the account named exactly "admin" is refused. The next row shows "Admin" is an
        // ordinary, deletable account.
        QTest::newRow("delete admin")
            << base << "delete"
            << "admin"
            << ""
            << "" << keep << QString::fromUtf8(kAdminUndeletableMessage) << base;
        QTest::newRow("delete kim")
            << base << "delete"
            << "kim"
            << ""
            << "" << keep << QString::fromUtf8(kUserDeletedMessage) << QStringList{"admin"};
        QTest::newRow("delete Admin, another case")
            << QStringList{"Admin=", "admin=*"} << "delete"
            << "Admin"
            << ""
            << "" << keep << QString::fromUtf8(kUserDeletedMessage) << QStringList{"admin"};
        // Deleting the only userManagement holder is refused. The expected list is written with
        // its rights only to show that suffixes are stripped before names are compared.
        QTest::newRow("delete the last manager")
            << QStringList{"admin=recordView", "boss=userManagement"} << "delete"
            << "boss"
            << ""
            << "" << keep << QString::fromUtf8(kLastManagerDeletedMessage)
            << QStringList{"admin=recordView", "boss=userManagement"};
    }
    void userRules() {
        QFETCH(QStringList, stored);
        QFETCH(QString, action);
        QFETCH(QString, selected);
        QFETCH(QString, nameField);
        QFETCH(QString, passwordField);
        QFETCH(QString, permissions);
        QFETCH(QString, notice);
        QFETCH(QStringList, after);

        // The exact stored list is kept in before, including salts and hashes, for the refusal
        // check at the end.
        storeUsers(stored);
        const QList<UserAccount> before = storedUsers();
        auto model = usersModel();
        // Either opens a blank editor for a new account or selects an existing one. Selecting must
        // switch the editor into edit mode for an existing account.
        if (selected.isEmpty()) {
            model->addNew();
        } else {
            model->select(selected);
            QVERIFY(model->editingExisting());
        }
        if (permissions != QLatin1String("keep")) {
            // Each box is set to whether its permission is in the parsed set, so an empty list
            // clears every box.
            for (AppPermission permission : allAppPermissions()) {
                model->setEditorPermission(appPermissionName(permission),
                                           permissionsFrom(permissions).contains(permission));
            }
        }
        if (action == QLatin1String("save")) {
            await(model->submitEditor(nameField, passwordField));
        } else {
            // The account to delete is taken from the model's own list rather than the store,
            // since remove takes the model's account.
            const UserAccount* account = accountNamed(model->users(), selected);
            QVERIFY(account);
            await(model->remove(*account));
        }
        // Exact comparison: a row expecting an empty notice proves no notice was raised.
        QCOMPARE(this->notice(), notice);
        const QList<UserAccount> now = storedUsers();
        QStringList afterNames;
        for (const QString& entry : after) {
            afterNames.append(entry.section(u'=', 0, 0));
        }
        // Both the store and the model's list must show the same names in the same order, so the
        // model reloads or updates after each change.
        QCOMPARE(namesOf(now), afterNames);
        QCOMPARE(namesOf(model->users()), afterNames);
        // For refusals, whole accounts are compared, including salts, hashes and permissions, so
        // even a partial write would fail the test.
        if (notice != QString::fromUtf8(kUserSavedMessage) &&
            notice != QString::fromUtf8(kUserDeletedMessage)) {
            // A refusal stores nothing, not even a part.
            QCOMPARE(now, before);
        }
    }

    void passwordOfAnExistingAccount() {
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=recordView")});
        auto model = usersModel();
        model->select(QStringLiteral("kim"));
        // A copy is taken before anything is saved, because the later reads return new lists.
        const UserAccount old = *accountNamed(storedUsers(), QStringLiteral("kim"));

        // An empty password field keeps the stored salt and hash unchanged.
        await(model->submitEditor(QStringLiteral("kim"), QString()));
        UserAccount kept = *accountNamed(storedUsers(), QStringLiteral("kim"));
        QCOMPARE(kept.passwordSalt, old.passwordSalt);
        QCOMPARE(kept.passwordHash, old.passwordHash);

        // A one-character password is accepted for an existing account, unlike the six-character
        // minimum shown for new ones. It gets a fresh salt, the hash is rebuilt from it, and the
        // permissions stay as they were because the editor's boxes were not touched.
        await(model->submitEditor(QStringLiteral("kim"), QStringLiteral("x")));
        UserAccount changed = *accountNamed(storedUsers(), QStringLiteral("kim"));
        QVERIFY(changed.passwordSalt != old.passwordSalt);
        QCOMPARE(changed.passwordHash,
                 fx_->users->hashPassword(QStringLiteral("x"), changed.passwordSalt));
        QCOMPARE(changed.permissions, old.permissions);
    }

    void editorFollowsTheSelection() {
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=recordView,syncView")});
        auto model = usersModel();
        // After loading, the first stored account is selected, and admin's name field is locked.
        QCOMPARE(model->selectedUsername(), QStringLiteral("admin"));
        QVERIFY(model->editorNameLocked());
        model->select(QStringLiteral("kim"));
        QCOMPARE(model->editorPermissions(),
                 (QStringList{QStringLiteral("recordView"), QStringLiteral("syncView")}));
        const int generation = model->editorGeneration();
        model->setEditorPermission(QStringLiteral("userManagement"), true);
        // A newly ticked permission is appended at the end of the editor's list.
        QCOMPARE(model->editorPermissions().last(), QStringLiteral("userManagement"));
        // Saving without a new name keeps the editor as it is.
        await(model->submitEditor(QStringLiteral("kim"), QString()));
        // The editor generation, which counts editor resets, is unchanged after a save that keeps
        // the name.
        QCOMPARE(model->editorGeneration(), generation);
        // A new-account editor starts with no permissions ticked.
        model->addNew();
        QVERIFY(!model->editingExisting());
        QVERIFY(model->editorPermissions().isEmpty());
        // Deleting the last other account selects the first left.
        model->select(QStringLiteral("kim"));
        await(model->remove(*accountNamed(model->users(), QStringLiteral("kim"))));
        QCOMPARE(model->selectedUsername(), QStringLiteral("admin"));
    }

    // An edit of the signed-in account takes effect at once.
    void savedOwnAccountIsTakenOver() {
        // Both accounts hold every right, so after kim loses userManagement, admin still holds it
        // and the last-manager rule does not apply.
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=*")});
        fx_->signIn(QStringLiteral("kim"));
        auto model = usersModel();
        model->select(QStringLiteral("kim"));
        model->setEditorPermission(QStringLiteral("userManagement"), false);
        await(model->submitEditor(QStringLiteral("kim"), QString()));
        // The signed-in state reflects the saved rights immediately, and the model's management
        // flag follows it.
        QVERIFY(!fx_->container->authController().state().has(AppPermission::userManagement));
        QVERIFY(!model->canManage());
    }

    // Regression: signing out from the users screen closes the camera like the frame's logout.
    void signOutClosesTheCamera() {
        // kim holds only settingsView, which is why the profile shows one permission and
        // management is denied.
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=settingsView")});
        fx_->signIn(QStringLiteral("kim"));
        auto& session = fx_->container->cameraSessionController();
        // The camera session must finish loading before activate, or activation could race the
        // initial load.
        QTRY_VERIFY(!session.state().isLoading());
        await(session.activate());
        QVERIFY(session.state().isActive());
        auto model = usersModel();
        QVERIFY(!model->canManage());
        QCOMPARE(model->profileName(), QStringLiteral("kim"));
        QCOMPARE(model->profilePermissionCount(), 1);
        await(model->signOutClosingCamera());
        QVERIFY(!session.state().isActive());
        QVERIFY(!fx_->container->authController().state().currentUser);
        // Sign-out closes the camera, clears the current user, and the router then moves to the
        // login location.
        QTRY_COMPARE(fx_->container->appRouterProvider().router()->location(),
                     QStringLiteral("/login"));
    }

    // A recording keeps its camera: signing out from the users screen is refused then.
    void signOutWaitsForTheRecording() {
        // Same account and camera setup as signOutClosesTheCamera, but a recording is started
        // first.
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=settingsView")});
        fx_->signIn(QStringLiteral("kim"));
        auto& session = fx_->container->cameraSessionController();
        QTRY_VERIFY(!session.state().isLoading());
        auto& recording = fx_->container->recordingController();
        // The three values are the recording's code, an empty second field and a false flag, as
        // startRecording's argument takes them.
        await(recording.startRecording({QStringLiteral("TH0001234567"), QString(), false}));
        QCOMPARE(recording.state().status, RecordingStatus::recording);
        auto model = usersModel();
        await(model->signOutClosingCamera());
        // The refusal leaves everything in place: the session stays active, the camera is never
        // disposed, the user stays signed in, and a notice explains why.
        QVERIFY(session.state().isActive());
        QCOMPARE(fx_->camera->count(QStringLiteral("dispose")), 0);
        QVERIFY(fx_->container->authController().state().currentUser);
        QCOMPARE(notice(), QString::fromUtf8(kLogoutDuringRecordingMessage));
    }

    void loadFailureOffersARetry() {
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        // Unparsable JSON written under the users key makes the next load fail.
        await(fx_->store->writeText(QString::fromLatin1(kUsersKey), QStringLiteral("{broken")));
        // Built by hand rather than through usersModel, because that helper waits for loading to
        // end, and after a failed load the model keeps loading set to true alongside the error.
        UsersScreenModel model;
        model.attach(fx_->container);
        QTRY_VERIFY(!model.loadError().isEmpty());
        QVERIFY(model.loading());
        // A readable list is stored again before reload, so the retry succeeds and clears both the
        // error and the loading flag.
        storeUsers({QStringLiteral("admin=*")});
        model.reload();
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.loadError(), QString());
        QCOMPARE(namesOf(model.users()), QStringList{QStringLiteral("admin")});
    }

    void downloadProgressLabels_data() {
        // mb is 2^20 bytes. Half of ten gives 50% with sizes to one decimal. A total of 0 drops
        // the percentage and shows only the received size, so 1.5 MB. Receiving 12 of an announced
        // 10 caps the percentage at 100% while the sizes stay as measured. When not downloading,
        // the given status is returned as it is, or an empty string when there is none.
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        const qint64 mb = 1048576;
        QTest::newRow("half of ten") << true << 5 * mb << 10 * mb << QString()
                                     << QStringLiteral("กำลังดาวน์โหลด 50% (5.0 / 10.0 MB)");
        QTest::newRow("no length") << true << mb * 3 / 2 << qint64(0) << QString()
                                   << QStringLiteral("กำลังดาวน์โหลด 1.5 MB");
        QTest::newRow("more than announced")
            << true << 12 * mb << 10 * mb << QString()
            << QStringLiteral("กำลังดาวน์โหลด 100% (12.0 / 10.0 MB)");
        QTest::newRow("done") << false << 10 * mb << 10 * mb
                              << QString::fromUtf8(kDownloadVerifiedText)
                              << QString::fromUtf8(kDownloadVerifiedText);
        QTest::newRow("nothing") << false << qint64(0) << qint64(0) << QString() << QString();
    }
    void downloadProgressLabels() {
        QFETCH(bool, downloading);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        // An empty status column stands for no status, passed as nullopt.
        QCOMPARE(
            downloadProgressLabel(downloading, received, total,
                                  status.isEmpty() ? std::nullopt : std::optional<QString>(status)),
            expected);
    }

    void releaseNotes_data() {
        // Items are split on commas and line breaks, trimmed, stripped of empty ones and joined
        // with single newlines. CR LF counts as one break. ", ,," therefore gives an empty string,
        // not blank lines.
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three items, one empty") << "a, ,b,,c"
                                                << "a\nb\nc";
        QTest::newRow("only commas and blanks") << ", ,,"
                                                << "";
        QTest::newRow("CR LF inside an item") << "one\r\ntwo, three"
                                              << "one\ntwo\nthree";
    }
    void releaseNotes() {
        QFETCH(QString, notes);
        QFETCH(QString, expected);
        QCOMPARE(formattedReleaseNotes(notes), expected);
    }

    void updateCheckOutcomes_data() {
        // The application reports 1.0.0. An equal version is up to date even with an address. A
        // newer version can be downloaded only when an address is given, and an empty digest does
        // not block the offer; downloadWithoutDigestFails shows it is refused at download time. A
        // manifest with no data row gives an error prefixed with its exception type and no result.
        QTest::addColumn<QString>("manifestText");
        QTest::addColumn<bool>("upToDate");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("canDownload");
        QTest::addColumn<QString>("error");
        QTest::newRow("same version") << manifest("1.0.0", "https://x.test/a.deb", "AB") << true
                                      << "เป็นเวอร์ชันล่าสุด" << false << "";
        QTest::newRow("newer without address")
            << manifest("1.2.0", "", "AB") << false << "มีเวอร์ชันใหม่ 1.2.0" << false << "";
        QTest::newRow("newer with address") << manifest("1.2.0", "https://x.test/a.deb", "")
                                            << false << "มีเวอร์ชันใหม่ 1.2.0" << true << "";
        QTest::newRow("empty manifest")
            << "\n\n"
            << false << "" << false << "FormatException: ไม่พบข้อมูลเวอร์ชัน";
    }
    void updateCheckOutcomes() {
        QFETCH(QString, manifestText);
        QFETCH(bool, upToDate);
        QFETCH(QString, status);
        QFETCH(bool, canDownload);
        QFETCH(QString, error);
        // Published before the model attaches, because attaching runs the only check.
        publish(manifestText);
        auto model = generalModel();
        // Exactly one manifest request per attach: no retry or second check.
        QCOMPARE(server_->requestCount(), 1);
        QCOMPARE(model->updateError(), error);
        // A result and an error are exclusive: a result exists exactly when the error text is
        // empty.
        QCOMPARE(model->hasResult(), error.isEmpty());
        QCOMPARE(model->upToDate(), upToDate);
        QCOMPARE(model->statusText(), status);
        QCOMPARE(model->canDownload(), canDownload);
    }

    void checkFailureShowsTheStatus() {
        // A 503 answer to the manifest. The error text carries the exception type and the status
        // code.
        server_->setResponse(QStringLiteral("/manifest.csv"), {503, "busy", {}, true, {}});
        auto model = generalModel();
        QCOMPARE(model->updateError(), QStringLiteral("HttpException: ตรวจสอบเวอร์ชันไม่สำเร็จ (503)"));
        QVERIFY(!model->hasResult());
    }

    void downloadVerifiesThenOpens() {
        // The digest is the lower-case hex SHA-256 of the exact bytes served, so verification
        // succeeds.
        const QByteArray bytes(300000, 'd');
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        publish(manifest(QStringLiteral("1.2.0"), offerInstaller(bytes, QStringLiteral("1.2.0")),
                         sha, QStringLiteral("fast, ,safe")));
        auto model = generalModel();
        QVERIFY(model->canDownload());
        QCOMPARE(model->releaseNotesText(), QStringLiteral("fast\nsafe"));
        // The download verifies and opens the installer by itself: the opener has one call before
        // runInstall is ever used, and the bar is full at 1.0.
        await(model->runDownload());
        QCOMPARE(model->updateError(), QString());
        QCOMPARE(opener_->opened.size(), 1);
        QVERIFY(model->canInstall());
        QVERIFY(!model->downloadingUpdate());
        QCOMPARE(model->progressLabel(), QString::fromUtf8(kDownloadVerifiedText));
        QCOMPARE(model->progressValue(), 1.0);

        // The opener refuses: the success, the full bar and the install button stay.
        opener_->failure = QStringLiteral("no handler for .deb");
        await(model->runInstall());
        QCOMPARE(model->updateError(), QStringLiteral("no handler for .deb"));
        QVERIFY(model->canInstall());
        QCOMPARE(model->progressLabel(), QString::fromUtf8(kDownloadVerifiedText));

        // The installer was deleted: the button goes.
        QVERIFY(QFile::remove(*model->installerPath()));
        // With the file gone, runInstall reports it missing and hides the install button without
        // calling the opener: the count stays at 2, the first call plus the refused one.
        await(model->runInstall());
        QCOMPARE(model->updateError(), QString::fromUtf8(kInstallerMissingText));
        QVERIFY(!model->canInstall());
        QCOMPARE(opener_->opened.size(), 2);
    }

    void downloadWithoutDigestFails() {
        // An empty digest: the download is refused before anything is opened or shown as progress.
        publish(manifest(QStringLiteral("1.2.0"), offerInstaller("x", QStringLiteral("1.2.0")),
                         QString()));
        auto model = generalModel();
        await(model->runDownload());
        // Only the end of the text is fixed; the prefix in front of the reason is left free.
        QVERIFY(model->updateError().endsWith(
            QStringLiteral("ไม่พบ SHA-256 ในข้อมูลเวอร์ชัน จึงไม่อนุญาตให้ดาวน์โหลด")));
        QVERIFY(!model->showProgress());
        QVERIFY(!model->canInstall());
        QVERIFY(opener_->opened.isEmpty());
    }

    // The download belongs to the run, not to the view that started it: the installer opens when
    // it ends, and the next view shows it ready.
    void tabGoneBeforeTheDownloadEndsStillOpens() {
        // Random-looking content is not needed: a fixed fill byte with its real digest is enough
        // for verification.
        const QByteArray bytes(200000, 'e');
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        publish(
            manifest(QStringLiteral("1.3.0"), offerInstaller(bytes, QStringLiteral("1.3.0")), sha));
        auto model = generalModel();
        // The task is started and the model destroyed at once. The download keeps running in the
        // shared update service and still completes when awaited.
        QCoro::Task<> download = model->runDownload();
        model.reset();
        await(std::move(download));
        // The installer is stored under the download folder with a file name carrying the version
        // and platform. The opener gets its canonical path.
        const QString installer =
            downloads_->filePath(QStringLiteral("VantoroUpdates/Vantoro-1.3.0-linux-x86_64.deb"));
        QCOMPARE(opener_->opened, QStringList{QFileInfo(installer).canonicalFilePath()});
        // A fresh model finds the finished, verified download in the service and offers install
        // without a new download.
        auto next = generalModel();
        QVERIFY(next->canInstall());
        QVERIFY(!next->downloadingUpdate());
        QCOMPARE(next->progressLabel(), QString::fromUtf8(kDownloadVerifiedText));
        QCOMPARE(next->updateError(), QString());
    }

    // Headless: a download started in one view of the tab is shown by the next one, with its
    // progress and its cancel button; a second press starts nothing and tells no state error;
    // the end opens the installer once, whether a view is open then or not.
    void downloadIsSeenAgainAfterLeavingTheTab_data() {
        // One row releases the held download after the new view opens, the other before it.
        QTest::addColumn<bool>("endsWhileAway");
        QTest::newRow("ends in the new view") << false;
        QTest::newRow("ends while no view is open") << true;
    }
    void downloadIsSeenAgainAfterLeavingTheTab() {
        QFETCH(bool, endsWhileAway);
        failOnQmlWarnings();
        const QByteArray bytes(200000, 'h');
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        const QString url = offerInstaller(bytes, QStringLiteral("1.2.0"));
        // The server stops after half the bytes until releaseSilent, so progress holds at 50%. The
        // default 30-second stall limit keeps the download from timing out meanwhile. This
        // replaces the response offerInstaller set for the same path.
        LocalHttpServer::Response held{200, bytes, {}, true, {}};
        held.silentAfterBytes = bytes.size() / 2;
        server_->setResponse(QStringLiteral("/Vantoro-1.2.0.deb"), held);
        publish(manifest(QStringLiteral("1.2.0"), url, sha));
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        QQuickView* view = &fx_->show(QStringLiteral("SettingsScreen.qml"));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("general.download"), "visible").toBool());
        click(view, fx_->find(QStringLiteral("general.download")));
        QTRY_VERIFY(fx_->textOf(QStringLiteral("general.progressLabel"))
                        .startsWith(QStringLiteral("กำลังดาวน์โหลด 50%")));

        // Away to another screen: the settings screen and its tab are gone.
        fx_->view.reset();
        // When the download ends with no view open, the installer is still opened exactly once.
        if (endsWhileAway) {
            server_->releaseSilent();
            QTRY_COMPARE(opener_->opened.size(), 1);
        }
        view = &fx_->show(QStringLiteral("SettingsScreen.qml"));
        QTRY_VERIFY(fx_->find(QStringLiteral("general.progress")));
        // The view's own check has ended, and the offer is shown again beside the download.
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("general.checkUpdate"), "enabled").toBool());
        QCOMPARE(fx_->textOf(QStringLiteral("general.status")), QStringLiteral("มีเวอร์ชันใหม่ 1.2.0"));
        if (!endsWhileAway) {
            QVERIFY(fx_->valueOf(QStringLiteral("general.progress"), "visible").toBool());
            QVERIFY(fx_->textOf(QStringLiteral("general.progressLabel"))
                        .startsWith(QStringLiteral("กำลังดาวน์โหลด 50%")));
            QVERIFY(fx_->valueOf(QStringLiteral("general.cancelDownload"), "visible").toBool());
            QVERIFY(!fx_->valueOf(QStringLiteral("general.download"), "enabled").toBool());
            // A second request goes nowhere: no state error, no second download.
            auto* model = fx_->find(QStringLiteral("settings.content.General"))
                              ->findChild<GeneralSettingsTabModel*>();
            QVERIFY(model);
            model->downloadUpdate();
            // Lets any queued reaction to the second press run before the error label is checked.
            QCoreApplication::processEvents();
            QVERIFY(!fx_->valueOf(QStringLiteral("general.error"), "visible").toBool());
            server_->releaseSilent();
            QTRY_COMPARE(opener_->opened.size(), 1);
        }
        QTRY_COMPARE(fx_->textOf(QStringLiteral("general.progressLabel")),
                     QString::fromUtf8(kDownloadVerifiedText));
        QVERIFY(fx_->valueOf(QStringLiteral("general.progress"), "visible").toBool());
        QCOMPARE(fx_->valueOf(QStringLiteral("general.progress"), "value").toDouble(), 1.0);
        QVERIFY(fx_->valueOf(QStringLiteral("general.install"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.cancelDownload"), "visible").toBool());
        QVERIFY(fx_->valueOf(QStringLiteral("general.download"), "enabled").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.error"), "visible").toBool());
        // Exactly one request ever reached the installer path, across both views and the second
        // press.
        QCOMPARE(server_->requestedPaths().count(QStringLiteral("/Vantoro-1.2.0.deb")), 1);
        QCOMPARE(opener_->opened.size(), 1);
    }

    // Headless: a check that fails takes the earlier offer away with it: its error stands alone,
    // with no "new version" line and no download button under it.
    void failedRecheckReplacesTheOffer() {
        // The digest is 64 characters, the length of a SHA-256 hex string. The address is never
        // fetched here, since only the offer's visibility is checked.
        failOnQmlWarnings();
        publish(manifest(QStringLiteral("9.9.9"), QStringLiteral("https://x.test/a.deb"),
                         QString(64, u'a')));
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        QQuickView& view = fx_->show(QStringLiteral("SettingsScreen.qml"));
        QTRY_COMPARE(fx_->textOf(QStringLiteral("general.status")),
                     QStringLiteral("มีเวอร์ชันใหม่ 9.9.9"));
        QVERIFY(fx_->valueOf(QStringLiteral("general.download"), "visible").toBool());

        // The next check gets a 503: the error must replace the status, latest-version and
        // download items rather than sit beside them.
        server_->setResponse(QStringLiteral("/manifest.csv"), {503, "busy", {}, true, {}});
        click(&view, fx_->find(QStringLiteral("general.checkUpdate")));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("general.error"), "visible").toBool());
        QCOMPARE(fx_->textOf(QStringLiteral("general.error")),
                 QStringLiteral("HttpException: ตรวจสอบเวอร์ชันไม่สำเร็จ (503)"));
        QVERIFY(!fx_->valueOf(QStringLiteral("general.status"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.latestVersion"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.download"), "visible").toBool());

        // A check that answers again brings the offer back and the error goes.
        publish(manifest(QStringLiteral("9.9.9"), QStringLiteral("https://x.test/a.deb"),
                         QString(64, u'a')));
        click(&view, fx_->find(QStringLiteral("general.checkUpdate")));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("general.status"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.error"), "visible").toBool());
        QVERIFY(fx_->valueOf(QStringLiteral("general.download"), "visible").toBool());
    }

    // A server gone silent ends the download with the reason in Thai, and a new view of the tab
    // may try again: it meets the same silence, not a download said to be still running.
    void stalledDownloadLetsTheNextViewTry() {
        // A 300 ms stall limit. The error reports it as 0.3 seconds.
        useUpdateServer(QStringLiteral("1.0.0"), std::chrono::milliseconds(300));
        const QByteArray bytes(200000, 'f');
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        const QString url = offerInstaller(bytes, QStringLiteral("1.2.0"));
        LocalHttpServer::Response silent{200, bytes, {}, true, {}};
        silent.silentAfterBytes = bytes.size() / 2;
        server_->setResponse(QStringLiteral("/Vantoro-1.2.0.deb"), silent);
        publish(manifest(QStringLiteral("1.2.0"), url, sha));

        // Two fresh models in turn. The second must meet the same stall, not a download still
        // marked as running from the first.
        for (int view = 1; view <= 2; ++view) {
            auto stalled = generalModel();
            await(stalled->runDownload());
            QCOMPARE(stalled->updateError(),
                     QStringLiteral("ดาวน์โหลดไม่สำเร็จ: เซิร์ฟเวอร์ไม่ส่งข้อมูลมานาน 0.3 วินาที "
                                    "กรุณาลองใหม่อีกครั้ง"));
            QVERIFY(!stalled->downloadingUpdate());
            QVERIFY(!stalled->showProgress());
            QVERIFY(!stalled->canInstall());
            // No partial download, including hidden temporary files, is left in the download
            // folder after a stall.
            QVERIFY(QDir(downloads_->filePath(QStringLiteral("VantoroUpdates")))
                        .entryList(QDir::Files | QDir::Hidden)
                        .isEmpty());
        }
        QVERIFY(opener_->opened.isEmpty());
    }

    // Headless: the cancel button stops a download that waits on a silent server; the tab says
    // so plainly, keeps no file and offers the download again.
    void cancelButtonStopsTheDownload() {
        // The default 30-second stall limit means only the cancel button ends this download.
        failOnQmlWarnings();
        const QByteArray bytes(200000, 'g');
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        const QString url = offerInstaller(bytes, QStringLiteral("1.2.0"));
        LocalHttpServer::Response silent{200, bytes, {}, true, {}};
        silent.silentAfterBytes = bytes.size() / 2;
        server_->setResponse(QStringLiteral("/Vantoro-1.2.0.deb"), silent);
        publish(manifest(QStringLiteral("1.2.0"), url, sha));
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        QQuickView& view = fx_->show(QStringLiteral("SettingsScreen.qml"));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("general.download"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.cancelDownload"), "visible").toBool());

        click(&view, fx_->find(QStringLiteral("general.download")));
        QTRY_VERIFY(fx_->textOf(QStringLiteral("general.progressLabel"))
                        .startsWith(QStringLiteral("กำลังดาวน์โหลด 50%")));
        QVERIFY(fx_->valueOf(QStringLiteral("general.cancelDownload"), "visible").toBool());
        click(&view, fx_->find(QStringLiteral("general.cancelDownload")));

        // Cancelling shows the plain note, not the error. It hides the progress and the cancel
        // button, re-enables the download button and deletes the partial file.
        QTRY_COMPARE(fx_->textOf(QStringLiteral("general.note")),
                     QStringLiteral("ยกเลิกการดาวน์โหลดแล้ว"));
        QVERIFY(fx_->valueOf(QStringLiteral("general.note"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.error"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.cancelDownload"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("general.progress"), "visible").toBool());
        QVERIFY(fx_->valueOf(QStringLiteral("general.download"), "enabled").toBool());
        QVERIFY(QDir(downloads_->filePath(QStringLiteral("VantoroUpdates")))
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty());
        QVERIFY(opener_->opened.isEmpty());
    }

    // Headless: a build without a manifest address says in grey that updates are not set up, on
    // every visit, and asks nobody; a failure still shows in the error colour.
    void generalTabWithoutAnAddressSaysSoPlainly() {
        failOnQmlWarnings();
        // No manifest address and no opener: the general tab shows the not-set-up note and never
        // contacts the server.
        UpdateServiceOptions options;
        options.applicationVersion = [] { return QStringLiteral("1.0.0"); };
        fx_->container->setUpdateService(std::make_shared<UpdateService>(std::move(options)));
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        QQuickView& view = fx_->show(QStringLiteral("SettingsScreen.qml"));
        const auto checked = [&] {
            QTRY_VERIFY(fx_->find(QStringLiteral("general.checkUpdate")));
            QTRY_VERIFY(fx_->valueOf(QStringLiteral("general.checkUpdate"), "enabled").toBool());
            QTRY_VERIFY(fx_->valueOf(QStringLiteral("general.note"), "visible").toBool());
        };
        checked();
        QCOMPARE(fx_->textOf(QStringLiteral("general.note")),
                 QString::fromUtf8(kUpdateNotSetUpText));
        QVERIFY(!fx_->valueOf(QStringLiteral("general.error"), "visible").toBool());
        // The note must not use the tab's errorColor, which is read from the general content item
        // itself.
        const auto noteColor =
            fx_->valueOf(QStringLiteral("general.note"), "color").value<QColor>();
        const auto errorColor = fx_->find(QStringLiteral("settings.content.General"))
                                    ->property("errorColor")
                                    .value<QColor>();
        QVERIFY(noteColor != errorColor);
        QCOMPARE(server_->requestCount(), 0);

        // Another tab and back: the same plain line, never the error.
        click(&view, fx_->find(QStringLiteral("settings.tab.1")));
        QTRY_VERIFY(!fx_->find(QStringLiteral("settings.content.General")));
        click(&view, fx_->find(QStringLiteral("settings.tab.0")));
        checked();
        QVERIFY(!fx_->valueOf(QStringLiteral("general.error"), "visible").toBool());

        // An error keeps its colour.
        useUpdateServer();
        server_->setResponse(QStringLiteral("/manifest.csv"), {503, "busy", {}, true, {}});
        click(&view, fx_->find(QStringLiteral("general.checkUpdate")));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("general.error"), "visible").toBool());
        QCOMPARE(fx_->valueOf(QStringLiteral("general.error"), "color").value<QColor>(),
                 errorColor);
    }

    void savingTheNames() {
        auto model = generalModel();
        // The shop name is saved on its own, with blanks trimmed from the stored value.
        model->setShopName(QStringLiteral(" Shop A "));
        QTRY_COMPARE(fx_->container->settingsController().state().shopName,
                     QStringLiteral("Shop A"));
        // saveBoth trims the station name as well and raises the general-saved notice.
        await(model->saveBoth(QStringLiteral("ร้าน B"), QStringLiteral(" โต๊ะ 3 ")));
        QCOMPARE(fx_->container->settingsController().state().stationName, QStringLiteral("โต๊ะ 3"));
        QCOMPARE(notice(), QString::fromUtf8(kGeneralSavedText));
        model->setThemeMode(QStringLiteral("dark"));
        QTRY_COMPARE(model->themeMode(), QStringLiteral("dark"));
    }

    // Headless: a user without the general right sees only the refusal, and no check is made.
    void refusedGeneralTabIsNotBuilt() {
        failOnQmlWarnings();
        // kim holds settingsView but not settingsGeneral, so the general tab is refused.
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=settingsView")});
        fx_->signIn(QStringLiteral("kim"));
        fx_->show(QStringLiteral("SettingsScreen.qml"));
        QTRY_VERIFY(fx_->find(QStringLiteral("settings.refused")));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("settings.refused"), "visible").toBool());
        QCOMPARE(fx_->textOf(QStringLiteral("settings.refused")),
                 kRefusalPrefix + QStringLiteral("แก้ไขตั้งค่าทั่วไปและอัปเดตโปรแกรม"));
        // The general content is never built for a refused user, which is why the server count
        // stays 0 and no check is made.
        QVERIFY(!fx_->find(QStringLiteral("settings.content.General")));
        // The users tab: the profile card of a user without the right.
        click(fx_->view.get(), fx_->find(QStringLiteral("settings.tab.5")));
        QTRY_VERIFY(fx_->find(QStringLiteral("users.profile")));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("users.profile"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("settings.refused"), "visible").toBool());
        QCOMPARE(server_->requestCount(), 0);
    }

    void generalTabChecksAndSavesAsTyped() {
        failOnQmlWarnings();
        // Same manifest as init: an up-to-date result with no download offer.
        publish(manifest(QStringLiteral("1.0.0"), QString(), QString()));
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        QQuickView& view = fx_->show(QStringLiteral("SettingsScreen.qml"));
        QTRY_COMPARE(fx_->textOf(QStringLiteral("general.status")),
                     QStringLiteral("เป็นเวอร์ชันล่าสุด"));
        QCOMPARE(server_->requestCount(), 1);
        QVERIFY(!fx_->valueOf(QStringLiteral("general.download"), "visible").toBool());
        // The application's own version is not known here: the line keeps reading.
        QCOMPARE(fx_->textOf(QStringLiteral("general.currentVersion")),
                 QStringLiteral("เวอร์ชันปัจจุบัน: กำลังอ่าน..."));

        auto* shop = fx_->find(QStringLiteral("general.shopName"));
        shop->forceActiveFocus();
        // The field keeps what was typed, blanks included, while the stored shop name is trimmed.
        typeText(&view, QStringLiteral(" My Shop "));
        QCOMPARE(shop->property("text").toString(), QStringLiteral(" My Shop "));
        QTRY_COMPARE(fx_->container->settingsController().state().shopName,
                     QStringLiteral("My Shop"));

        // Another tab and back: a new general tab, a new check.
        click(&view, fx_->find(QStringLiteral("settings.tab.1")));
        QTRY_VERIFY(!fx_->find(QStringLiteral("settings.content.General")));
        click(&view, fx_->find(QStringLiteral("settings.tab.0")));
        QTRY_COMPARE(server_->requestCount(), 2);
    }

    void headerStandsBesideTheTabsFrom980_data() {
        // 980 px of header width is the first width at which the tab bar stands beside the header;
        // 979 stacks it below.
        QTest::addColumn<int>("headerWidth");
        QTest::addColumn<bool>("beside");
        QTest::newRow("979") << 979 << false;
        QTest::newRow("980") << 980 << true;
    }
    void headerStandsBesideTheTabsFrom980() {
        QFETCH(int, headerWidth);
        QFETCH(bool, beside);
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        // The window is made 48 px wider than the header width under test. The test then waits
        // until the header reports exactly that width.
        fx_->show(QStringLiteral("SettingsScreen.qml"), QSize(headerWidth + 48, 760));
        auto* header = fx_->find(QStringLiteral("settings.header"));
        QTRY_COMPARE(int(header->width()), headerWidth);
        auto* tabBar = fx_->find(QStringLiteral("settings.tabBar"));
        // Beside means the tab bar starts right of x 0. Stacked means it starts below y 40.
        QCOMPARE(tabBar->x() > 0, beside);
        QCOMPARE(tabBar->y() > 40, !beside);
    }

    void usersScreenStandaloneAndEmbedded() {
        failOnQmlWarnings();
        // kim with recordView makes the list hold two accounts before lee is added.
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=recordView")});
        fx_->signIn(QStringLiteral("admin"));
        QQuickView& view = fx_->show(QStringLiteral("UsersScreen.qml"));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("users.admin"), "visible").toBool());
        QVERIFY(fx_->valueOf(QStringLiteral("users.signOut"), "visible").toBool());
        // Admin is selected first, so its name field is disabled and its recordView box, like all
        // its boxes, is ticked.
        QCOMPARE(fx_->valueOf(QStringLiteral("users.editor.username"), "enabled").toBool(), false);
        QCOMPARE(
            fx_->valueOf(QStringLiteral("users.editor.permission.recordView"), "checked").toBool(),
            true);

        // A new account through the editor.
        click(&view, fx_->find(QStringLiteral("users.add")));
        QTRY_COMPARE(fx_->textOf(QStringLiteral("users.editor.heading")),
                     QStringLiteral("เพิ่มผู้ใช้ใหม่"));
        fx_->find(QStringLiteral("users.editor.username"))->forceActiveFocus();
        typeText(&view, QStringLiteral("lee"));
        fx_->find(QStringLiteral("users.editor.password"))->forceActiveFocus();
        typeText(&view, QStringLiteral("abcdef"));
        // The new-account editor starts with no boxes ticked, so this click gives lee exactly
        // recordView.
        click(&view, fx_->find(QStringLiteral("users.editor.permission.recordView")));
        click(&view, fx_->find(QStringLiteral("users.editor.save")));
        QTRY_COMPARE(
            namesOf(storedUsers()),
            (QStringList{QStringLiteral("admin"), QStringLiteral("kim"), QStringLiteral("lee")}));
        QCOMPARE(accountNamed(storedUsers(), QStringLiteral("lee"))->permissions,
                 AppPermissionSet{AppPermission::recordView});
        // After a successful save, the editor switches from the add heading to the edit heading
        // for the saved account.
        QTRY_COMPARE(fx_->textOf(QStringLiteral("users.editor.heading")),
                     QStringLiteral("แก้ไขผู้ใช้"));

        // Embedded in the settings: no sign-out button of its own.
        fx_->view.reset();
        fx_->show(QStringLiteral("SettingsScreen.qml"));
        click(fx_->view.get(), fx_->find(QStringLiteral("settings.tab.5")));
        QTRY_VERIFY(fx_->find(QStringLiteral("usersScreen")));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("users.admin"), "visible").toBool());
        QVERIFY(!fx_->valueOf(QStringLiteral("users.signOut"), "visible").toBool());
    }

    // A settings file that cannot be written (its folder is a file, which stops root too): the
    // typed name does not stay, the stored one comes back, and the notice names the file.
    void failedSettingsWriteShowsTheStoredValue() {
        failOnQmlWarnings();
        // A plain file where the settings folder should be, so writing prefs.json beneath it
        // fails.
        const QString blocker = fx_->work.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString settingsFile = blocker + QStringLiteral("/prefs.json");
        auto logger = std::make_shared<AppLogger>(LogOutput::Silent);
        auto repository = std::make_shared<SharedPreferencesSettingsRepository>(
            await(JsonFilePreferenceStore::open(settingsFile)), logger);
        AppSettings stored;
        stored.shopName = QStringLiteral("ร้านเดิม");
        stored.scaleSettings.connectionType = ScaleConnectionType::simulator;
        // A new container is built around that repository, with a stored shop name and the
        // simulator scale type so that the simulated weight field exists. The camera and update
        // service are attached after it, because the old container's are not carried over.
        fx_->container = std::make_shared<AppContainer>(FixedEntries{
            .appLogger = logger,
            .appDatabase = fx_->database,
            .settingsRepository = repository,
            .initialSettings = stored,
            .userRepository = fx_->gatedUsers,
            .preferenceStore = fx_->store,
        });
        fx_->container->setCameraService(fx_->camera);
        useUpdateServer();
        storeUsers({QStringLiteral("admin=*")});
        fx_->signIn(QStringLiteral("admin"));
        QQuickView& view = fx_->show(QStringLiteral("SettingsScreen.qml"));
        auto* shop = fx_->find(QStringLiteral("general.shopName"));
        QTRY_VERIFY(shop);
        QCOMPARE(shop->property("text").toString(), QStringLiteral("ร้านเดิม"));
        shop->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_End);
        typeText(&view, QStringLiteral("X"));
        // The failed save puts the stored name back into the field and leaves the settings state
        // unchanged.
        QTRY_COMPARE(shop->property("text").toString(), QStringLiteral("ร้านเดิม"));
        QCOMPARE(fx_->container->settingsController().state().shopName, QStringLiteral("ร้านเดิม"));
        const QString told = notice();
        // The notice starts with the failure text naming the settings file's full path and ends
        // with the restored-value text.
        QVERIFY2(told.startsWith(QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ: เขียนไฟล์ ") + settingsFile +
                                 QStringLiteral(" ไม่ได้")),
                 qPrintable(told));
        QVERIFY(told.endsWith(QString::fromUtf8(kSettingsRestoredText)));
        QVERIFY(fx_->container->appNotices().shown());

        // The scale tab's typed weight goes back as well.
        click(&view, fx_->find(QStringLiteral("settings.tab.2")));
        auto* weight = fx_->find(QStringLiteral("scaleTab.simulatedWeight"));
        QTRY_VERIFY(weight && weight->isVisible());
        // The field's stored text is read first, so the test does not depend on how the weight is
        // formatted.
        const QString storedWeight = weight->property("text").toString();
        QVERIFY(!storedWeight.isEmpty());
        weight->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_End);
        typeText(&view, QStringLiteral("5"));
        QTRY_COMPARE(weight->property("text").toString(), storedWeight);
        // The stored simulated weight stays 1.0 after the second failed save.
        QCOMPARE(fx_->container->settingsController().state().scaleSettings.simulatedWeight, 1.0);
        // A second failure that reads the same is not queued behind the one on screen.
        QCOMPARE(fx_->container->appNotices().waiting(), 0);
    }

    // A user list that cannot be written: the notice speaks of users and names the file, the
    // editor keeps what was typed, the list stays as stored; once the cause is gone, the same
    // press of save stores it.
    void failedUserWriteKeepsWhatWasTyped() {
        failOnQmlWarnings();
        // Two accounts, so kim's row can be selected and edited.
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=recordView")});
        const QList<UserAccount> before = storedUsers();
        fx_->signIn(QStringLiteral("admin"));
        QQuickView& view = fx_->show(QStringLiteral("UsersScreen.qml"));
        QTRY_VERIFY(fx_->find(QStringLiteral("users.row.kim")));
        click(&view, fx_->find(QStringLiteral("users.row.kim")));
        QTRY_COMPARE(fx_->textOf(QStringLiteral("users.editor.username")), QStringLiteral("kim"));

        // The file's place is taken by a folder: the next write cannot replace it.
        const QString usersFile = fx_->store->filePath();
        QVERIFY(QFile::remove(usersFile));
        QVERIFY(QDir().mkpath(usersFile + QStringLiteral("/blocker")));

        auto* name = fx_->find(QStringLiteral("users.editor.username"));
        name->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_End);
        typeText(&view, QStringLiteral("my"));
        QCOMPARE(name->property("text").toString(), QStringLiteral("kimmy"));
        fx_->find(QStringLiteral("users.editor.password"))->forceActiveFocus();
        typeText(&view, QStringLiteral("new-pass"));
        click(&view, fx_->find(QStringLiteral("users.editor.permission.recordStartStop")));
        QTRY_VERIFY(
            fx_->valueOf(QStringLiteral("users.editor.permission.recordStartStop"), "checked")
                .toBool());
        click(&view, fx_->find(QStringLiteral("users.editor.save")));

        // The notice speaks of users rather than settings, names the users file, and carries the
        // system's "Is a directory" reason.
        QTRY_VERIFY(notice().startsWith(QString::fromUtf8(kUsersNotSavedMessage)));
        const QString told = notice();
        QVERIFY2(told.contains(QStringLiteral("\nเขียนไฟล์ ") + usersFile +
                               QStringLiteral(" ที่เก็บบัญชีผู้ใช้ไม่ได้ (")),
                 qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("การตั้งค่า")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("ตำแหน่งนี้เป็นโฟลเดอร์ ไม่ใช่ไฟล์ (Is a directory)")),
                 qPrintable(told));
        // Nothing typed is lost.
        QCOMPARE(fx_->textOf(QStringLiteral("users.editor.username")), QStringLiteral("kimmy"));
        QCOMPARE(fx_->textOf(QStringLiteral("users.editor.password")), QStringLiteral("new-pass"));
        QVERIFY(fx_->valueOf(QStringLiteral("users.editor.permission.recordStartStop"), "checked")
                    .toBool());
        QVERIFY(fx_->find(QStringLiteral("users.row.kim")));
        QVERIFY(!fx_->find(QStringLiteral("users.row.kimmy")));
        QCOMPARE(storedUsers(), before);

        // With the folder removed, the same save press writes the list: kimmy appears with the new
        // password's hash and the added right.
        QVERIFY(QDir(usersFile).removeRecursively());
        click(&view, fx_->find(QStringLiteral("users.editor.save")));
        QTRY_VERIFY(fx_->find(QStringLiteral("users.row.kimmy")));
        const QList<UserAccount> stored = storedUsers();
        const UserAccount* saved = accountNamed(stored, QStringLiteral("kimmy"));
        QVERIFY(saved);
        QCOMPARE(saved->passwordHash,
                 fx_->users->hashPassword(QStringLiteral("new-pass"), saved->passwordSalt));
        QVERIFY(saved->permissions.contains(AppPermission::recordStartStop));
    }

    void savingTheSignedInAccountStaysPut_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("back");
        // Each row gives where the user starts and the location expected after the save, with the
        // users tab and kim selected in the query.
        QTest::newRow("the settings' users tab")
            << QStringLiteral("/settings") << QStringLiteral("/settings?tab=5&user=kim");
        QTest::newRow("the users route")
            << QStringLiteral("/users") << QStringLiteral("/users?user=kim");
    }

    // Saving the signed-in account takes it over, which makes a new router that starts again at
    // its first screen: the user comes back to where they were, the saved account selected.
    void savingTheSignedInAccountStaysPut() {
        QFETCH(QString, place);
        QFETCH(QString, back);
        // Both accounts hold every right, so kim can manage users and edit their own account.
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=*")});
        fx_->signIn(QStringLiteral("kim"));
        // The whole application view, so the router and its rebuilding are real.
        QQuickView& view = fx_->show(QStringLiteral("KelmoraApp.qml"));
        AppRouterProvider& provider = fx_->container->appRouterProvider();
        QTRY_VERIFY(provider.router()->auth().currentUser);
        provider.router()->go(place);
        if (place == QLatin1String("/settings")) {
            QTRY_VERIFY(fx_->find(QStringLiteral("settings.tab.5")));
            // The tab bar scrolls: the last tab may lie outside the window.
            fx_->find(QStringLiteral("settings.tabBar"))->setProperty("currentIndex", 5);
        }
        QTRY_VERIFY(fx_->find(QStringLiteral("users.row.kim")));
        click(&view, fx_->find(QStringLiteral("users.row.kim")));
        QTRY_COMPARE(fx_->textOf(QStringLiteral("users.editor.username")), QStringLiteral("kim"));
        fx_->find(QStringLiteral("users.editor.password"))->forceActiveFocus();
        typeText(&view, QStringLiteral("new-pass"));
        // A guarded pointer to the current router. It turns null once the old router is destroyed.
        const QPointer<AppRouter> before = provider.router();
        click(&view, fx_->find(QStringLiteral("users.editor.save")));

        // Saving the signed-in account builds a new router, which is placed at the saved location
        // with kim still signed in.
        QTRY_VERIFY(provider.router() != before.data());
        QCOMPARE(provider.router()->location(), back);
        QCOMPARE(provider.router()->auth().currentUser->username, QStringLiteral("kim"));
        QTRY_VERIFY(!before);
        QTRY_VERIFY(fx_->find(QStringLiteral("usersScreen")) &&
                    fx_->find(QStringLiteral("usersScreen"))->isVisible());
        if (place == QLatin1String("/settings")) {
            QCOMPARE(fx_->valueOf(QStringLiteral("settings.tabBar"), "currentIndex").toInt(), 5);
        }
        QTRY_COMPARE(fx_->textOf(QStringLiteral("users.editor.username")), QStringLiteral("kim"));
        QCOMPARE(fx_->textOf(QStringLiteral("users.editor.heading")), QStringLiteral("แก้ไขผู้ใช้"));
        QCOMPARE(notice(), QString::fromUtf8(kUserSavedMessage));
        // The new router did not fall back to its first screen: the record screen is not shown.
        QVERIFY(!fx_->find(QStringLiteral("recordScreen")));
        const QList<UserAccount> stored = storedUsers();
        const UserAccount* saved = accountNamed(stored, QStringLiteral("kim"));
        QVERIFY(saved);
        // The new password was stored with a fresh hash for kim.
        QCOMPARE(saved->passwordHash,
                 fx_->users->hashPassword(QStringLiteral("new-pass"), saved->passwordSalt));
    }

    // Pictures for the documentation, only when VANTORO_SCREENSHOT_DIR names a folder; the theme
    // comes from QT_QUICK_CONTROLS_MATERIAL_THEME (one run per theme).
    void screenshots() {
        const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (folder.isEmpty()) {
            QSKIP("VANTORO_SCREENSHOT_DIR is not set");
        }
        // The theme name is compared in lower case. Anything other than "dark" gives the light
        // theme and file suffix.
        const bool dark = qEnvironmentVariable("QT_QUICK_CONTROLS_MATERIAL_THEME").toLower() ==
                          QLatin1String("dark");
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        await(fx_->container->settingsController().setThemeMode(
            dark ? AppThemeModePreference::dark : AppThemeModePreference::light));
        // A 2 MiB installer with its real digest, so the general tab shows a genuine download
        // offer.
        const QByteArray bytes(2 * 1048576, 's');
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        useUpdateServer(QStringLiteral("1.0.0"));
        publish(manifest(QStringLiteral("1.2.0"), offerInstaller(bytes, QStringLiteral("1.2.0")),
                         sha, QStringLiteral("บันทึกวิดีโอเร็วขึ้น, แก้ไขการเชื่อมต่อเครื่องชั่ง")));
        await(fx_->container->settingsController().setGeneralSettings(
            {.shopName = QStringLiteral("ร้านตัวอย่าง"),
             .stationName = QStringLiteral("Packing-01")}));
        // The third user holds settingsView but not settingsGeneral, which later produces the
        // refused pictures.
        storeUsers({QStringLiteral("admin=*"), QStringLiteral("kim=recordView,recordStartStop"),
                    QStringLiteral("สมชาย=recordView,recordingsView,syncView,settingsView")});
        fx_->signIn(QStringLiteral("admin"));

        QQuickView& view = fx_->show(QStringLiteral("SettingsScreen.qml"), QSize(1280, 800));
        QTRY_COMPARE(fx_->textOf(QStringLiteral("general.status")),
                     QStringLiteral("มีเวอร์ชันใหม่ 1.2.0"));
        // A fixed half-second pause before each grab.
        QTest::qWait(500);
        view.grabWindow().save(QDir(folder).filePath(QStringLiteral("settings-general") + suffix));

        click(&view, fx_->find(QStringLiteral("settings.tab.5")));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("users.admin"), "visible").toBool());
        QTest::qWait(500);
        view.grabWindow().save(QDir(folder).filePath(QStringLiteral("settings-users") + suffix));

        fx_->view.reset();
        QQuickView& users = fx_->show(QStringLiteral("UsersScreen.qml"), QSize(1280, 800));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("users.admin"), "visible").toBool());
        click(&users, fx_->find(QStringLiteral("users.row.kim")));
        QTRY_COMPARE(fx_->textOf(QStringLiteral("users.editor.heading")),
                     QStringLiteral("แก้ไขผู้ใช้"));
        QTest::qWait(500);
        users.grabWindow().save(QDir(folder).filePath(QStringLiteral("users") + suffix));

        fx_->view.reset();
        // Sign out before signing in as the third user.
        await(fx_->container->authController().signOut());
        fx_->signIn(QStringLiteral("สมชาย"));
        QQuickView& refused = fx_->show(QStringLiteral("SettingsScreen.qml"), QSize(1280, 800));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("settings.refused"), "visible").toBool());
        QTest::qWait(500);
        refused.grabWindow().save(
            QDir(folder).filePath(QStringLiteral("settings-refused") + suffix));
        click(&refused, fx_->find(QStringLiteral("settings.tab.5")));
        QTRY_VERIFY(fx_->valueOf(QStringLiteral("users.profile"), "visible").toBool());
        QTest::qWait(500);
        refused.grabWindow().save(QDir(folder).filePath(QStringLiteral("users-profile") + suffix));
    }
};

// Creates the application and runs every test slot. The moc include is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
