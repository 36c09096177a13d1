/*
 * Backs the users screen: it loads the account list from the user repository, keeps a selection
 * and a working copy of the selected account's permissions, and stores every change as the whole
 * list. Each save or deletion is first checked in memory for duplicate names, the built-in
 * administrator and the last manager. Only a successful store replaces users_ and the selection.
 * The coroutines hold the container by a shared_ptr copy, and load, save and remove check a
 * QPointer to the model after their await. acting_ lets one save or deletion run at a time.
 */
#include "features/users/presentation/users_screen_model.h"

#include "app/notices/app_notices.h"
#include "app/router/app_router.h"
#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/errors/file_system_message.h"
#include "core/preferences/preference_write_error.h"
#include "core/providers/app_container.h"
#include "features/auth/data/shared_preferences_user_repository.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/navigation/presentation/shell_model.h"

#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <chrono>

namespace {

// The same comparison as the sign-in's, so that no two accounts can answer one sign-in.
bool sameNameIgnoringCase(const QString& left, const QString& right) {
    // Both names are lower-cased, so "Admin" and "admin" clash; the list itself is still kept and
    // searched by exact names.
    return left.toLower() == right.toLower();
}

bool anyManager(const QList<UserAccount>& users) {
    return std::any_of(users.cbegin(), users.cend(), [](const UserAccount& account) {
        return account.permissions.contains(AppPermission::userManagement);
    });
}

// Without an account that holds the right, nobody could ever manage users again: the built-in
// administrator comes back only when no list is stored at all.
bool locksOut(const QList<UserAccount>& before, const QList<UserAccount>& after) {
    // Only a change that removes the last manager is refused; a list with no manager before may be
    // stored as it is. Example: before [admin(manage), bob] and after [admin(none), bob] gives
    // true; before [bob] and after [bob, amy] gives false.
    return anyManager(before) && !anyManager(after);
}

// The accounts live in the preference file beside the settings: the notice speaks of users and
// names the file and the reason.
QString userWriteFailureText(std::exception_ptr failure) {
    // Rethrows to tell the kind: a PreferenceWriteError names its file and reason; anything else
    // uses fileSystemMessage, or errorText when that has none.
    QString detail;
    try {
        std::rethrow_exception(failure);
    } catch (const PreferenceWriteError& error) {
        detail = QStringLiteral("เขียนไฟล์ %1 ที่เก็บบัญชีผู้ใช้ไม่ได้ (%2) "
                                "กรุณาตรวจสอบว่าดิสก์ยังมีที่ว่างและโฟลเดอร์ของไฟล์นี้เขียนได้ "
                                "แล้วลองอีกครั้ง")
                     .arg(error.path(), error.reason());
    } catch (...) {
        detail = fileSystemMessage(failure).value_or(errorText(failure));
    }
    return QString::fromUtf8(kUsersNotSavedMessage) + u'\n' + detail;
}

// The location with the account named in its query, so the screen made there selects it again.
QString withSelectedUser(const QString& location, const QString& username) {
    // Joins with '&' when a query exists, else with '?'. "/users" and "bob" give
    // "/users?user=bob"; "/settings?tab=5" gives "/settings?tab=5&user=bob". The name is
    // percent-encoded, so "a b" becomes "a%20b".
    return location + (location.contains(u'?') ? u'&' : u'?') + QStringLiteral("user=") +
           QString::fromLatin1(QUrl::toPercentEncoding(username));
}

// Stores the whole list; the notice of its failure, or an empty text once it is stored.
QCoro::Task<QString> storeUsers(std::shared_ptr<AppContainer> container, QList<UserAccount> users) {
    // The try also covers fetching the repository, so any throw becomes notice text and the
    // caller's await does not throw.
    try {
        std::shared_ptr<UserRepository> repository = container->userRepository();
        co_await repository->saveUsers(users);
    } catch (...) {
        co_return userWriteFailureText(std::current_exception());
    }
    co_return QString();
}

} // namespace

UsersScreenModel::UsersScreenModel(QObject* parent)
    : ContainerBoundModel(parent) {}

UsersScreenModel::~UsersScreenModel() = default;

void UsersScreenModel::bind(AppContainer& container) {
    // Forwards the auth state's signal to authChanged, the notify signal of canManage and the
    // profile properties.
    connect(&container.authController(), &StateNotifierBase::stateChanged, this,
            &UsersScreenModel::authChanged);
    shell_ = new ShellModel(this);
    shell_->attach(container_);
    // Back after saving the signed-in account: the saved account stays selected.
    if (const AppRouter* router = container.appRouterProvider().router()) {
        // Kept until load has a list to look it up in; users_ is still empty here.
        const QString user = router->queryItem(QStringLiteral("user"));
        if (!user.isEmpty()) {
            resumedSelection_ = user;
        }
    }
    // Emitted once so that bindings read the auth properties of the container just bound.
    emit authChanged();
    reload();
}

void UsersScreenModel::setReturnLocation(const QString& location) {
    if (location != returnLocation_) {
        returnLocation_ = location;
        emit returnLocationChanged();
    }
}

bool UsersScreenModel::canManage() const {
    return container_ && container_->authController().state().has(AppPermission::userManagement);
}

QString UsersScreenModel::profileName() const {
    if (!container_) {
        return {};
    }
    const auto& user = container_->authController().state().currentUser;
    return user ? user->username : QString();
}

int UsersScreenModel::profilePermissionCount() const {
    if (!container_) {
        return 0;
    }
    const auto& user = container_->authController().state().currentUser;
    return user ? int(user->permissions.size()) : 0;
}

QVariantList UsersScreenModel::accounts() const {
    QVariantList list;
    for (const UserAccount& account : users_) {
        list.append(
            QVariantMap{{QStringLiteral("username"), account.username},
                        {QStringLiteral("permissionCount"), int(account.permissions.size())}});
    }
    return list;
}

// An exact-name lookup. It is null when nothing is selected or the name is not in users_ (after
// addNew, or before loading). The pointer points into users_, so it is not valid across a change
// of the list.
const UserAccount* UsersScreenModel::editedAccount() const {
    if (!selected_) {
        return nullptr;
    }
    for (const UserAccount& account : users_) {
        if (account.username == *selected_) {
            return &account;
        }
    }
    return nullptr;
}

QString UsersScreenModel::editorUsername() const {
    const UserAccount* account = editedAccount();
    return account ? account->username : QString();
}

bool UsersScreenModel::editorNameLocked() const {
    const UserAccount* account = editedAccount();
    return account && account->username == QLatin1String(kBuiltInAdministratorName);
}

QStringList UsersScreenModel::editorPermissions() const {
    QStringList names;
    for (AppPermission permission : editorPermissions_) {
        names.append(appPermissionName(permission));
    }
    return names;
}

QVariantList UsersScreenModel::permissionRows() const {
    QVariantList rows;
    for (AppPermission permission : allAppPermissions()) {
        rows.append(QVariantMap{{QStringLiteral("name"), appPermissionName(permission)},
                                {QStringLiteral("label"), appPermissionLabel(permission)}});
    }
    return rows;
}

void UsersScreenModel::setSelection(std::optional<QString> username) {
    // Optionals compare by presence and value: nullopt against nullopt, or "bob" against "bob", is
    // no change. The editor and its unsaved ticks are then kept, but selectionChanged is still
    // emitted.
    const bool keyChanged = username != selected_;
    selected_ = std::move(username);
    if (keyChanged) {
        // The editor is keyed by the selection: a new key is a fresh editor.
        const UserAccount* account = editedAccount();
        // An empty set when the key names no account, as for a new one.
        editorPermissions_ = account ? account->permissions : AppPermissionSet{};
        ++editorGeneration_;
        emit editorReset();
        emit editorChanged();
    }
    emit selectionChanged();
}

void UsersScreenModel::select(const QString& username) {
    setSelection(username);
}

void UsersScreenModel::addNew() {
    setSelection(std::nullopt);
}

void UsersScreenModel::setEditorPermission(const QString& permissionName, bool granted) {
    // An unknown name is ignored. A known one changes only the working copy, which submit stores.
    const auto permission = appPermissionFromName(permissionName.toStdString());
    if (!permission) {
        return;
    }
    if (granted) {
        editorPermissions_.insert(*permission);
    } else {
        editorPermissions_.remove(*permission);
    }
    emit editorChanged();
}

// Answers show for 4 s; showFailure uses the longer kUserWriteFailedNoticeDuration. Without a
// container, neither shows anything.
void UsersScreenModel::showMessage(const QString& text) {
    if (container_) {
        container_->appNotices().show(text, std::chrono::seconds(4), AppNotices::Kind::Answer);
    }
}

void UsersScreenModel::showFailure(const QString& text) {
    if (container_) {
        container_->appNotices().show(text, kUserWriteFailedNoticeDuration,
                                      AppNotices::Kind::Answer);
    }
}

bool UsersScreenModel::startAction() {
    // Every caller that gets true must clear acting_ on each way out, or later saves and deletions
    // are refused.
    if (acting_ || !container_) {
        return false;
    }
    acting_ = true;
    return true;
}

void UsersScreenModel::reload() {
    launch(load());
}

QCoro::Task<> UsersScreenModel::load() {
    QPointer<UsersScreenModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!container) {
        co_return;
    }
    loading_ = true;
    loadError_.clear();
    emit listChanged();
    QList<UserAccount> users;
    QString failure;
    try {
        std::shared_ptr<UserRepository> repository = container->userRepository();
        users = co_await repository->loadUsers();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        // The list stays unknown; the screen offers to read it again.
        self->loadError_ = failure;
        emit self->listChanged();
        co_return;
    }
    self->users_ = std::move(users);
    self->loading_ = false;
    emit self->listChanged();
    // Selects only when nothing is selected. Example: resumed "bob" with [admin, bob] selects bob;
    // with [admin] it selects admin. After addNew (no selection), a reload also selects the first
    // account.
    if (!self->selected_ && !self->users_.isEmpty()) {
        QString first = self->users_.first().username;
        const auto resumed = std::find_if(self->users_.cbegin(), self->users_.cend(),
                                          [&self](const UserAccount& account) {
                                              return account.username == self->resumedSelection_;
                                          });
        self->setSelection(resumed != self->users_.cend() ? resumed->username : first);
    }
    self->resumedSelection_.reset();
}

void UsersScreenModel::submit(const QString& usernameField, const QString& passwordField) {
    launch(submitEditor(usernameField, passwordField));
}

QCoro::Task<> UsersScreenModel::submitEditor(QString usernameField, QString passwordField) {
    std::shared_ptr<AppContainer> container = container_;
    // An empty name, or no container, ends the submit with no notice.
    QString name = usernameField.trimmed();
    if (name.isEmpty() || !container) {
        co_return;
    }
    const UserAccount* edited = editedAccount();
    // Copied, because the pointer points into users_, which save replaces.
    const std::optional<UserAccount> original =
        edited ? std::optional<UserAccount>(*edited) : std::nullopt;
    // The length rule (counted in UTF-16 code units) is checked only for a new account. An
    // existing account keeps its password when the field is empty.
    if (!original && passwordField.size() < kMinimumNewPasswordLength) {
        showMessage(QString::fromUtf8(kPasswordTooShortMessage));
        co_return;
    }
    if (original && original->username == QLatin1String(kBuiltInAdministratorName)) {
        // The built-in administrator keeps its name whatever the field says.
        name = original->username;
    }
    UserAccount account;
    account.username = name;
    account.permissions = editorPermissions_;
    // A fresh UUID salt is made for each new password; otherwise the stored salt and hash carry
    // over unchanged.
    if (!original || !passwordField.isEmpty()) {
        account.passwordSalt = QUuid::createUuid().toString(QUuid::WithoutBraces);
        account.passwordHash =
            container->userRepository()->hashPassword(passwordField, account.passwordSalt);
    } else {
        account.passwordSalt = original->passwordSalt;
        account.passwordHash = original->passwordHash;
    }
    std::optional<QString> originalName =
        original ? std::optional<QString>(original->username) : std::nullopt;
    co_await save(std::move(account), std::move(originalName));
}

QCoro::Task<> UsersScreenModel::save(UserAccount account, std::optional<QString> originalUsername) {
    QPointer<UsersScreenModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    if (!startAction()) {
        co_return;
    }
    const QList<UserAccount> before = users_;
    // The check ignores only the account being edited. Renaming "bob" to "Bob" passes; a new
    // "ADMIN" beside "admin" is refused.
    for (const UserAccount& other : before) {
        if (sameNameIgnoringCase(other.username, account.username) &&
            (!originalUsername || other.username != *originalUsername)) {
            acting_ = false;
            showMessage(QString::fromUtf8(kDuplicateUsernameMessage));
            co_return;
        }
    }
    QList<UserAccount> after;
    // Dropped by its exact old name and appended anew, so a rename replaces the entry rather than
    // duplicating it.
    for (const UserAccount& other : before) {
        if (!originalUsername || other.username != *originalUsername) {
            after.append(other);
        }
    }
    after.append(account);
    // By character codes, so upper-case names come first.
    std::stable_sort(after.begin(), after.end(),
                     [](const UserAccount& left, const UserAccount& right) {
                         return left.username < right.username;
                     });
    // Checked on the list about to be stored, so taking the right from the last manager is refused
    // before anything is written.
    if (locksOut(before, after)) {
        acting_ = false;
        showMessage(QString::fromUtf8(kLastManagerDemotedMessage));
        co_return;
    }
    QCoro::Task<QString> storing = storeUsers(container, after);
    const QString failure = co_await std::move(storing);
    if (!failure.isEmpty()) {
        // Nothing was taken over: the screen keeps its list and the editor what was typed, so the
        // user can press save again once the cause is mended.
        if (self) {
            self->acting_ = false;
            self->showFailure(failure);
        }
        co_return;
    }
    // Taking over the signed-in account makes a new router, which starts again from its first
    // screen: it comes back here, to the saved account.
    const std::optional<UserAccount>& signedIn = container->authController().state().currentUser;
    // Set before refreshCurrentUser takes over the account, so the location is in place when the
    // new router starts.
    if (signedIn && signedIn->username == account.username && !returnLocation_.isEmpty()) {
        container->appRouterProvider().resumeAt(
            withSelectedUser(returnLocation_, account.username));
    }
    // Runs for every saved account, through the container copy, even when the screen has gone.
    container->authController().refreshCurrentUser(account);
    if (!self) {
        co_return;
    }
    self->acting_ = false;
    // The stored list is taken over only now. After a rename, the new name is a new key and resets
    // the editor.
    self->users_ = after;
    emit self->listChanged();
    self->setSelection(account.username);
    self->showMessage(QString::fromUtf8(kUserSavedMessage));
}

void UsersScreenModel::deleteSelected() {
    // With no selected account (the new-account editor) nothing happens. The account is passed by
    // value because users_ may change while remove runs.
    if (const UserAccount* account = editedAccount()) {
        launch(remove(*account));
    }
}

QCoro::Task<> UsersScreenModel::remove(UserAccount account) {
    QPointer<UsersScreenModel> self(this);
    std::shared_ptr<AppContainer> container = container_;
    // Refused before startAction, so acting_ is not touched.
    if (account.username == QLatin1String(kBuiltInAdministratorName)) {
        showMessage(QString::fromUtf8(kAdminUndeletableMessage));
        co_return;
    }
    if (!startAction()) {
        co_return;
    }
    const QList<UserAccount> before = users_;
    QList<UserAccount> after;
    for (const UserAccount& other : before) {
        if (other.username != account.username) {
            after.append(other);
        }
    }
    if (locksOut(before, after)) {
        acting_ = false;
        showMessage(QString::fromUtf8(kLastManagerDeletedMessage));
        co_return;
    }
    QCoro::Task<QString> storing = storeUsers(container, after);
    const QString failure = co_await std::move(storing);
    if (!self) {
        co_return;
    }
    // acting_ is cleared on both outcomes; on a failure, users_ and the selection stay as they
    // were.
    self->acting_ = false;
    if (!failure.isEmpty()) {
        self->showFailure(failure);
        co_return;
    }
    self->users_ = after;
    emit self->listChanged();
    // An emptied list leaves the editor open for a new account.
    self->setSelection(after.isEmpty() ? std::nullopt
                                       : std::optional<QString>(after.first().username));
    self->showMessage(QString::fromUtf8(kUserDeletedMessage));
}

void UsersScreenModel::signOut() {
    launch(signOutClosingCamera());
}

QCoro::Task<> UsersScreenModel::signOutClosingCamera() {
    // shell_ is made in bind; before that, a sign-out does nothing.
    if (!shell_) {
        co_return;
    }
    // The frame's own logout: it keeps a recording's camera and closes any other first.
    QPointer<ShellModel> shell(shell_);
    QCoro::Task<> signingOut = shell->signOut();
    co_await std::move(signingOut);
}
