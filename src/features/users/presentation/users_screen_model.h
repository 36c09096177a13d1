#pragma once

#include "app/container_bound_model.h"
#include "features/auth/domain/user_account.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class AppContainer;
class ShellModel;

inline constexpr auto kPasswordTooShortMessage = "รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษร";
inline constexpr auto kDuplicateUsernameMessage = "ชื่อผู้ใช้นี้มีอยู่แล้ว";
inline constexpr auto kUserSavedMessage = "บันทึกข้อมูลผู้ใช้แล้ว";
inline constexpr auto kAdminUndeletableMessage = "ไม่สามารถลบบัญชี admin ได้";
inline constexpr auto kUserDeletedMessage = "ลบผู้ใช้แล้ว";
inline constexpr auto kLastManagerDemotedMessage =
    "ไม่สามารถนำสิทธิ์จัดการผู้ใช้ออกได้ ต้องมีอย่างน้อยหนึ่งบัญชีที่จัดการผู้ใช้ได้";
inline constexpr auto kLastManagerDeletedMessage = "ไม่สามารถลบผู้ใช้นี้ได้ ต้องมีอย่างน้อยหนึ่งบัญชีที่จัดการผู้ใช้ได้";
inline constexpr auto kUsersNotSavedMessage = "บันทึกข้อมูลผู้ใช้ไม่สำเร็จ บัญชีผู้ใช้และสิทธิ์ที่บันทึกไว้ยังเป็นแบบเดิม";
inline constexpr int kMinimumNewPasswordLength = 6;
// Long enough to read a notice that names a file.
inline constexpr std::chrono::milliseconds kUserWriteFailedNoticeDuration{12'000};

// The users screen's own state, made afresh with the screen: the account list as last loaded or
// saved, the selected account and the editor's working copy of its permissions. Holders of the
// user-management right administer the accounts; every other signed-in user gets a profile card.
// No change may leave the list without an account that can manage users.
class UsersScreenModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool canManage READ canManage NOTIFY authChanged)
    Q_PROPERTY(QString profileName READ profileName NOTIFY authChanged)
    Q_PROPERTY(int profilePermissionCount READ profilePermissionCount NOTIFY authChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY listChanged)
    // One map per account: username, permissionCount.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY listChanged)
    Q_PROPERTY(QString selectedUsername READ selectedUsername NOTIFY selectionChanged)
    // A new editor state is made whenever this changes.
    Q_PROPERTY(int editorGeneration READ editorGeneration NOTIFY editorReset)
    Q_PROPERTY(bool editingExisting READ editingExisting NOTIFY selectionChanged)
    Q_PROPERTY(QString editorUsername READ editorUsername NOTIFY selectionChanged)
    Q_PROPERTY(bool editorNameLocked READ editorNameLocked NOTIFY selectionChanged)
    Q_PROPERTY(QStringList editorPermissions READ editorPermissions NOTIFY editorChanged)
    // One map per permission in declaration order: name, label.
    Q_PROPERTY(QVariantList permissionRows READ permissionRows CONSTANT)
    // Where the screen stands ("/users", or the settings' users tab), to come back to when saving
    // the signed-in account makes a new router; the saved account is selected there again.
    Q_PROPERTY(QString returnLocation READ returnLocation WRITE setReturnLocation NOTIFY
                   returnLocationChanged)

public:
    explicit UsersScreenModel(QObject* parent = nullptr);
    ~UsersScreenModel() override;

    bool canManage() const;
    QString profileName() const;
    int profilePermissionCount() const;
    bool loading() const { return loading_; }
    QString loadError() const { return loadError_; }
    QVariantList accounts() const;
    QString selectedUsername() const { return selected_.value_or(QString()); }
    int editorGeneration() const { return editorGeneration_; }
    bool editingExisting() const { return editedAccount() != nullptr; }
    QString editorUsername() const;
    bool editorNameLocked() const;
    QStringList editorPermissions() const;
    QVariantList permissionRows() const;
    QString returnLocation() const { return returnLocation_; }
    void setReturnLocation(const QString& location);

    const QList<UserAccount>& users() const { return users_; }
    const AppPermissionSet& workingPermissions() const { return editorPermissions_; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void select(const QString& username);
    // The editor opens empty, for a new account.
    Q_INVOKABLE void addNew();
    Q_INVOKABLE void setEditorPermission(const QString& permissionName, bool granted);
    Q_INVOKABLE void submit(const QString& usernameField, const QString& passwordField);
    Q_INVOKABLE void deleteSelected();
    // Signs out like the frame's logout: the camera is closed first, a recording refuses it.
    Q_INVOKABLE void signOut();

    // The same actions, awaitable.
    QCoro::Task<> load();
    QCoro::Task<> submitEditor(QString usernameField, QString passwordField);
    QCoro::Task<> save(UserAccount account, std::optional<QString> originalUsername);
    QCoro::Task<> remove(UserAccount account);
    QCoro::Task<> signOutClosingCamera();

signals:
    void authChanged();
    void listChanged();
    void selectionChanged();
    void editorReset();
    void editorChanged();
    void returnLocationChanged();

private:
    // Starts loading the list.
    void bind(AppContainer& container) override;
    const UserAccount* editedAccount() const;
    void setSelection(std::optional<QString> username);
    void showMessage(const QString& text);
    void showFailure(const QString& text);
    bool startAction();

    ShellModel* shell_ = nullptr;
    QList<UserAccount> users_;
    std::optional<QString> selected_;
    bool loading_ = true;
    QString loadError_;
    int editorGeneration_ = 0;
    AppPermissionSet editorPermissions_;
    // A save or deletion is running; a second one waits for the user to press again.
    bool acting_ = false;
    QString returnLocation_;
    // The account to select once the list is loaded, named by the location the screen came back to.
    std::optional<QString> resumedSelection_;
};
