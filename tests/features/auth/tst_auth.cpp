/*
 * Exercises the sign-in feature against a real JSON preference file in a temporary folder: the
 * user repository's hashing, loading and saving of accounts, and the auth controller's sign-in,
 * remembered sign-in restore, sign-out and account refresh, plus start-up through the bootstrap.
 * Most tests write the file directly with writeStoreFile, open a store on it, build a repository
 * or controller, then check both the in-memory state and what storeFileOnDisk reads back, which is
 * what the next start would see. Time comes from nowMs_ through the controller's clock lambda, so
 * expiry can be stepped without waiting, and Error-level log entries collect in errorLog_ so a
 * test can count logged failures. init wipes the folder, resets the clock and clears the log
 * before each test, so no test depends on another's leftovers.
 */
#include "core/bootstrap/app_bootstrap.h"
#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/json/json.h"
#include "core/logging/app_logger.h"
#include "core/preferences/json_file_preference_store.h"
#include "core/providers/app_container.h"
#include "features/auth/data/shared_preferences_user_repository.h"
#include "features/auth/presentation/auth_controller.h"

#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUuid>

#include <cerrno>

namespace {

// QString copies of the store keys, for QStringList rows and store calls that take a QString; the
// Json builders below use the narrow keys directly.
const QString kUsers = QString::fromLatin1(kUsersKey);
const QString kName = QString::fromLatin1(kRememberedUsernameKey);
const QString kHash = QString::fromLatin1(kRememberedUserHashKey);
const QString kUntil = QString::fromLatin1(kRememberedUntilKey);
// The one text shown for a refused sign-in; every refused signIn row compares against it, so a
// wrong name and a wrong password read the same.
const QString kRefused = QString::fromUtf8(kSignInRefusedMessage);
// Fixed clock start in milliseconds; expiries are offsets from it, e.g. kStartMs + 1000 lies one
// second ahead and so is still valid at start.
constexpr qint64 kStartMs = 1700000000000;

// The administrator password the build is configured with; tests compare the built-in account's
// hash against this rather than a literal.
QString configuredAdminPassword() {
    return QString::fromUtf8(VANTORO_INITIAL_ADMIN_PASSWORD);
}

// The path is taken by value so the coroutine holds its own copy while suspended; the bootstrap
// test hands this to openPreferenceStore.
QCoro::Task<std::shared_ptr<PreferenceStore>> openStoreAt(QString path) {
    co_return co_await JsonFilePreferenceStore::open(path);
}

// Database opener for the bootstrap that does nothing, so start-up runs without a database.
QCoro::Task<> skipDatabase(std::shared_ptr<AppDatabase>) {
    co_return;
}

// A preference store on a disk that has filled up: it reads what it holds, and every write fails
// as the file system fails it.
class FullDiskPreferenceStore : public PreferenceStore {
public:
    // Wraps a store that is already open; reads pass through to it, so the controller still sees
    // the accounts and keys the file held.
    FullDiskPreferenceStore(std::shared_ptr<PreferenceStore> held, QString path)
        : held_(std::move(held))
        , path_(std::move(path)) {}

    std::optional<QString> readText(const QString& key) const override {
        return held_->readText(key);
    }
    std::optional<qint64> readInteger(const QString& key) const override {
        return held_->readInteger(key);
    }
    bool contains(const QString& key) const override { return held_->contains(key); }
    // Each write returns the failing task; the error surfaces when the task is awaited, not when
    // the call is made.
    QCoro::Task<> writeText(QString, QString) override { return fail(path_); }
    QCoro::Task<> writeInteger(QString, qint64) override { return fail(path_); }
    QCoro::Task<> remove(QString) override { return fail(path_); }
    // keepCopy succeeds with empty text instead of failing.
    QCoro::Task<QString> keepCopy(QString) override { co_return QString(); }

private:
    // The co_return makes this a coroutine, so the throw is caught into the task and rethrown to
    // whoever awaits it, as a real write failure would be; ENOSPC gives the full-disk reason the
    // notice test expects.
    static QCoro::Task<> fail(QString path) {
        throw systemFileError(ENOSPC, path);
        co_return;
    }

    // Shared with the test, so wrapper and test read the same contents.
    std::shared_ptr<PreferenceStore> held_;
    QString path_;
};

} // namespace

class AuthTest : public QObject {
    Q_OBJECT

private:
    // Holds config/preferences.json; init removes and recreates it before each test.
    QTemporaryDir dir_;
    // Read by every controller made here at each clock call, so moving it between two controllers
    // simulates a later start.
    qint64 nowMs_ = kStartMs;
    // Only Error-level entries from logger() land here.
    QStringList errorLog_;

    QString storePath() const { return dir_.path() + QStringLiteral("/config/preferences.json"); }

    // Replaces the whole file with the given object, creating the config folder first; a failed
    // open ends only this helper, marking the test failed.
    void writeStoreFile(const Json& values) {
        QDir().mkpath(dir_.path() + QStringLiteral("/config"));
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(values.dump()));
    }

    // What the next start of the program would read.
    Json storeFileOnDisk() const {
        QFile file(storePath());
        // A missing file, or a folder in its place, reads as an empty object, so
        // holdsRememberedKeys is false and comparisons against a written object fail visibly.
        if (!file.open(QIODevice::ReadOnly)) {
            return Json::object();
        }
        // Json::parse throws on malformed content, which fails the test.
        return Json::parse(file.readAll().toStdString());
    }

    std::shared_ptr<JsonFilePreferenceStore> openStore() {
        // await drives the coroutine to completion before returning.
        return await(JsonFilePreferenceStore::open(storePath()));
    }

    std::shared_ptr<AppLogger> logger() {
        // Console output plus a sink that keeps only Error entries, so errorLog_.size() counts
        // errors the code under test logged.
        return std::make_shared<AppLogger>(LogOutput::Console,
                                           [this](LogLevel level, const QString& entry) {
                                               if (level == LogLevel::Error) {
                                                   errorLog_.append(entry);
                                               }
                                           });
    }

    // Repository and controller share one store, so account reads and remembered-key writes go
    // through the same object; the controller starts its restore as soon as it is built.
    std::unique_ptr<AuthController> controllerOn(std::shared_ptr<PreferenceStore> store) {
        auto users = std::make_shared<SharedPreferencesUserRepository>(store);
        return std::make_unique<AuthController>(users, store, logger(), [this] { return nowMs_; });
    }

    static UserAccount account(const QString& name, const QString& password,
                               AppPermissionSet permissions = {}) {
        // A repository with no store, used only for hashPassword, which does not touch the store.
        SharedPreferencesUserRepository hasher(nullptr);
        UserAccount account;
        account.username = name;
        // A fresh random salt per call, so "Dave" and "DAVE" with the same password still get
        // different hashes, and the same account built twice does not compare equal.
        account.passwordSalt = QUuid::createUuid().toString(QUuid::WithoutBraces);
        account.passwordHash = hasher.hashPassword(password, account.passwordSalt);
        account.permissions = std::move(permissions);
        return account;
    }

    // Array of each account's toJson in the given order; callers pass it through dumpCompact and
    // store the text under kUsersKey, since the list is kept as a JSON string inside the JSON
    // file.
    static Json userList(const QList<UserAccount>& accounts) {
        Json list = Json::array();
        for (const auto& user : accounts) {
            list.push_back(user.toJson());
        }
        return list;
    }

    // The three remembered keys as the controller writes them: the account's name, its password
    // hash (never the password), and the expiry in milliseconds.
    static Json remembered(const UserAccount& user, qint64 untilMs) {
        return Json{{kRememberedUsernameKey, toStd(user.username)},
                    {kRememberedUserHashKey, toStd(user.passwordHash)},
                    {kRememberedUntilKey, untilMs}};
    }

    // True while any one of the three keys is left, so a partial removal still counts as kept.
    static bool holdsRememberedKeys(const Json& values) {
        return values.contains(kRememberedUsernameKey) || values.contains(kRememberedUserHashKey) ||
               values.contains(kRememberedUntilKey);
    }

    // The restore runs on its own from the controller's creation.
    static bool restoreEnded(const AuthController& controller) {
        // qWaitFor runs the event loop until initialized is set or its timeout passes; a false
        // result fails the caller's QVERIFY instead of hanging.
        return QTest::qWaitFor([&controller] { return controller.state().initialized; });
    }

    // The stored accounts of the sign-in table: two of them differ only in case.
    QList<UserAccount> signInAccounts() const {
        // Order matters: among twins, the first matching account in this list is the one signed
        // in.
        return {
            account(QStringLiteral("admin"), QStringLiteral("246810"), allAppPermissions()),
            account(QStringLiteral("Bob"), QStringLiteral("bob-1"), {AppPermission::recordView}),
            account(QStringLiteral("bob"), QStringLiteral("bob-2"), {AppPermission::syncView}),
            account(QStringLiteral("สมชาย"), QStringLiteral("รหัส๑๒๓")),
            account(QStringLiteral("Carol"), QStringLiteral("  spaced  ")),
            account(QStringLiteral("Dave"), QStringLiteral("same")),
            account(QStringLiteral("DAVE"), QStringLiteral("same"))};
    }

private slots:
    void init() {
        // Runs before every test function and every data row.
        QVERIFY(dir_.isValid());
        // Removing and recreating the folder clears any file, or blocking folder, a previous test
        // left behind.
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        nowMs_ = kStartMs;
        errorLog_.clear();
    }

    // ---- accounts and permissions ----

    // The stored names are what saved accounts hold, so they are spelled out here; each reads
    // back as its permission, and every permission has a label of its own to show.
    void permissionNamesRoundTripInOrder() {
        // These names are what saved accounts hold; comparing against them also fixes the
        // iteration order of allAppPermissions.
        const QStringList stored{
            "recordView",
            "recordStartStop",
            "recordReturnedProduct",
            "recordingsView",
            "recordingsPlay",
            "recordingsShare",
            "recordingsCopyPath",
            "recordingsQueueUpload",
            "recordingsCompress",
            "recordingsDelete",
            "syncView",
            "syncGoogleSignIn",
            "syncUpload",
            "syncShareLink",
            "syncRemoteDelete",
            "settingsView",
            "settingsGeneral",
            "settingsCamera",
            "settingsScale",
            "settingsCompression",
            "settingsAutoDelete",
            "userManagement",
        };
        const AppPermissionSet all = allAppPermissions();
        // The set must hold every permission once; labels.size() matching the count later shows no
        // two permissions share a label.
        QCOMPARE(all.size(), kAppPermissionCount);
        QStringList names;
        QSet<QString> labels;
        for (const AppPermission permission : all) {
            const QString name = appPermissionName(permission);
            names << name;
            // Each name must map back to the same permission.
            QVERIFY(appPermissionFromName(name.toStdString()) == permission);
            const QString label = appPermissionLabel(permission);
            QVERIFY2(!label.trimmed().isEmpty() && label != name, qPrintable(name));
            labels.insert(label);
        }
        QCOMPARE(names, stored);
        QCOMPARE(labels.size(), qsizetype(kAppPermissionCount));
        // Lookup is exact: a capitalised first letter, empty text and a trailing blank each give
        // no permission.
        QVERIFY(!appPermissionFromName("RecordView"));
        QVERIFY(!appPermissionFromName(""));
        QVERIFY(!appPermissionFromName("recordView "));
    }

    void hashPassword_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("salt");
        QTest::addColumn<QString>("expected");
        // Pinned digest, so any change to the hashing scheme fails this row.
        QTest::newRow("s1:abc")
            << "abc"
            << "s1"
            << "3fcf52628d3d4de73357997f026b73f0b8b6d8a4d9b753270e696650dd6aeb9a";
        // UTF-8 bytes, nothing trimmed.
        const QString thai = QStringLiteral(" รหัส๑๒๓ ");
        // The expected value is SHA-256 of the salt, a colon and the password's UTF-8 bytes with
        // its blanks kept, in lower-case hex, which spells out the "salt:password" scheme.
        QTest::newRow("thai with blanks")
            << thai << "salt"
            << QString::fromLatin1(QCryptographicHash::hash(QByteArray("salt:") + thai.toUtf8(),
                                                            QCryptographicHash::Sha256)
                                       .toHex());
    }

    void hashPassword() {
        QFETCH(QString, password);
        QFETCH(QString, salt);
        QFETCH(QString, expected);
        // Hashing works without a store, so a null one is enough.
        QCOMPARE(SharedPreferencesUserRepository(nullptr).hashPassword(password, salt), expected);
    }

    void initializeCreatesTheAdministratorOnlyWhenNoListIsStored() {
        auto store = openStore();
        SharedPreferencesUserRepository repository(store);
        // With no file yet, initialize writes the built-in administrator.
        await(repository.initialize());

        // Stored compact, members in their fixed order, all 22 permissions in declaration order.
        const QString stored =
            QString::fromStdString(storeFileOnDisk()[kUsersKey].get<std::string>());
        QStringList names;
        for (const AppPermission permission : allAppPermissions()) {
            names << QStringLiteral("\"%1\"").arg(appPermissionName(permission));
        }
        // Pins the compact form exactly: members in the order username, passwordHash,
        // passwordSalt, permissions; a 64-digit lower-case hex hash; a braceless 36-character UUID
        // salt; and every permission name quoted, comma-joined and regex-escaped.
        const QRegularExpression golden(
            QStringLiteral("^\\[\\{\"username\":\"admin\",\"passwordHash\":\"[0-9a-f]{64}\","
                           "\"passwordSalt\":\"[0-9a-f-]{36}\",\"permissions\":\\[%1\\]\\}\\]$")
                .arg(QRegularExpression::escape(names.join(u','))));
        QVERIFY2(golden.match(stored).hasMatch(), qPrintable(stored));

        const QList<UserAccount> users = await(repository.loadUsers());
        QCOMPARE(users.size(), 1);
        const UserAccount admin = users.first();
        QCOMPARE(admin.permissions.values(), allAppPermissions().values());
        // The salt is a random-kind UUID.
        QCOMPARE(QUuid(admin.passwordSalt).version(), QUuid::Random);
        QCOMPARE(admin.passwordHash,
                 repository.hashPassword(configuredAdminPassword(), admin.passwordSalt));

        // A second run (the sign-in state starting) finds the list and leaves it.
        await(repository.initialize());
        // Equal to the first load, so the second initialize rewrote nothing, salt included.
        QCOMPARE(await(repository.loadUsers()), users);
    }

    void initializeKeepsAStoredEmptyList() {
        // An empty list counts as a stored list: no administrator is added and the file stays as
        // written.
        writeStoreFile(Json{{kUsersKey, "[]"}});
        const Json before = storeFileOnDisk();
        auto store = openStore();
        SharedPreferencesUserRepository repository(store);
        await(repository.initialize());
        QCOMPARE(storeFileOnDisk(), before);
        QVERIFY(await(repository.loadUsers()).isEmpty());
    }

    void loadUsers_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expectedCount"); // -1: the load fails with a format error
        // Baseline account; the lambdas below drop or replace one member of it.
        const Json valid = Json{{"username", "u"},
                                {"passwordHash", "h"},
                                {"passwordSalt", "s"},
                                {"permissions", Json::array()}};
        auto without = [&valid](const char* member) {
            Json object = valid;
            object.erase(member);
            return object;
        };
        auto with = [&valid](const char* member, Json value) {
            Json object = valid;
            object[member] = std::move(value);
            return object;
        };
        // A number and a text before the account, which are skipped.
        auto list = [](Json object) {
            // A number and a text come before the account; the count of 1 shows non-objects are
            // skipped, not fatal.
            return dumpCompact(Json::array({1, "x", std::move(object)}));
        };

        // No key, empty text and an empty list all load as no accounts; a missing or null
        // permissions member yields an account with none; any other shape or a mistyped member
        // fails.
        QTest::newRow("no key") << false << QString() << 0;
        QTest::newRow("empty text") << true << QString() << 0;
        QTest::newRow("empty list") << true << "[]" << 0;
        QTest::newRow("non-objects skipped") << true << list(valid) << 1;
        QTest::newRow("permissions missing") << true << list(without("permissions")) << 1;
        QTest::newRow("permissions null") << true << list(with("permissions", nullptr)) << 1;
        QTest::newRow("not JSON") << true << "nope" << -1;
        QTest::newRow("an object") << true << "{}" << -1;
        QTest::newRow("a number") << true << "7" << -1;
        QTest::newRow("no passwordSalt") << true << list(without("passwordSalt")) << -1;
        QTest::newRow("no username") << true << list(without("username")) << -1;
        QTest::newRow("username a number") << true << list(with("username", 5)) << -1;
        QTest::newRow("passwordHash null") << true << list(with("passwordHash", nullptr)) << -1;
        QTest::newRow("permissions a text") << true << list(with("permissions", "x")) << -1;
        QTest::newRow("permissions an object")
            << true << list(with("permissions", Json::object())) << -1;
    }

    void loadUsers() {
        QFETCH(bool, present);
        QFETCH(QString, stored);
        QFETCH(int, expectedCount);
        Json values = Json::object();
        if (present) {
            // The list text is stored only in rows where it is present.
            values[kUsersKey] = toStd(stored);
        }
        writeStoreFile(values);
        SharedPreferencesUserRepository repository(openStore());
        if (expectedCount < 0) {
            // failureOf runs the task and gives back its exception, or null when it finished.
            const auto failure = failureOf(repository.loadUsers());
            QVERIFY(failure);
            // Rethrown to check its type: only FormatError passes, anything else fails the row
            // with its text.
            try {
                std::rethrow_exception(failure);
            } catch (const FormatError&) {
            } catch (...) {
                QFAIL(qPrintable(errorText(failure)));
            }
        } else {
            QCOMPARE(await(repository.loadUsers()).size(), expectedCount);
        }
    }

    void userListStoredAsANumberFailsToLoad() {
        // A number rather than a text under the key; only that the load fails is checked, not the
        // error type.
        writeStoreFile(Json{{kUsersKey, 12}});
        SharedPreferencesUserRepository repository(openStore());
        QVERIFY(failureOf(repository.loadUsers()));
    }

    void permissionsReadInDeclarationOrderAndWrittenBackByName() {
        // Permissions out of order, with an unknown name, a number, a wrongly cased name and a
        // null.
        const std::string stored =
            R"([{"username":"สมชาย","passwordHash":"h","passwordSalt":"s","permissions":["settingsScale","recordView","bogus",3,"RecordView",null]}])";
        writeStoreFile(Json{{kUsersKey, stored}});
        auto store = openStore();
        SharedPreferencesUserRepository repository(store);
        const QList<UserAccount> users = await(repository.loadUsers());
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0].username, QStringLiteral("สมชาย"));
        // The unknown, non-text and wrongly cased entries are dropped, and the rest come back in
        // declaration order: recordView before settingsScale.
        const std::vector<AppPermission> expected{AppPermission::recordView,
                                                  AppPermission::settingsScale};
        QCOMPARE(users[0].permissions.values(), expected);

        // Saving writes back only the kept names, in that order, with the Thai name as raw UTF-8
        // rather than escaped.
        await(repository.saveUsers(users));
        QCOMPARE(
            storeFileOnDisk()[kUsersKey].get<std::string>(),
            std::string(
                R"([{"username":"สมชาย","passwordHash":"h","passwordSalt":"s","permissions":["recordView","settingsScale"]}])"));
    }

    void saveUsersKeepsOrderAcrossRestarts() {
        // Not in sorted order, so equality after reopening shows the list is kept as given.
        const QList<UserAccount> users{account("zed", "1"),
                                       account("Anna", "2", {AppPermission::userManagement}),
                                       account("สมหญิง", "3")};
        {
            // The scope closes the first repository and store before a new store is opened from
            // disk.
            SharedPreferencesUserRepository repository(openStore());
            await(repository.saveUsers(users));
        }
        SharedPreferencesUserRepository reopened(openStore());
        QCOMPARE(await(reopened.loadUsers()), users);
    }

    void saveUsersFailurePassesToTheCaller() {
        // The store is opened first, so it exists in memory; the folder is then replaced by a
        // file, so the store cannot write.
        auto store = openStore();
        // A regular file where the store's folder belongs.
        QDir(dir_.path() + QStringLiteral("/config")).removeRecursively();
        QFile blocker(dir_.path() + QStringLiteral("/config"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SharedPreferencesUserRepository repository(store);
        // The save's failure reaches the caller.
        QVERIFY(failureOf(repository.saveUsers({account("a", "b")})));
        // What the file does not hold is not kept in memory either: the list is still missing,
        // so the built-in administrator is written, and that failure passes up as well.
        QVERIFY(!store->contains(QStringLiteral("app_users_v1")));
        QVERIFY(failureOf(repository.initialize()));
    }

    void createUserMakesAnUnsavedAdministrator() {
        auto store = openStore();
        SharedPreferencesUserRepository repository(store);
        const AppPermissionSet permissions{AppPermission::syncUpload, AppPermission::recordView};
        // createUser builds an account named admin with the given permissions and a new salt per
        // call, hashed from the configured password; it writes nothing.
        const UserAccount first = repository.createUser(permissions);
        const UserAccount second = repository.createUser(permissions);
        QCOMPARE(first.username, QStringLiteral("admin"));
        QCOMPARE(first.permissions.values(), permissions.values());
        QVERIFY(first.passwordSalt != second.passwordSalt);
        QCOMPARE(first.passwordHash,
                 repository.hashPassword(configuredAdminPassword(), first.passwordSalt));
        // Neither call stored a list.
        QVERIFY(!store->contains(kUsers));
    }

    // ---- sign-in ----

    void signIn_data() {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("signedInAs"); // empty: refused

        // The name is trimmed at both ends and matched ignoring case; the password is compared
        // exactly, blanks included.
        QTest::newRow("name trimmed, case ignored") << "  Admin  "
                                                    << "246810"
                                                    << "admin";
        QTest::newRow("password with a blank added") << "admin"
                                                     << "246810 "
                                                     << "";
        QTest::newRow("password with a leading blank") << "admin"
                                                       << " 246810"
                                                       << "";
        QTest::newRow("wrong password") << "admin"
                                        << "246811"
                                        << "";
        // Among twins the account whose password matches is picked, whatever case was typed; when
        // both match, as Dave and DAVE do with "same", the first in list order wins.
        QTest::newRow("first twin") << "Bob"
                                    << "bob-1"
                                    << "Bob";
        QTest::newRow("second twin by its password") << "Bob"
                                                     << "bob-2"
                                                     << "bob";
        QTest::newRow("twin typed upper case") << "BOB"
                                               << "bob-2"
                                               << "bob";
        QTest::newRow("first twin typed lower case") << "bob"
                                                     << "bob-1"
                                                     << "Bob";
        // Trimming covers a tab as well as spaces.
        QTest::newRow("thai name") << " สมชาย\t"
                                   << "รหัส๑๒๓"
                                   << "สมชาย";
        QTest::newRow("password blanks are part of it") << "carol"
                                                        << "  spaced  "
                                                        << "Carol";
        QTest::newRow("password trimmed is wrong") << "carol"
                                                   << "spaced"
                                                   << "";
        QTest::newRow("twins with one password: the first") << "dave"
                                                            << "same"
                                                            << "Dave";
        // Only the ends are trimmed; a blank inside the name stays and matches nobody.
        QTest::newRow("blank inside the name") << "ad min"
                                               << "246810"
                                               << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void signIn() {
        QFETCH(QString, typedName);
        QFETCH(QString, password);
        QFETCH(QString, signedInAs);
        // Each row writes the table accounts to a fresh file.
        writeStoreFile(Json{{kUsersKey, toStd(dumpCompact(userList(signInAccounts())))}});
        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        // The spy starts after the restore, so it counts only the sign-in: exactly one change
        // whether accepted or refused.
        QSignalSpy changes(controller.get(), &StateNotifierBase::stateChanged);

        // Forget keeps remembered keys out of the file for these rows.
        const bool signedIn = await(controller->signIn(typedName, password, SignInMemory::Forget));

        const AuthState& state = controller->state();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(signedIn, !signedInAs.isEmpty());
        QVERIFY(state.initialized);
        // A sign-in by password is never marked as restored.
        QVERIFY(!state.restoredFromRememberedLogin);
        if (signedIn) {
            QCOMPARE(state.currentUser->username, signedInAs);
            QVERIFY(!state.errorMessage);
        } else {
            QVERIFY(!state.currentUser);
            QCOMPARE(state.errorMessage, std::optional<QString>(kRefused));
        }
    }

    void refusedSignInKeepsTheRememberedLoginAndTheNextSignInClearsTheText() {
        const UserAccount admin = account("admin", "246810", allAppPermissions());
        // Expiry one second ahead of the clock, so the start restores this sign-in.
        Json values = remembered(admin, kStartMs + 1000);
        values[kUsersKey] = toStd(dumpCompact(userList({admin})));
        writeStoreFile(values);
        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        QVERIFY(controller->state().restoredFromRememberedLogin);

        // The refusal clears the current user and sets the error, while the restored flag stays
        // set.
        QVERIFY(!await(controller->signIn("admin", "wrong", SignInMemory::Forget)));
        QVERIFY(controller->state().restoredFromRememberedLogin);
        QVERIFY(!controller->state().currentUser);
        QCOMPARE(controller->state().errorMessage, std::optional<QString>(kRefused));
        // The refusal leaves the remembered keys on disk.
        QCOMPARE(storeFileOnDisk(), values);

        // Success clears the error text and the restored flag.
        QVERIFY(await(controller->signIn("admin", "246810", SignInMemory::Forget)));
        QVERIFY(!controller->state().errorMessage);
        QVERIFY(!controller->state().restoredFromRememberedLogin);
        // Signing in without asking to be remembered forgets the earlier remembered sign-in.
        QVERIFY(!holdsRememberedKeys(storeFileOnDisk()));
    }

    void signInFailsWhenTheAccountsCannotBeRead() {
        // The unreadable list makes the restore fail and end; the sign-in then reloads the list
        // and fails as well.
        writeStoreFile(Json{{kUsersKey, "not json"}});
        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        QSignalSpy changes(controller.get(), &StateNotifierBase::stateChanged);
        // The load failure passes to the caller, and no state change is published.
        QVERIFY(failureOf(controller->signIn("admin", "x", SignInMemory::Remember)));
        QCOMPARE(changes.size(), 0);
    }

    // ---- remembered sign-in ----

    // Remembering asked for (or an earlier remembered sign-in to forget), and the preference
    // file cannot take it: the packer is signed in for this run all the same; one Thai notice says
    // what could not be stored and why, never the raw error nor the file's path.
    void signInWhoseMemoryCannotBeStoredStillSignsIn_data() {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("fullDisk"); // else a folder stands in the file's place
        QTest::addColumn<QString>("reason");
        // The reason texts pair a Thai sentence with the system message in parentheses: the first
        // for a folder standing where the file should be, the second for ENOSPC.
        const QString folder = QStringLiteral("ตำแหน่งนี้เป็นโฟลเดอร์ ไม่ใช่ไฟล์ (Is a directory)");
        const QString full = QStringLiteral("พื้นที่ดิสก์เต็ม (No space left on device)");
        QTest::newRow("remember, a folder in the file's place") << true << false << folder;
        QTest::newRow("remember, a full disk") << true << true << full;
        QTest::newRow("forget, a folder in the file's place") << false << false << folder;
        QTest::newRow("forget, a full disk") << false << true << full;
    }

    void signInWhoseMemoryCannotBeStoredStillSignsIn() {
        QFETCH(bool, remember);
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        const UserAccount admin = account("admin", "246810", allAppPermissions());
        Json values{{kUsersKey, toStd(dumpCompact(userList({admin})))}};
        if (!remember) {
            // Left from an earlier sign-in (incomplete, so the start does not restore it): the
            // sign-in without remembering must forget it.
            values[kRememberedUsernameKey] = "admin";
            // Only name and hash, no expiry.
            values[kRememberedUserHashKey] = toStd(admin.passwordHash);
        }
        writeStoreFile(values);
        std::shared_ptr<PreferenceStore> store = openStore();
        if (fullDisk) {
            // Full-disk rows swap in the wrapper; reads still come from the file just written.
            store = std::make_shared<FullDiskPreferenceStore>(store, storePath());
        }
        auto users = std::make_shared<SharedPreferencesUserRepository>(store);
        QStringList notices;
        // Built directly rather than through controllerOn so a notice callback can collect the
        // texts.
        AuthController controller(
            users, store, logger(), [this] { return nowMs_; },
            [&notices](const QString& text) { notices << text; });
        // The leftover keys lack an expiry, so the restore ends signed out.
        QVERIFY(restoreEnded(controller));
        QVERIFY(!controller.state().currentUser);
        // Folder rows replace the file with a folder of the same name only after the restore, so
        // the sign-in's write is the first to fail.
        if (!fullDisk) {
            QVERIFY(QFile::remove(storePath()));
            QVERIFY(QDir().mkdir(storePath()));
        }

        // Storing the keys (remember) or removing the leftover ones (forget) fails, yet the
        // sign-in still returns true.
        QVERIFY(await(controller.signIn("admin", "246810",
                                        remember ? SignInMemory::Remember : SignInMemory::Forget)));
        QCOMPARE(controller.state().currentUser, std::optional<UserAccount>(admin));
        QVERIFY(!controller.state().errorMessage);
        QCOMPARE(notices.size(), 1);
        const QString notice = notices.first();
        // Prefix chosen by mode, a fixed Thai lead-in, the reason, then a closing that differs for
        // remember and forget.
        const QString expected =
            remember ? QString::fromUtf8(kSignInNotRememberedPrefix) +
                           QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ: ") + reason +
                           QStringLiteral(" ครั้งหน้ากรุณาเข้าสู่ระบบด้วยรหัสผ่านอีกครั้ง")
                     : QString::fromUtf8(kSignInNotForgottenPrefix) +
                           QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ: ") + reason +
                           QStringLiteral(" เมื่อเปิดโปรแกรมครั้งหน้าอาจเข้าสู่ระบบให้เองโดยไม่ถามรหัสผ่าน "
                                          "กรุณาออกจากระบบอีกครั้งเมื่อแก้ไขแล้ว");
        QCOMPARE(notice, expected);
        // No exception class name, no file path and no quote marks reach the packer.
        QVERIFY(!notice.contains(QStringLiteral("Exception")));
        QVERIFY(!notice.contains(dir_.path()));
        QVERIFY(!notice.contains(u'\''));
        // The cause is logged for whoever looks into it.
        QCOMPARE(errorLog_.size(), 1);
        // Only one row follows up, since it needs a file that can be written again.
        if (!remember && !fullDisk) {
            // Once the file can be written again, a sign-out forgets the earlier sign-in.
            QVERIFY(QDir().rmdir(storePath()));
            // The leftover keys are put back first, so the sign-out has something to remove.
            writeStoreFile(values);
            await(controller.signOut());
            QVERIFY(!holdsRememberedKeys(storeFileOnDisk()));
        }
    }

    void rememberedLoginExpiresAfterThirtyDays_data() {
        QTest::addColumn<qint64>("restartAfterMs");
        QTest::addColumn<bool>("restored");
        // 2592000000 ms is 30 × 24 × 3600 × 1000, thirty days; one millisecond before is restored
        // and exactly at is not, so a remembered sign-in holds only while now is below its expiry.
        QTest::newRow("one ms before") << qint64(2592000000 - 1) << true;
        QTest::newRow("exactly at") << qint64(2592000000) << false;
        QTest::newRow("after") << qint64(2592000000 + 60000) << false;
    }

    void rememberedLoginExpiresAfterThirtyDays() {
        QFETCH(qint64, restartAfterMs);
        QFETCH(bool, restored);
        const UserAccount admin = account("admin", "246810", allAppPermissions());
        writeStoreFile(Json{{kUsersKey, toStd(dumpCompact(userList({admin})))}});
        {
            auto controller = controllerOn(openStore());
            QVERIFY(restoreEnded(*controller));
            // Typed with blanks and in upper case, to show what gets stored.
            QVERIFY(await(controller->signIn(" ADMIN ", "246810", SignInMemory::Remember)));
        }
        // The stored name is the account's, not the typed one; no password or salt is kept.
        const Json onDisk = storeFileOnDisk();
        QCOMPARE(onDisk[kRememberedUsernameKey], Json("admin"));
        QCOMPARE(onDisk[kRememberedUserHashKey], Json(toStd(admin.passwordHash)));
        // Sign-in time plus thirty days: 1700000000000 + 2592000000 = 1702592000000.
        QCOMPARE(onDisk[kRememberedUntilKey], Json(kStartMs + 2592000000));
        // The user list plus the three remembered keys, and nothing else.
        QCOMPARE(onDisk.size(), std::size_t(4));

        // The next start happens restartAfterMs later.
        nowMs_ = kStartMs + restartAfterMs;
        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        QCOMPARE(controller->state().restoredFromRememberedLogin, restored);
        QCOMPARE(controller->state().currentUser.has_value(), restored);
        QVERIFY(!controller->state().errorMessage);
        // An expired sign-in has its keys removed at start; a valid one keeps them.
        QCOMPARE(holdsRememberedKeys(storeFileOnDisk()), restored);
        if (restored) {
            QCOMPARE(*controller->state().currentUser, admin);
        }
    }

    void restoreMatchesNameIgnoringCaseAndHashExactly_data() {
        QTest::addColumn<QString>("rememberedName");
        // -1 picks an account named Bob with another password, whose hash is in no stored account.
        QTest::addColumn<int>("rememberedAccount"); // whose hash is remembered
        QTest::addColumn<QString>("restoredAs");    // empty: nobody, keys removed

        // The name is matched ignoring case and the hash exactly; the hash tells twins apart, and
        // no match removes the keys.
        QTest::newRow("same name") << "Bob" << 0 << "Bob";
        QTest::newRow("name in other case") << "BOB" << 0 << "Bob";
        QTest::newRow("twin told apart by the hash") << "Bob" << 1 << "bob";
        QTest::newRow("renamed or deleted") << "robert" << 0 << "";
        QTest::newRow("password changed") << "Bob" << -1 << "";
    }

    void restoreMatchesNameIgnoringCaseAndHashExactly() {
        QFETCH(QString, rememberedName);
        QFETCH(int, rememberedAccount);
        QFETCH(QString, restoredAs);
        const QList<UserAccount> accounts{account("Bob", "1"), account("bob", "2")};
        // A copy of the chosen account whose name is then replaced, so the remembered hash stays
        // that account's while the remembered name varies.
        UserAccount rememberedUser =
            rememberedAccount >= 0 ? accounts[rememberedAccount] : account("Bob", "old");
        rememberedUser.username = rememberedName;
        Json values = remembered(rememberedUser, kStartMs + 1000);
        values[kUsersKey] = toStd(dumpCompact(userList(accounts)));
        writeStoreFile(values);

        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        const AuthState& state = controller->state();
        QCOMPARE(state.restoredFromRememberedLogin, !restoredAs.isEmpty());
        QCOMPARE(state.currentUser ? state.currentUser->username : QString(), restoredAs);
        // The keys stay on disk only when the restore succeeded.
        QCOMPARE(holdsRememberedKeys(storeFileOnDisk()), !restoredAs.isEmpty());
    }

    void incompleteRememberedLoginIsIgnoredAndKept_data() {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("emptied");
        // Any missing key, or an empty name or hash: the restore is skipped and the keys are left
        // as they are, unlike an expired or unmatched sign-in, whose keys are removed.
        QTest::newRow("no expiry") << QStringList{kUntil} << "";
        QTest::newRow("no name") << QStringList{kName} << "";
        QTest::newRow("no hash") << QStringList{kHash} << "";
        QTest::newRow("only the expiry") << QStringList{kName, kHash} << "";
        QTest::newRow("empty name") << QStringList{} << kName;
        QTest::newRow("empty hash") << QStringList{} << kHash;
    }

    void incompleteRememberedLoginIsIgnoredAndKept() {
        QFETCH(QStringList, dropped);
        QFETCH(QString, emptied);
        const UserAccount admin = account("admin", "246810");
        Json values = remembered(admin, kStartMs + 1000);
        for (const QString& key : dropped) {
            values.erase(toStd(key));
        }
        if (!emptied.isEmpty()) {
            // Present but set to empty text.
            values[toStd(emptied)] = "";
        }
        values[kUsersKey] = toStd(dumpCompact(userList({admin})));
        writeStoreFile(values);

        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        QVERIFY(!controller->state().currentUser);
        QVERIFY(!controller->state().restoredFromRememberedLogin);
        // The file is unchanged.
        QCOMPARE(storeFileOnDisk(), values);
    }

    // A failure inside the restore still ends it, signed out, so the first screen never waits for
    // ever.
    void failedRestoreEndsSignedOut_data() {
        QTest::addColumn<QString>("brokenKey");
        QTest::addColumn<QByteArray>("brokenValue"); // as JSON
        // Values are JSON: "nope" and "{}" become the stored list text, so neither parses to a
        // list; the salt row stores text for an account without passwordSalt; the last two give
        // the wrong type to the expiry and the name.
        QTest::newRow("user list not JSON") << kUsers << QByteArray(R"("nope")");
        QTest::newRow("user list not a list") << kUsers << QByteArray(R"("{}")");
        QTest::newRow("account without salt")
            << kUsers
            << QByteArray::fromStdString(
                   Json(R"([{"username":"admin","passwordHash":"h"}])").dump());
        QTest::newRow("expiry is a text") << kUntil << QByteArray(R"("1800000000000")");
        QTest::newRow("name is a number") << kName << QByteArray("42");
    }

    void failedRestoreEndsSignedOut() {
        QFETCH(QString, brokenKey);
        QFETCH(QByteArray, brokenValue);
        const UserAccount admin = account("admin", "246810");
        Json values = remembered(admin, kStartMs + 1000);
        values[kUsersKey] = toStd(dumpCompact(userList({admin})));
        // Overwrites that one key with the broken value.
        values[toStd(brokenKey)] = Json::parse(brokenValue.toStdString());
        writeStoreFile(values);

        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        const AuthState& state = controller->state();
        QVERIFY(!state.currentUser);
        QVERIFY(!state.errorMessage);
        QVERIFY(!state.restoredFromRememberedLogin);
        // Exactly one logged error, no error text shown and nothing written.
        QCOMPARE(errorLog_.size(), 1);
        QCOMPARE(storeFileOnDisk(), values);
    }

    // ---- sign-out and taking over an edited account ----

    void signOutIsFinalForTheNextStart() {
        const UserAccount admin = account("admin", "246810", allAppPermissions());
        writeStoreFile(Json{{kUsersKey, toStd(dumpCompact(userList({admin})))}});
        {
            auto controller = controllerOn(openStore());
            QVERIFY(restoreEnded(*controller));
            QVERIFY(await(controller->signIn("admin", "246810", SignInMemory::Remember)));
            QSignalSpy changes(controller.get(), &StateNotifierBase::stateChanged);
            // Started but not awaited yet.
            auto signingOut = controller->signOut();
            // Published before the removal is stored.
            QCOMPARE(changes.size(), 1);
            QVERIFY(!controller->state().currentUser);
            QVERIFY(controller->state().initialized);
            // The program quits while the removal is still being stored.
            controller.reset();
            // Awaiting the task after the controller is gone must still finish the removal; the
            // restart below reads the result from disk.
            await(std::move(signingOut));
        }
        // The program ends and starts again at once.
        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        QVERIFY(!controller->state().currentUser);
        QVERIFY(!holdsRememberedKeys(storeFileOnDisk()));
    }

    void signOutFollowedAtOnceByARememberedSignIn() {
        const UserAccount admin = account("admin", "246810", allAppPermissions());
        writeStoreFile(Json{{kUsersKey, toStd(dumpCompact(userList({admin})))}});
        auto store = openStore();
        auto controller = controllerOn(store);
        QVERIFY(restoreEnded(*controller));
        QVERIFY(await(controller->signIn("admin", "246810", SignInMemory::Remember)));

        // Both tasks exist before either is awaited; the sign-in's remembered write must end up
        // after the sign-out's removal, so the keys are present both in memory and on disk.
        auto signingOut = controller->signOut();
        auto signingIn = controller->signIn("admin", "246810", SignInMemory::Remember);
        await(std::move(signingOut));
        QVERIFY(await(std::move(signingIn)));

        QCOMPARE(controller->state().currentUser, std::optional<UserAccount>(admin));
        QVERIFY(store->contains(kName));
        QCOMPARE(storeFileOnDisk()[kRememberedUsernameKey], Json("admin"));
    }

    void failedRemovalAtSignOutIsReportedAndRetried() {
        const UserAccount admin = account("admin", "246810", allAppPermissions());
        Json values = remembered(admin, kStartMs + 1000);
        values[kUsersKey] = toStd(dumpCompact(userList({admin})));
        writeStoreFile(values);
        auto store = openStore();
        auto controller = controllerOn(store);
        QVERIFY(restoreEnded(*controller));
        QVERIFY(controller->state().currentUser);

        // The store cannot replace its file: a folder stands in its place.
        QVERIFY(QFile::remove(storePath()));
        QVERIFY(QDir().mkdir(storePath()));
        // State is cleared at once, before the failing removal is known.
        auto signingOut = controller->signOut();
        QVERIFY(!controller->state().currentUser);
        // The failure reaches the caller and is logged once.
        QVERIFY(failureOf(std::move(signingOut)));
        QCOMPARE(errorLog_.size(), 1);

        // The old file, remembered sign-in and all, is back; the next sign-out must still write.
        QVERIFY(QDir().rmdir(storePath()));
        // The keys are back on disk, so the next sign-out must try the removal again rather than
        // count it as done.
        writeStoreFile(values);
        await(controller->signOut());
        QVERIFY(!holdsRememberedKeys(storeFileOnDisk()));
        // The account list is left as it was.
        QCOMPARE(storeFileOnDisk()[kUsersKey], values[kUsersKey]);
    }

    void signOutWithNothingRememberedWritesNothing() {
        const UserAccount admin = account("admin", "246810");
        writeStoreFile(Json{{kUsersKey, toStd(dumpCompact(userList({admin})))}});
        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        // Forget leaves no remembered keys to remove.
        QVERIFY(await(controller->signIn("admin", "246810", SignInMemory::Forget)));
        // Nothing to remove counts as removed, even when the store could not write.
        QVERIFY(QFile::remove(storePath()));
        QVERIFY(QDir().mkdir(storePath()));
        // Neither throws nor logs, though any write would fail against the folder.
        await(controller->signOut());
        QVERIFY(errorLog_.isEmpty());
    }

    void refreshCurrentUserTakesOverOnlyTheSameName() {
        const UserAccount admin = account("admin", "246810", {AppPermission::recordView});
        Json values = remembered(admin, kStartMs + 1000);
        values[kUsersKey] = toStd(dumpCompact(userList({admin})));
        writeStoreFile(values);
        auto controller = controllerOn(openStore());
        QVERIFY(restoreEnded(*controller));
        QSignalSpy changes(controller.get(), &StateNotifierBase::stateChanged);

        // Differs only in case, so the refresh is ignored: the name must match exactly.
        UserAccount other = account("Admin", "x", allAppPermissions());
        controller->refreshCurrentUser(other);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(*controller->state().currentUser, admin);

        UserAccount edited = account("admin", "new password",
                                     {AppPermission::recordView, AppPermission::userManagement});
        // Same name: taken over with its new permissions and hash, the restored flag kept, nothing
        // written.
        controller->refreshCurrentUser(edited);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(*controller->state().currentUser, edited);
        QVERIFY(controller->state().restoredFromRememberedLogin);
        QVERIFY(controller->state().has(AppPermission::userManagement));
        QCOMPARE(storeFileOnDisk(), values);

        // The changed password no longer matches what was remembered: the next start forgets it.
        writeStoreFile([&] {
            Json changed = values;
            changed[kUsersKey] = toStd(dumpCompact(userList({edited})));
            return changed;
        }());
        // A second controller on the changed file, while the first is still signed in.
        auto restarted = controllerOn(openStore());
        QVERIFY(restoreEnded(*restarted));
        QVERIFY(!restarted->state().currentUser);
        QVERIFY(!holdsRememberedKeys(storeFileOnDisk()));

        // The first controller still holds admin, so the refresh publishes again.
        controller->refreshCurrentUser(edited);
        QCOMPARE(changes.size(), 2);
        auto signingOut = controller->signOut();
        await(std::move(signingOut));
        changes.clear();
        // After sign-out there is no current user, so the refresh does nothing.
        controller->refreshCurrentUser(edited);
        QCOMPARE(changes.size(), 0);
    }

    void hasTestsTheSignedInAccountOnly() {
        // With nobody signed in, every permission tests false.
        AuthState nobody{.initialized = true};
        for (const AppPermission permission : allAppPermissions()) {
            QVERIFY(!nobody.has(permission));
        }
        const AppPermissionSet some{AppPermission::syncView, AppPermission::recordView};
        // has agrees with contains on the signed-in account's set, permission by permission.
        const AuthState someone{.initialized = true, .currentUser = account("a", "b", some)};
        for (const AppPermission permission : allAppPermissions()) {
            QCOMPARE(someone.has(permission), some.contains(permission));
        }
    }

    // ---- start-up ----

    void startUpCreatesTheAdministratorAndTheContainerRestores() {
        IsolatedHome home;
        QStringList log;
        BootstrapEnvironment environment;
        environment.logSink = [&log](LogLevel, const QString& entry) { log << entry; };
        environment.logOutput = LogOutput::Console;
        const QString path = storePath();
        // The store lives under this test's temporary folder.
        environment.openPreferenceStore = [path] { return openStoreAt(path); };
        environment.openDatabase = skipDatabase;

        // The bootstrap opens the store, initializes the repository, which creates the
        // administrator since no file exists, and skips the database.
        const AppBootstrapResult result = await(AppBootstrap::initialize(environment));
        const QList<UserAccount> users = await(result.container->userRepository()->loadUsers());
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0].username, QStringLiteral("admin"));

        AuthController& auth = result.container->authController();
        // authController hands back the same object on each call.
        QCOMPARE(&result.container->authController(), &auth);
        QVERIFY(restoreEnded(auth));
        QVERIFY(!auth.state().currentUser);
        // The configured password signs in to the created account.
        QVERIFY(await(auth.signIn("admin", configuredAdminPassword(), SignInMemory::Forget)));
        // No log entry contains the administrator password.
        for (const QString& entry : log) {
            QVERIFY(!entry.contains(configuredAdminPassword()));
        }
    }
};

// A main without a GUI; the event loop it provides is what QSignalSpy and qWaitFor run on.
QTEST_GUILESS_MAIN(AuthTest)
#include "tst_auth.moc"
